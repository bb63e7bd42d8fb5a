// A ROM dump through the cartridge worker, the way "Dump" runs it: reader
// look-up, init, the dump script's cpu_read calls into the worker's buffer, and
// the file written. Prints the time of the transfer (script start to finish
// line), of the whole run, and the peak resident memory of this process.
//
//   ravworker-dump-bench SCRIPT TARGET [MiB]
#include "famicom_thread.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SCRIPT TARGET [MiB]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int mib = argc > 3 ? std::atoi(argv[3]) : 64;
    if (mib <= 0 || mib > 1024) {
        std::fprintf(stderr, "bad size\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point transferStart, transferEnd, ended;
    int flag = -1;

    FamicomThread worker;
    worker.scriptPath = QString::fromLocal8Bit(argv[1]);
    worker.filePath = QString::fromLocal8Bit(argv[2]);
    worker.mode = MODE_READ_ROM;
    worker.size = mib << 20;
    // Direct connections: the times are taken on the worker thread as it goes.
    QObject::connect(&worker, &FamicomThread::log, [&](const QString &line) {
        if (line == "Start dump rom...")
            transferStart = Clock::now();
        else if (line == "Dump rom finish.")
            transferEnd = Clock::now();
        else
            std::fprintf(stderr, "log: %s\n", qPrintable(line));
    });
    QObject::connect(&worker, &FamicomThread::error, [&](int err) {
        flag = err;
        ended = Clock::now();
    });

    const Clock::time_point start = Clock::now();
    worker.start();
    worker.wait();
    const double whole = std::chrono::duration<double>(Clock::now() - start).count();
    if (flag != 1) {
        std::fprintf(stderr, "the dump failed\n");
        return 1;
    }
    const double transfer = std::chrono::duration<double>(transferEnd - transferStart).count();
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("transfer_seconds %.6f\n", transfer);
    std::printf("run_seconds %.6f\n", whole);
    std::printf("setup_seconds %.6f\n", std::chrono::duration<double>(transferStart - start).count());
    std::printf("save_seconds %.6f\n", std::chrono::duration<double>(ended - transferEnd).count());
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    return 0;
}
