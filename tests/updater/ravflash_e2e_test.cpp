// The real ravflash program against the simulated reader mounted as a drive:
// a key on its standard input, its whole output in a file, its exit code.
#include "expected_output.h"

#include "media/firmware_image.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace updater_test;

namespace {

bool mounted(const std::string &folder)
{
    std::string table = support::load_text("/proc/self/mountinfo");
    return table.find(" " + folder + " ") != std::string::npos;
}

// The identity label the mounted reader shows now ("" while it is away).
std::string identity_of(const std::string &folder)
{
    std::ifstream status(folder + "/R-DRIVER.DMP", std::ios::binary);
    if (!status)
        return "";
    status.seekg(0x8000);
    char label[17] = {};
    status.read(label, 16);
    return status ? std::string(label) : std::string();
}

class MountedReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "needs root and /dev/fuse to mount the simulated reader";
        // Drive letters follow the mount points' order: a name that sorts
        // first makes this reader drive D even when other tests mount theirs.
        label = "AAA_ravflash_" + std::to_string(getpid());
        folder = "/media/" + label;
        outPath = "/tmp/" + label + ".out";
    }

    void TearDown() override
    {
        if (simPid > 0) {
            kill(simPid, SIGTERM);
            for (int i = 0; i < 100 && waitpid(simPid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(simPid, nullptr, WNOHANG) == 0) {
                kill(simPid, SIGKILL);
                waitpid(simPid, nullptr, 0);
            }
        }
        if (!folder.empty()) {
            if (mounted(folder))
                std::system(("umount -l '" + folder + "' 2>/dev/null").c_str());
            rmdir(folder.c_str());
        }
        if (!outPath.empty())
            std::remove(outPath.c_str());
    }

    void mount(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {RAVREADER_SIM_BIN, "-f", "--label", label};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder);
        mkdir("/media", 0755);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        simPid = fork();
        ASSERT_GE(simPid, 0);
        if (simPid == 0) {
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 200 && identity_of(folder).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(identity_of(folder).empty()) << "the simulated reader did not come up";
    }

    // Runs ravflash with one key on its input; returns its exit code.
    int run_ravflash()
    {
        std::string command = "printf 'x\\n' | '" + std::string(RAVFLASH_BIN) + "' > '" + outPath + "'";
        int status = std::system(command.c_str());
        output = support::load_text(outPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string label, folder, outPath, output;
    pid_t simPid = -1;
};

TEST_F(MountedReader, CurrentFirmwareNeedsNoUpdate)
{
    mount({"--firmware-label", "N64_XKB03_FW315"});
    EXPECT_EQ(run_ravflash(), 0);
    EXPECT_EQ(output, "Device N64_XKB03_FW315 not need update firmware\npress any key to exit.\n");
}

TEST_F(MountedReader, FullUpdateRestartsTheReaderWithTheNewFirmware)
{
    mount({"--restart-delay", "200"});
    ASSERT_EQ(identity_of(folder), "N64_XKB03_FW312");
    EXPECT_EQ(run_ravflash(), 0);
    // To a file the colours are left out and the lines keep the order of the steps.
    EXPECT_EQ(output, "Try to reboot device to bootloader\nPlease wait......\n" +
                          full_update_text(fwimage::make_image("N64_XKB03_FW312"), "52415631") +
                          "press any key to exit.\n");
    std::string label;
    for (int i = 0; i < 200 && (label = identity_of(folder)) != "N64_XKB03_FW315"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(label, "N64_XKB03_FW315");
}

}  // namespace
