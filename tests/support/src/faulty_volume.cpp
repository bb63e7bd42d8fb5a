// The faulty volume: each open wraps the inner volume's file and counts what
// it has let through.
#include "support/faulty_volume.h"

#include <algorithm>

#include "platform/test_seam.h"
#include "support/recording_volume.h"

namespace support {

namespace {

// The bytes left of `limit` after `used` (all of `wanted` without a limit).
uint32_t allowance(int64_t limit, uint64_t used, uint32_t wanted)
{
    // A negative limit means no limit. With limit 10, 8 bytes used and 5 wanted, the result is 2.
    // With 12 used it is 0, never wrapping below zero.
    if (limit < 0)
        return wanted;
    const uint64_t left = used < uint64_t(limit) ? uint64_t(limit) - used : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(wanted, left));
}

class FaultyFile : public platform::VirtualFile {
public:
    FaultyFile(FaultyVolume &volume, std::unique_ptr<platform::VirtualFile> inner, bool writing)
        : volume_(volume), inner_(std::move(inner)), writing_(writing)
    {
    }
    uint32_t read(uint64_t offset, void *dst, uint32_t length) override
    {
        // delivered_ counts every read of this open, so readLimit spans all of them together.
        const uint32_t got = inner_->read(offset, dst, allowance(volume_.readLimit, delivered_, length));
        delivered_ += got;
        return got;
    }
    uint32_t write(uint64_t offset, const void *src, uint32_t length) override
    {
        const uint32_t n = allowance(volume_.writeLimit, taken_, length);
        // Once the allowance is used up, the inner file is not called at all.
        const uint32_t put = n ? inner_->write(offset, src, n) : 0;
        if (put == 0)
            return 0;
        taken_ += put;
        // written_ copies the accepted bytes at their offsets, so failClose judges what the inner
        // file actually took.
        if (written_.size() < offset + put)
            written_.resize(offset + put);
        std::copy_n(static_cast<const uint8_t *>(src), put, written_.data() + offset);
        return put;
    }
    uint64_t size() const override { return inner_->size(); }
    bool close() override
    {
        // Only files opened for writing can fail their close. A failed close never calls the inner
        // close, so the inner file is never completed.
        if (writing_ && volume_.failClose && volume_.failClose(written_)) {
            ++volume_.failedCloses;
            return false;
        }
        return inner_->close();
    }

private:
    FaultyVolume &volume_;
    std::unique_ptr<platform::VirtualFile> inner_;
    bool writing_;
    uint64_t delivered_ = 0;
    uint64_t taken_ = 0;
    Bytes written_;
};

}  // namespace

std::unique_ptr<platform::VirtualFile> FaultyVolume::open(const std::string &name, DWORD access,
                                                          DWORD disposition)
{
    std::unique_ptr<platform::VirtualFile> file = inner_->open(name, access, disposition);
    if (!file)
        return nullptr;
    // GENERIC_WRITE in the access flags decides whether this open counts as writing.
    return std::make_unique<FaultyFile>(*this, std::move(file), (access & GENERIC_WRITE) != 0);
}

std::shared_ptr<FaultyVolume> attach_faulty_volume(char letter, std::shared_ptr<platform::VirtualVolume> inner,
                                                   const std::string &label)
{
    auto volume = std::make_shared<FaultyVolume>(std::move(inner));
    // Replaces the whole test drive list with this one drive.
    platform::set_test_drives({removable_drive(letter, volume, label)});
    return volume;
}

}  // namespace support
