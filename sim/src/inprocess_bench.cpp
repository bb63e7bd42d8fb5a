// Reads DUMP.ROM of the simulated reader through the in-process volume, in
// reads of 12 MiB as the dump script makes them, and prints MiB/s.
// usage: ravsim-bench [MiB to read, default 64]
#include "media/cart_image.h"
#include "platform/winapi.h"
#include "sim/inprocess_volume.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    // The MiB count is read as a decimal number. The demo ROM is built at exactly mib << 20 bytes
    // (64 gives 67108864), so the reads end at its end.
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const size_t total = mib << 20;
    democart::DemoCartLayout layout;
    layout.romSize = total;
    auto model = std::make_shared<sim::ReaderModel>();
    if (!model->load_cartridge(democart::make_demo_rom(layout), sim::SaveType::None, "")) {
        std::fprintf(stderr, "cannot load the demo cartridge\n");
        return 1;
    }
    // Puts the model at E:, next to a fixed C:, so the Win32 calls below reach it.
    sim::attach_reader('E', model);

    const DWORD chunk = 12u << 20;
    std::vector<uint8_t> buffer(chunk);
    size_t done = 0;
    auto start = std::chrono::steady_clock::now();
    while (done < total) {
        // Opens the file again for every chunk, because each open of DUMP.ROM is one read to the
        // model and the reads take the next stream bytes.
        HANDLE h = CreateFileA("E:\\DUMP.ROM", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot open E:\\DUMP.ROM\n");
            return 1;
        }
        // The last chunk shrinks to what is left: 64 MiB is five reads of 12 MiB, then one of 4
        // MiB.
        DWORD want = static_cast<DWORD>(std::min<size_t>(chunk, total - done)), got = 0;
        ReadFile(h, buffer.data(), want, &got, nullptr);
        CloseHandle(h);
        // Only the count delivered is checked, not ReadFile's result; nothing delivered ends the
        // run.
        if (got == 0) {
            std::fprintf(stderr, "read failed after %zu bytes\n", done);
            return 1;
        }
        done += got;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The rate uses the MiB asked for, which equals the bytes read once the loop has finished.
    std::printf("in-process volume: %zu MiB in %.3f s: %.0f MiB/s\n", mib, seconds, mib / seconds);
    // Clears the drive table, so E: no longer leads to the model.
    platform::clear_test_drives();
    return 0;
}
