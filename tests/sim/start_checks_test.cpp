// ravreader-sim refuses bad options and unusable files before it mounts
// anything: exit code 2 and a message that says what is wrong. These checks
// come before the program looks for /dev/fuse, so they run without root.
#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

TEST(StartChecks, BadOptionsAndFilesAreRefusedWithExitCode2)
{
    TempFolder dir;
    Bytes rom = democart::make_demo_rom(democart::DemoCartLayout());
    store(dir.file("demo.z64"), rom);
    // A cartridge header in front of 100 MiB of holes: a sparse file larger than any cartridge.
    {
        std::ofstream huge(dir.file("huge.z64"), std::ios::binary);
        huge.write(reinterpret_cast<const char *>(rom.data()), 4096);
    }
    ASSERT_EQ(truncate(dir.file("huge.z64").c_str(), 100 << 20), 0);
    const Bytes sramSave(32 * 1024, 0x3C), eepromSave(512, 0x5E);
    store(dir.file("sram.sav"), sramSave);
    store(dir.file("eeprom.sav"), eepromSave);
    mkdir(dir.file("folder").c_str(), 0755);
    // Nothing is mounted there: a start that got past the checks ends with 1 ("cannot be used").
    const std::string mnt = dir.file("no-mount-point");
    const std::string cart = dir.file("demo.z64");

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> message;  // every part must appear
    } cases[] = {
        {{"--bogus"}, {"unknown option --bogus"}},
        {{"-f", "--bogus"}, {"unknown option --bogus"}},
        {{"--bogus", "value", mnt}, {"unknown option --bogus"}},
        {{mnt, "--label"}, {"--label needs a value"}},
        {{"--serial", "0x4156310000102A", mnt}, {"bad value for --serial"}},
        {{"--serial", "+524156310000102", mnt}, {"bad value for --serial"}},
        {{"--serial", " 524156310000102", mnt}, {"bad value for --serial"}},
        {{"--serial", "524156310000102G", mnt}, {"bad value for --serial"}},
        {{"--serial", "524156310000102", mnt}, {"bad value for --serial"}},
        {{"--restart-delay", " 15", mnt}, {"bad value for --restart-delay"}},
        {{"--ignore-command", "+F03", mnt}, {"bad value for --ignore-command"}},
        {{"--cart", dir.file("folder"), mnt}, {"folder", "is not a regular file"}},
        {{"--cart", dir.file("huge.z64"), mnt}, {"huge.z64 holds 100 MiB", "largest cartridge is 64 MiB"}},
        {{"--cart", cart, "--save-type", "eeprom512", "--save", dir.file("sram.sav"), mnt},
         {"sram.sav holds 32 KiB", "eeprom512 takes 512 bytes"}},
        {{"--cart", cart, "--save-type", "sram", "--save", dir.file("eeprom.sav"), mnt},
         {"eeprom.sav holds 512 bytes", "sram takes 32 KiB"}},
        {{"--cart", cart, "--save-type", "sram", "--save", dir.file("folder"), mnt}, {"is not a regular file"}},
        {{"--cart", cart, "--save-type", "sram", "--save", dir.file("missing/game.sav"), mnt},
         {"folder of save file", "missing/game.sav does not exist"}},
        {{"--flash", dir.file("folder"), mnt}, {"is not a firmware image"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {RAVREADER_SIM_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string &a : c.args)
            shown += " [" + a + "]";
        const int exitCode = stop_process(spawn(args, dir.file("out")), 0);
        const std::string out = load_text(dir.file("out"));
        EXPECT_EQ(exitCode, 2) << shown << "\n" << out;
        for (const std::string &part : c.message)
            EXPECT_NE(out.find(part), std::string::npos) << shown << "\n" << out;
    }
    // Refused save files are left exactly as they were.
    EXPECT_EQ(load(dir.file("sram.sav")), sramSave);
    EXPECT_EQ(load(dir.file("eeprom.sav")), eepromSave);
}

TEST(StartChecks, GoodValuesPassTheChecks)
{
    TempFolder dir;
    store(dir.file("demo.z64"), democart::make_demo_rom(democart::DemoCartLayout()));
    store(dir.file("sram.sav"), Bytes(32 * 1024, 0x3C));
    const std::string mnt = dir.file("no-mount-point");
    // A folder that is not there is the first thing the mount step finds wrong (exit 1).
    const int exitCode = stop_process(spawn({RAVREADER_SIM_PATH, "--serial", "0123456789abcdef", "--cart",
                                             dir.file("demo.z64"), "--save-type", "sram", "--save",
                                             dir.file("sram.sav"), "--restart-delay", "15", mnt},
                                            dir.file("out")),
                                      0);
    EXPECT_EQ(exitCode, 1) << load_text(dir.file("out"));
}

}  // namespace
