#include "test_support.h"

#include "updater/protocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace updater_test {

using namespace ravflash;

namespace {

class ReadableFile : public platform::VirtualFile {
public:
    ReadableFile(ScriptedVolume &volume, std::string name) : volume_(volume), name_(std::move(name)) {}
    uint32_t read(uint64_t offset, void *dst, uint32_t length) override
    {
        volume_.reads.push_back({name_, offset, length});
        const std::vector<uint8_t> &data = volume_.files[name_];
        if (offset >= data.size())
            return 0;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, data.size() - offset));
        std::memcpy(dst, data.data() + offset, n);
        return n;
    }
    uint32_t write(uint64_t, const void *, uint32_t) override { return 0; }
    uint64_t size() const override { return volume_.files[name_].size(); }

private:
    ScriptedVolume &volume_;
    std::string name_;
};

class CommandFile : public platform::VirtualFile {
public:
    explicit CommandFile(ScriptedVolume &volume) : volume_(volume) {}
    uint32_t read(uint64_t, void *, uint32_t) override { return 0; }
    uint32_t write(uint64_t offset, const void *src, uint32_t length) override
    {
        if (content_.size() < offset + length)
            content_.resize(offset + length);
        std::memcpy(content_.data() + offset, src, length);
        return length;
    }
    void close() override { volume_.commands.push_back(content_); }

private:
    ScriptedVolume &volume_;
    std::vector<uint8_t> content_;
};

}  // namespace

void ScriptedVolume::set_identity(const std::string &label)
{
    std::vector<uint8_t> &status = files["R-DRIVER.DMP"];
    status.resize(0x10000, 0);
    std::memset(status.data() + 0x8000, 0, 16);
    std::memcpy(status.data() + 0x8000, label.data(), std::min<size_t>(label.size(), 16));
}

void ScriptedVolume::set_reply(const std::vector<uint8_t> &reply)
{
    std::vector<uint8_t> &status = files["R-DRIVER.DMP"];
    if (status.size() < 0x10000)
        status.resize(0x10000, 0);
    std::memcpy(status.data(), reply.data(), reply.size());
}

std::unique_ptr<platform::VirtualFile> ScriptedVolume::open(const std::string &name, DWORD access,
                                                            DWORD)
{
    if (name == "CMD.CMD" && (access & GENERIC_WRITE)) {
        ++commandOpens;
        if (refuseCommandFile)
            return nullptr;
        return std::make_unique<CommandFile>(*this);
    }
    if (refuseReads || !files.count(name))
        return nullptr;
    return std::make_unique<ReadableFile>(*this, name);
}

std::vector<std::vector<uint8_t>> sectors_of(const std::vector<uint8_t> &command)
{
    std::vector<std::vector<uint8_t>> sectors;
    for (size_t s = 0; s + SECTOR_SIZE <= command.size(); s += SECTOR_SIZE)
        sectors.emplace_back(command.begin() + s, command.begin() + s + SECTOR_SIZE);
    return sectors;
}

bool sector_is_stamped(const std::vector<uint8_t> &sector)
{
    if (sector.size() != SECTOR_SIZE || sector[0] != SECTOR_MAGIC)
        return false;
    uint16_t crc = crc16(sector.data(), SECTOR_SIZE);
    return sector[510] == (crc >> 8) && sector[511] == (crc & 0xFF);
}

platform::Drive volume_drive(char letter, std::shared_ptr<platform::VirtualVolume> volume,
                                 const std::string &label)
{
    platform::Drive drive;
    drive.letter = letter;
    drive.type = DRIVE_REMOVABLE;
    drive.label = label;
    drive.volume = std::move(volume);
    return drive;
}

StdoutCapture::StdoutCapture()
{
    char tmpl[] = "/tmp/ravflash_stdout_XXXXXX";
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    std::fflush(stdout);
    savedFd_ = dup(1);
    dup2(fd, 1);
    ::close(fd);
}

std::string StdoutCapture::text()
{
    if (!done_) {
        std::fflush(stdout);
        dup2(savedFd_, 1);
        ::close(savedFd_);
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text_ = all.str();
        std::remove(path_.c_str());
        done_ = true;
    }
    return text_;
}

StdoutCapture::~StdoutCapture()
{
    text();
}

TerminalCapture::TerminalCapture()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return;
    int slave = -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (slave = open(ptsname(master), O_RDWR | O_NOCTTY)) < 0) {
        ::close(master);
        return;
    }
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    master_ = master;
    // Drained all the time, so a long output never fills the terminal and blocks.
    reader_ = std::thread([this] {
        char buffer[4096];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
            text_.append(buffer, static_cast<size_t>(n));
    });
    std::fflush(stdout);
    savedFd_ = dup(1);
    dup2(slave, 1);
    ::close(slave);
}

std::string TerminalCapture::text()
{
    if (ok() && !done_) {
        std::fflush(stdout);
        dup2(savedFd_, 1);
        ::close(savedFd_);
        // With the terminal's last user gone the reader gets what is left,
        // then an error, and ends.
        reader_.join();
        ::close(master_);
        done_ = true;
    }
    return text_;
}

TerminalCapture::~TerminalCapture()
{
    text();
}

}  // namespace updater_test
