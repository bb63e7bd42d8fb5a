// Reads a block of the reader's data stream through the transfer callback
// `read`, the way a ROM dump does, and prints the time of each run and the best
// throughput. The reader is found by its volume label among the removable drives.
//
//   ravdevice-read-bench LABEL [MiB] [runs]
#include "device/reader_files.h"
#include "device/transfer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace device;

namespace {

// find_device takes the first reader from a letter on; walk on until the label fits.
bool find_reader_labelled(const std::string &label)
{
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        const char hint[3] = {letter, ':', '\0'};
        if (!find_device(hint))
            return false;
        if (label == volumeLabel)
            return true;
        letter = static_cast<char>(deviceRoot[0] - 'A' + 'a');
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LABEL [MiB] [runs]\n", argv[0]);
        return 2;
    }
    const std::string label = argv[1];
    const int32_t mib = argc > 2 ? std::atoi(argv[2]) : 64;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (mib <= 0 || mib > 1024 || runs <= 0) {
        std::fprintf(stderr, "bad size or run count\n");
        return 2;
    }
    const int32_t length = mib << 20;
    if (!find_reader_labelled(label)) {
        std::fprintf(stderr, "no reader labelled %s\n", label.c_str());
        return 1;
    }
    if (device_init() == 0) {
        std::fprintf(stderr, "init command failed\n");
        return 1;
    }
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        transferCallbacks.setAddress(N64_ROM_BASE);
        // A fresh buffer each run, as a dump allocates one: page faults count too.
        void *buffer = std::aligned_alloc(4096, static_cast<size_t>(length));
        if (!buffer)
            return 1;
        const auto start = std::chrono::steady_clock::now();
        const int32_t got = transferCallbacks.read(N64_ROM_BASE, buffer, length);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::free(buffer);
        if (got != length) {
            std::fprintf(stderr, "read gave %d of %d bytes\n", got, length);
            return 1;
        }
        std::printf("run %d: %d bytes in %.6f s\n", run + 1, got, seconds);
        if (run == 0 || seconds < best)
            best = seconds;
    }
    std::printf("best_seconds %.6f\n", best);
    std::printf("best_mib_per_s %.1f\n", mib / best);
    return 0;
}
