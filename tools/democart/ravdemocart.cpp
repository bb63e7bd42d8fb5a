// ravdemocart: makes a deterministic synthetic N64 ROM image and its save file,
// so that tests and demonstrations never need a real game. See README.md.
#include "media/cart_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: ravdemocart [options]\n"
                 "  --title TEXT        title at 0x20 (up to 20 characters)   [RAVIK DEMO CART]\n"
                 "  --code XXXX         game code at 0x3B (4 characters)      [NRDE]\n"
                 "  --crc1 HEX          checksum word at 0x10                 [52415631]\n"
                 "  --crc2 HEX          checksum word at 0x14                 [44454D4F]\n"
                 "  --version N         version byte at 0x3F                  [0]\n"
                 "  --size SIZE         ROM size in bytes, K or M suffix      [8M]\n"
                 "  --order ORDER       z64, v64 or n64                       [z64]\n"
                 "  --save-type TYPE    none, sram, eeprom512, eeprom2k, flashram [none]\n"
                 "  --rom PATH          ROM output                            [demo.<order>]\n"
                 "  --save PATH         save output (with a save type)        [ROM path with .sav]\n");
}

// Accepts only a whole, non-empty number: errno is cleared first because strtoull sets ERANGE on
// overflow but never resets it, trailing text such as "12x" leaves end short of the NUL, and a
// leading '-' is refused because strtoull would wrap the negated value.
bool parse_number(const std::string &text, int base, unsigned long long &out)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    out = std::strtoull(text.c_str(), &end, base);
    return errno == 0 && end && *end == '\0' && text[0] != '-';
}

// A trailing K or M (either case) scales the number, and base 0 also takes hex such as 0x1000; for
// example "8M" gives scale 1048576, n 8, a limit of 4294967296 / 1048576 = 4096, so out is
// 8388608.
bool parse_size(std::string text, size_t &out)
{
    unsigned long long scale = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k'))
        scale = 1024;
    else if (!text.empty() && (text.back() == 'M' || text.back() == 'm'))
        scale = 1024 * 1024;
    // Drops the suffix only when one was found; a bare "K" leaves an empty string, which
    // parse_number rejects.
    if (scale != 1)
        text.pop_back();
    unsigned long long n;
    if (!parse_number(text, 0, n) || n > (1ull << 32) / scale)
        return false;
    out = static_cast<size_t>(n * scale);
    return true;
}

// Truncates any existing file; a failed open, write or flush leaves the stream failed, so the
// result is false.
bool write_file(const std::string &path, const std::vector<uint8_t> &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv)
{
    democart::DemoCartLayout layout;
    democart::ByteOrder order = democart::ByteOrder::Z64;
    std::string romPath, savePath;

    // Every option except -h and --help takes the next argument as its value, so each pass
    // consumes two arguments.
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "ravdemocart: %s needs a value\n", opt.c_str());
            usage(stderr);
            return 2;
        }
        // The value is taken before the option is known, so an unknown option is reported only
        // after it has consumed one.
        std::string value = argv[++i];
        unsigned long long n = 0;
        bool ok = true;
        if (opt == "--title") {
            // Fields are stored even when the check fails; the !ok exit below stops before any of
            // them is used.
            ok = value.size() <= democart::HEADER_TITLE_SIZE;
            layout.title = value;
        } else if (opt == "--code") {
            ok = value.size() == 4;
            layout.gameCode = value;
        } else if (opt == "--crc1") {
            ok = parse_number(value, 16, n) && n <= 0xFFFFFFFFull;
            layout.crc1 = static_cast<uint32_t>(n);
        } else if (opt == "--crc2") {
            ok = parse_number(value, 16, n) && n <= 0xFFFFFFFFull;
            layout.crc2 = static_cast<uint32_t>(n);
        } else if (opt == "--version") {
            ok = parse_number(value, 0, n) && n <= 255;
            layout.version = static_cast<uint8_t>(n);
        } else if (opt == "--size") {
            // The size must be at least 4096 and a multiple of 4, so "6K" (6144) passes and "4097"
            // fails.
            ok = parse_size(value, layout.romSize) && layout.romSize >= 4096 && layout.romSize % 4 == 0;
        } else if (opt == "--order") {
            auto o = democart::parse_byte_order(value);
            ok = o.has_value();
            if (ok)
                order = *o;
        } else if (opt == "--save-type") {
            auto k = democart::parse_save_kind(value);
            ok = k.has_value();
            if (ok)
                layout.saveKind = *k;
        } else if (opt == "--rom") {
            romPath = value;
        } else if (opt == "--save") {
            savePath = value;
        } else {
            std::fprintf(stderr, "ravdemocart: unknown option %s\n", opt.c_str());
            usage(stderr);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "ravdemocart: bad value for %s: %s\n", opt.c_str(), value.c_str());
            return 2;
        }
    }

    if (romPath.empty())
        romPath = std::string("demo.") + democart::byte_order_name(order);
    // Replaces only an extension in the last path component: "out/cart.z64" gives "out/cart.sav",
    // while "dir.v1/cart" gives "dir.v1/cart.sav".
    if (savePath.empty() && layout.saveKind != democart::SaveKind::None) {
        size_t dot = romPath.find_last_of('.');
        size_t slash = romPath.find_last_of('/');
        savePath = (dot != std::string::npos && (slash == std::string::npos || dot > slash)
                        ? romPath.substr(0, dot)
                        : romPath) +
                   ".sav";
    }

    // The image is built first and then reordered in place into the requested byte order before
    // writing.
    std::vector<uint8_t> rom = democart::make_demo_rom(layout);
    democart::convert_byte_order(rom, order);
    if (!write_file(romPath, rom)) {
        std::fprintf(stderr, "ravdemocart: cannot write %s\n", romPath.c_str());
        return 1;
    }
    // A save file is written only with a save type; without one, --save has no effect. Write
    // failures exit with 1, usage errors with 2.
    if (layout.saveKind != democart::SaveKind::None && !write_file(savePath, democart::make_demo_save(layout))) {
        std::fprintf(stderr, "ravdemocart: cannot write %s\n", savePath.c_str());
        return 1;
    }
    return 0;
}
