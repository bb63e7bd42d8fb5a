/*
 * Connects ReaderFile to the platform's virtual-file layer. InprocessVolume turns a drive-relative
 * name plus CreateFile-style access and disposition into a ReaderFile::open. InprocessFile passes
 * read, write, size and close on to that ReaderFile. attach_reader installs the volume as a
 * removable drive next to a fixed C: rooted at "/".
 */
#include "sim/inprocess_volume.h"

#include "sim/reader_files.h"

namespace sim {

namespace {

class InprocessFile : public platform::VirtualFile {
public:
    explicit InprocessFile(std::unique_ptr<ReaderFile> file) : file_(std::move(file)) {}

    uint32_t read(uint64_t offset, void *dst, uint32_t length) override
    {
        int64_t got = file_->read(offset, static_cast<uint8_t *>(dst), length);
        // Both -1 (drive gone) and 0 come back as 0, so the caller sees only a failed transfer.
        return got > 0 ? static_cast<uint32_t>(got) : 0;
    }

    uint32_t write(uint64_t offset, const void *src, uint32_t length) override
    {
        int64_t put = file_->write(offset, static_cast<const uint8_t *>(src), length);
        return put > 0 ? static_cast<uint32_t>(put) : 0;
    }

    uint64_t size() const override { return file_->size(); }

    // Closing carries out the written command; false means the drive was gone and the command was
    // lost.
    bool close() override { return file_->flush(); }

private:
    std::unique_ptr<ReaderFile> file_;
};

class InprocessVolume : public platform::VirtualVolume {
public:
    explicit InprocessVolume(std::shared_ptr<ReaderModel> model) : model_(std::move(model)) {}

    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access,
                                                DWORD disposition) override
    {
        std::string plain = name;
        // Strips leading slashes and backslashes: "\\CMD.CMD" and "/CMD.CMD" both become
        // "CMD.CMD".
        while (!plain.empty() && (plain[0] == '/' || plain[0] == '\\'))
            plain.erase(0, 1);
        auto id = reader_file_from_name(plain);
        // CREATE_NEW fails because the file always exists; an unknown name fails as well.
        if (!id || disposition == CREATE_NEW)  // the reader's files always exist
            return nullptr;
        const bool write = (access & GENERIC_WRITE) != 0;
        // CREATE_ALWAYS and TRUNCATE_EXISTING empty the command file first; the other dispositions
        // open it as it is.
        const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        auto file = ReaderFile::open(model_, *id, write, truncate);
        if (!file)
            return nullptr;
        return std::unique_ptr<platform::VirtualFile>(new InprocessFile(std::move(file)));
    }

private:
    std::shared_ptr<ReaderModel> model_;
};

}  // namespace

std::shared_ptr<platform::VirtualVolume> make_inprocess_volume(std::shared_ptr<ReaderModel> model)
{
    return std::make_shared<InprocessVolume>(std::move(model));
}

void attach_reader(char letter, std::shared_ptr<ReaderModel> model, const std::string &volumeLabel)
{
    platform::Drive system;
    system.letter = 'C';
    system.type = DRIVE_FIXED;
    system.root = "/";
    platform::Drive reader;
    reader.letter = letter;
    reader.type = DRIVE_REMOVABLE;
    reader.label = volumeLabel;
    reader.volume = make_inprocess_volume(std::move(model));
    // Replaces the whole drive table with just these two drives.
    platform::set_test_drives({system, reader});
}

}  // namespace sim
