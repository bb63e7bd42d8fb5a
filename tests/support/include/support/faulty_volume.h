// A volume in front of another that fails as a dying drive does: it takes only
// part of a file written to it, delivers only part of a read, or reports a
// failed close for a written file, whose content is then lost (the file behind
// is never closed, so nothing is carried out).
#ifndef TESTS_SUPPORT_FAULTY_VOLUME_H
#define TESTS_SUPPORT_FAULTY_VOLUME_H

#include "platform/volume.h"
#include "support/bytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace support {

class FaultyVolume : public platform::VirtualVolume {
public:
    explicit FaultyVolume(std::shared_ptr<platform::VirtualVolume> inner) : inner_(std::move(inner)) {}

    int64_t writeLimit = -1;  // bytes one open for writing takes in all (-1: every byte)
    int64_t readLimit = -1;   // bytes one open for reading delivers in all (-1: every byte)
    // Picks the written files (by what they hold) whose close fails; null: none.
    std::function<bool(const Bytes &written)> failClose;
    int failedCloses = 0;     // closes that reported failure

    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access,
                                                DWORD disposition) override;

private:
    std::shared_ptr<platform::VirtualVolume> inner_;
};

// `inner` behind drive `letter`, the only drive there is, through a new faulty
// volume that lets everything through until the test sets its faults.
std::shared_ptr<FaultyVolume> attach_faulty_volume(char letter, std::shared_ptr<platform::VirtualVolume> inner,
                                                   const std::string &label = "N64READER");

}  // namespace support

#endif
