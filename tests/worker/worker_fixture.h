// Test support for the cartridge worker: runs a FamicomThread on its own
// thread while a Qt event loop collects its signals, as the tab receives them,
// written as text ("log:...", "progress:ile/max", "error:flag"); a temporary
// folder; and the simulated reader behind drive E.
#ifndef TESTS_WORKER_WORKER_FIXTURE_H
#define TESTS_WORKER_WORKER_FIXTURE_H

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "famicom_thread.h"
#include "platform/test_seam.h"
#include "sim/inprocess_volume.h"
#include "sim/reader_model.h"
#include "support/bytes.h"
#include "support/demo_rom.h"
#include "support/temp_folder.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace workertest {

using support::Bytes;
using support::demo_rom;
using support::exists;
using support::load;
using support::pattern;
using support::store;

// Starts the worker and waits (in an event loop) for its error signal and the
// end of its thread. Every signal the run emitted, in order of arrival.
inline QStringList run_worker(FamicomThread &worker, int timeoutMs = 120000)
{
    QStringList events;
    QObject receiver;
    QEventLoop loop;
    QObject::connect(&worker, &FamicomThread::log, &receiver, [&](const QString &s) { events << "log:" + s; });
    QObject::connect(&worker, &FamicomThread::set_progress, &receiver,
                     [&](int ile, int max) { events << QString("progress:%1/%2").arg(ile).arg(max); });
    QObject::connect(&worker, &FamicomThread::error, &receiver, [&](int err) {
        events << QString("error:%1").arg(err);
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    worker.wait();
    loop.processEvents();  // anything emitted after `error` shows up too
    return events;
}

// The log lines of a run.
inline QStringList logs(const QStringList &events)
{
    QStringList out;
    for (const QString &e : events)
        if (e.startsWith("log:"))
            out << e.mid(4);
    return out;
}

// The real dump script of the source tree.
inline QString dump_script() { return QStringLiteral(RAV_DUMP_SCRIPT_PATH); }

class WorkerTest : public ::testing::Test {
protected:
    FamicomThread worker;
    support::TempFolder folder;
    std::filesystem::path dir;
    std::shared_ptr<sim::ReaderModel> model;

    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        worker.scriptPath = dump_script();
    }
    void TearDown() override
    {
        platform::clear_test_drives();
    }
    std::string file(const std::string &name) const { return (dir / name).string(); }
    std::string save_path() const { return file("cart.sav"); }

    // A cartridge in the simulated reader; its save memory lives in save_path().
    void insert(const Bytes &rom, sim::SaveType saveType, const Bytes &save = Bytes(),
                sim::ReaderOptions options = sim::ReaderOptions())
    {
        model = std::make_shared<sim::ReaderModel>(options);
        if (!save.empty())
            store(save_path(), save);
        std::string why;
        ASSERT_TRUE(model->load_cartridge(rom, saveType, saveType == sim::SaveType::None ? "" : save_path(), &why))
            << why;
        sim::attach_reader('E', model);
    }
    // Fills the worker as the tab does before a start.
    void prepare(OperationMode mode, const std::string &target, int size, SaveType type = SAVE_SRAM,
                 int ramSize = 512)
    {
        worker.mode = mode;
        worker.filePath = QString::fromStdString(target);
        worker.size = size;
        worker.eepType = type;
        worker.ramSize = ramSize;
    }
    void script(const std::string &text)
    {
        store(file("test.nut"), Bytes(text.begin(), text.end()));
        worker.scriptPath = QString::fromStdString(file("test.nut"));
    }
};

}  // namespace workertest

#endif
