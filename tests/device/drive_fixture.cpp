/*
 * Implements the test drives: temporary folders for reader files on disk, a byte pattern, a
 * status-file builder, and an in-memory volume that logs its traffic. RecordingVolume::open hands
 * out RecordingFile objects that read and write the volume's files map. Each open for writing adds
 * an entry to commandWrites, and that file's writes then fill the entry. Each close of such a file
 * appends the file's content to commands.
 */
#include "drive_fixture.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace devtest {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // The counter keeps folder names distinct within one run even if the random number repeats.
    static std::atomic<int> counter{0};
    std::random_device rd;
    fs::path p = fs::temp_directory_path() /
                 ("ravdevice-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(p);
    path_ = p.string();
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in the destructor.
    fs::remove_all(path_, ec);
}

void TempFolder::write(const std::string &name, const Bytes &content) const
{
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

Bytes TempFolder::read(const std::string &name) const
{
    std::ifstream in(file(name), std::ios::binary);
    // A file that cannot be opened reads back as no bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::exists(const std::string &name) const
{
    return fs::exists(file(name));
}

Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 7 + i / 251 + seed * 13) & 0xFF);
    return b;
}

Bytes status_file(const std::string &label, const Bytes &reply)
{
    // The buffer starts zeroed, so a label shorter than 1024 bytes ends in NULs and a short reply
    // leaves zeros after it. Longer inputs are cut.
    Bytes b(0x8000 + 1024, 0);
    std::memcpy(b.data(), reply.data(), std::min(reply.size(), size_t(0x8000)));
    std::memcpy(b.data() + 0x8000, label.data(), std::min(label.size(), size_t(1024)));
    return b;
}

namespace {

class RecordingFile : public platform::VirtualFile {
public:
    RecordingFile(RecordingVolume &volume, std::string name, bool writing)
        : volume_(volume), name_(std::move(name)), writing_(writing)
    {
    }
    uint32_t read(uint64_t offset, void *dst, uint32_t length) override
    {
        // Every call is logged, even one that starts past the end and gives nothing.
        volume_.reads.push_back({name_, offset, length, dst});
        const Bytes &content = volume_.files[name_];
        if (offset >= content.size())
            return 0;
        // Copies at most the bytes between offset and the end of the file.
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, content.size() - offset));
        std::memcpy(dst, content.data() + offset, n);
        return n;
    }
    uint32_t write(uint64_t offset, const void *src, uint32_t length) override
    {
        if (!writing_)
            return 0;
        // Relies on open having pushed an entry for this open.
        volume_.commandWrites.back().push_back(length);
        Bytes &content = volume_.files[name_];
        // A write past the end grows the file and zero-fills any gap.
        if (content.size() < offset + length)
            content.resize(offset + length);
        std::memcpy(content.data() + offset, src, length);
        return length;
    }
    // operator[] inserts an empty file if the name is missing.
    uint64_t size() const override { return volume_.files[name_].size(); }
    void close() override
    {
        // Only files opened for writing are snapshotted.
        if (writing_)
            volume_.commands.push_back(volume_.files[name_]);
    }

private:
    RecordingVolume &volume_;
    std::string name_;
    bool writing_;
};

}  // namespace

std::unique_ptr<platform::VirtualFile> RecordingVolume::open(const std::string &name, DWORD access,
                                                             DWORD disposition)
{
    if (gone)
        return nullptr;
    const bool writing = (access & GENERIC_WRITE) != 0;
    if (writing) {
        if (refuseCommands)
            return nullptr;
        // CREATE_ALWAYS and TRUNCATE_EXISTING start the file empty; other dispositions keep its
        // bytes.
        if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)
            files[name].clear();
        commandWrites.emplace_back();
    } else if (!files.count(name)) {
        return nullptr;
    }
    return std::make_unique<RecordingFile>(*this, name, writing);
}

std::shared_ptr<RecordingVolume> attach_recording_volume(char letter, const std::string &label)
{
    auto volume = std::make_shared<RecordingVolume>();
    platform::Drive d;
    d.letter = letter;
    d.label = label;
    d.volume = volume;
    // Replaces every test drive, so this volume is the only one. Both the drive and the caller
    // hold it.
    platform::set_test_drives({d});
    return volume;
}

}  // namespace devtest
