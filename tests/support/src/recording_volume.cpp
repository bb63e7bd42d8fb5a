// The recording volume: reads serve the byte arrays and are logged; every file
// opened for writing collects its writes and is kept as one command at close.
#include "support/recording_volume.h"

#include "platform/test_seam.h"

#include <algorithm>
#include <cstring>

namespace support {

namespace {

// The size of the status file, and where its 16-byte label sits.
constexpr size_t kStatusFileSize = 0x10000;
constexpr size_t kIdentityAt = 0x8000;
constexpr size_t kIdentitySize = 16;

class RecordingFile : public platform::VirtualFile {
public:
    RecordingFile(RecordingVolume &volume, std::string name, bool writing)
        : volume_(volume), name_(std::move(name)), writing_(writing)
    {
    }
    uint32_t read(uint64_t offset, void *dst, uint32_t length) override
    {
        // Logged before the bounds check, so reads past the end are recorded too.
        volume_.reads.push_back({name_, offset, length, dst});
        const Bytes &content = volume_.files[name_];
        if (offset >= content.size())
            return 0;
        // Reads come up short at the end: 10 bytes asked from offset 60 of a 64-byte file give 4.
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, content.size() - offset));
        std::copy_n(content.data() + offset, n, static_cast<uint8_t *>(dst));
        return n;
    }
    uint32_t write(uint64_t offset, const void *src, uint32_t length) override
    {
        // A file opened for reading takes no writes and logs nothing.
        if (!writing_)
            return 0;
        // The size goes to the list of the latest open for writing.
        volume_.commandWrites.back().push_back(length);
        Bytes &content = volume_.files[name_];
        // Writing past the end grows the file and zero-fills any gap.
        if (content.size() < offset + length)
            content.resize(offset + length);
        // std::copy_n: an empty write may come with no buffer that memcpy could be given.
        std::copy_n(static_cast<const uint8_t *>(src), length, content.data() + offset);
        return length;
    }
    uint64_t size() const override { return volume_.files[name_].size(); }
    bool close() override
    {
        // A copy of the content at close becomes one command; closing a read-only file adds
        // nothing.
        if (writing_)
            volume_.commands.push_back(volume_.files[name_]);
        return true;
    }

private:
    RecordingVolume &volume_;
    std::string name_;
    bool writing_;
};

}  // namespace

void RecordingVolume::set_identity(const std::string &label)
{
    Bytes &status = files["R-DRIVER.DMP"];
    // Also cuts a longer file down to exactly 64 KiB.
    status.resize(kStatusFileSize, 0);
    // Clears all 16 label bytes, so a shorter label leaves nothing of an older one.
    std::memset(status.data() + kIdentityAt, 0, kIdentitySize);
    std::copy_n(label.begin(), std::min(label.size(), kIdentitySize), status.begin() + kIdentityAt);
}

void RecordingVolume::set_reply(const Bytes &reply)
{
    Bytes &status = files["R-DRIVER.DMP"];
    // Only grows the file, so a label already at 0x8000 is kept.
    if (status.size() < kStatusFileSize)
        status.resize(kStatusFileSize, 0);
    std::copy_n(reply.begin(), std::min(reply.size(), kStatusFileSize), status.begin());
}

std::unique_ptr<platform::VirtualFile> RecordingVolume::open(const std::string &name, DWORD access,
                                                             DWORD disposition)
{
    if (gone)
        return nullptr;
    const bool writing = (access & GENERIC_WRITE) != 0;
    if (writing) {
        // Counted before the refusal check, so refused opens count too.
        ++commandOpens;
        if (refuseCommands)
            return nullptr;
        // Other dispositions keep the current content, and writes go over it.
        if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)
            files[name].clear();
        // A new list for this open's write sizes, which RecordingFile::write fills.
        commandWrites.emplace_back();
    } else if (refuseReads || !files.count(name)) {
        return nullptr;
    }
    return std::make_unique<RecordingFile>(*this, name, writing);
}

Bytes status_file(const std::string &label, const Bytes &reply)
{
    // The reply is cut at 0x8000 bytes and the label at 1024, so neither runs past its area.
    Bytes b(kIdentityAt + 1024, 0);
    std::copy_n(reply.begin(), std::min(reply.size(), kIdentityAt), b.begin());
    std::copy_n(label.begin(), std::min(label.size(), size_t(1024)), b.begin() + kIdentityAt);
    return b;
}

platform::Drive removable_drive(char letter, std::shared_ptr<platform::VirtualVolume> volume,
                                const std::string &label)
{
    platform::Drive drive;
    drive.letter = letter;
    drive.type = DRIVE_REMOVABLE;
    drive.label = label;
    drive.volume = std::move(volume);
    return drive;
}

std::shared_ptr<RecordingVolume> attach_recording_volume(char letter, const std::string &label)
{
    auto volume = std::make_shared<RecordingVolume>();
    // Replaces the drive list with this one drive; the returned volume lets the test inspect and
    // steer it.
    platform::set_test_drives({removable_drive(letter, volume, label)});
    return volume;
}

}  // namespace support
