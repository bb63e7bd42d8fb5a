// End to end: ravreader-sim mounted under /media as the programs find a real
// reader, a ROM dump and a save round trip through the worker and the real
// dump script. It changes the drives every test process sees, so it runs alone
// (CTest resource lock "media_mounts"), and it skips without root or /dev/fuse.
#include "sim_test_support.h"
#include "worker_fixture.h"


#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(WorkerMedia, DumpAndSaveRoundTripThroughTheMountedReader)
{
    std::string why;
    if (!simtest::can_mount(&why))
        GTEST_SKIP() << why;
    const std::string label = "RAVWORKER" + std::to_string(getpid() % 100000);
    simtest::StartedSim mount;
    mount.removeFolder = true;
    mount.mountPoint = "/media/" + label;
    struct stat st;
    ASSERT_NE(stat(mount.mountPoint.c_str(), &st), 0) << mount.mountPoint << " is in the way";

    support::TempFolder dir;
    const workertest::Bytes rom = workertest::demo_rom(8 << 20);
    const workertest::Bytes save = workertest::pattern(32768, 21);
    workertest::store(dir.file("cart.z64"), rom);
    workertest::store(dir.file("cart.sav"), save);
    mount.pid = simtest::spawn({RAVREADER_SIM_PATH, "-f", "--label", label, "--cart", dir.file("cart.z64"),
                                "--save-type", "sram", "--save", dir.file("cart.sav")},
                               dir.file("sim.out"));
    ASSERT_TRUE(simtest::wait_for_file(mount.mountPoint + "/R-DRIVER.DMP", mount.pid));
    platform::clear_test_drives();  // the system's own drives, /media included

    FamicomThread worker;
    worker.scriptPath = workertest::dump_script();
    worker.mode = MODE_READ_ROM;
    worker.size = 8 << 20;
    worker.filePath = QString::fromStdString(dir.file("dump.n64"));
    QStringList events = workertest::run_worker(worker);
    ASSERT_EQ(events.last(), "error:1") << workertest::logs(events).join("|").toStdString();
    EXPECT_TRUE(workertest::load(dir.file("dump.n64")) == rom);

    worker.mode = MODE_READ_RAM;
    worker.eepType = SAVE_SRAM;
    worker.ramSize = 32768;
    worker.filePath = QString::fromStdString(dir.file("read.sav"));
    events = workertest::run_worker(worker);
    ASSERT_EQ(events.last(), "error:1") << workertest::logs(events).join("|").toStdString();
    EXPECT_TRUE(workertest::load(dir.file("read.sav")) == save);

    const workertest::Bytes fresh = workertest::pattern(32768, 22);
    workertest::store(dir.file("write.sav"), fresh);
    worker.mode = MODE_WRITE_RAM;
    worker.filePath = QString::fromStdString(dir.file("write.sav"));
    events = workertest::run_worker(worker);
    ASSERT_EQ(events.last(), "error:1") << workertest::logs(events).join("|").toStdString();
    EXPECT_TRUE(workertest::load(dir.file("cart.sav")) == fresh);  // the reader's save file changed
}

}  // namespace
