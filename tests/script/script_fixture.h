// Test support for the script host and the natives: a worker whose log lines
// are collected as they are emitted (the host runs on the test's own thread),
// script files in a temporary folder, and the simulated reader behind drive E.
#ifndef TESTS_SCRIPT_SCRIPT_FIXTURE_H
#define TESTS_SCRIPT_SCRIPT_FIXTURE_H

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/reader_files.h"
#include "device/transfer.h"
#include "famicom_thread.h"
#include "platform/test_seam.h"
#include "script_host.h"
#include "sim/inprocess_volume.h"
#include "sim/reader_model.h"
#include "support/bytes.h"
#include "support/demo_rom.h"
#include "support/temp_folder.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace scripttest {

using support::Bytes;
using support::demo_rom;
using support::pattern;

struct Progress {
    int ile, max;
    bool operator==(const Progress &o) const { return ile == o.ile && max == o.max; }
};

class HostTest : public ::testing::Test {
protected:
    FamicomThread worker;
    QStringList lines;
    std::vector<Progress> progress;
    support::TempFolder folder;
    std::filesystem::path dir;
    std::shared_ptr<sim::ReaderModel> model;

    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        QObject::connect(&worker, &FamicomThread::log, [this](const QString &s) { lines << s; });
        QObject::connect(&worker, &FamicomThread::set_progress,
                         [this](int ile, int max) { progress.push_back({ile, max}); });
        worker.mode = MODE_READ_ROM;
    }
    void TearDown() override
    {
        platform::clear_test_drives();
    }

    // Writes the script and points the worker at it.
    void script(const std::string &text)
    {
        const std::string path = (dir / "test.nut").string();
        std::ofstream(path, std::ios::binary) << text;
        worker.scriptPath = QString::fromStdString(path);
    }
    bool run(OperationMode mode)
    {
        worker.mode = mode;
        lines.clear();
        progress.clear();
        return run_script(&worker);
    }

    // A cartridge in the simulated reader, found and initialised.
    void insert(Bytes rom, sim::SaveType saveType, const Bytes &save = Bytes(),
                sim::ReaderOptions options = sim::ReaderOptions())
    {
        model = std::make_shared<sim::ReaderModel>(options);
        const std::string savePath = (dir / "cart.sav").string();
        if (!save.empty())
            std::ofstream(savePath, std::ios::binary)
                .write(reinterpret_cast<const char *>(save.data()), std::streamsize(save.size()));
        std::string why;
        ASSERT_TRUE(model->load_cartridge(std::move(rom), saveType, savePath, &why)) << why;
        sim::attach_reader('E', model);
        ASSERT_TRUE(device::find_device("c:"));
        ASSERT_EQ(device::device_init(), 512);
    }
    // The worker's buffer, as run would allocate it.
    Bytes buffer;
    void give_buffer(size_t length, int ramSize = 0)
    {
        buffer.assign(length, 0);
        worker.buffer = buffer.data();
        worker.size = int(length);
        worker.ramSize = ramSize ? ramSize : int(length);
        worker.done = 0;
    }
};

}  // namespace scripttest

#endif
