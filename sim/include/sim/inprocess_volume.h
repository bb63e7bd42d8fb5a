// The simulated reader as an in-process volume: tests put it behind a drive
// letter, and CreateFileA/ReadFile/WriteFile on "X:\CMD.CMD" etc. reach the
// model directly, with the same semantics as the mounted drive.
#ifndef SIM_INPROCESS_VOLUME_H
#define SIM_INPROCESS_VOLUME_H

#include "platform/test_seam.h"
#include "sim/reader_model.h"

#include <memory>
#include <string>

namespace sim {

// While the model is restarting (or vanished) every open fails.
std::shared_ptr<platform::VirtualVolume> make_inprocess_volume(std::shared_ptr<ReaderModel> model);

// Installs a drive table of drive C (fixed, the root folder) and the reader as a
// removable drive at `letter` with the given volume label.
void attach_reader(char letter, std::shared_ptr<ReaderModel> model,
                   const std::string &volumeLabel = "N64READER");

}  // namespace sim

#endif
