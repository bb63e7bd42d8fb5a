// The reader model as a FUSE file system: the three files in the root of the
// mount, every read served by the model as it arrives (no cache), the command
// carried out at flush, which close() waits for.
#ifndef SIM_FUSE_DRIVE_H
#define SIM_FUSE_DRIVE_H

#include "sim/reader_model.h"

#include <memory>
#include <string>

namespace sim {

struct FuseDriveConfig {
    std::string mountPoint;
    bool foreground = true;
    bool allowOther = false;
};

// Mounts the model, serves requests one at a time until SIGINT/SIGTERM/SIGHUP
// or an external unmount, then unmounts. Returns the process exit code;
// `error` gets a message when mounting fails.
int run_fuse_drive(std::shared_ptr<ReaderModel> model, const FuseDriveConfig &config, std::string &error);

}  // namespace sim

#endif
