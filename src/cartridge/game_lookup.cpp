#include "game_lookup.h"

#include <QTextCodec>

#include <cstring>
#include <utility>

namespace {

constexpr int HEADER_BYTES = 256;

uint32_t read_be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The table's texts are GBK whatever the system's code page is, so they are
// decoded as GBK explicitly; the local 8-bit code page would garble the
// Japanese titles on every system that does not happen to use GBK.
QString from_gbk(const char *text)
{
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    if (!*text)
        return QString();
    return gbk ? gbk->toUnicode(text) : QString::fromLocal8Bit(text);
}

// Serials read "NUS-CCCC-..." with the game code at characters 4..7, so of a
// list "a, b" only the first counts; a shorter text holds no code.
bool serial_has_code(const char *serial, const unsigned char *code)
{
    return std::strlen(serial) >= 8 && std::memcmp(serial + 4, code, 4) == 0;
}

} // namespace

int find_game(unsigned char *header, GameInfo &info, const GameRecord *table, int count)
{
    if (header[0] == 0x37 && header[1] == 0x80) {
        for (int i = 0; i < HEADER_BYTES; i += 2)
            std::swap(header[i], header[i + 1]);
    }
    const uint32_t c1 = read_be32(header + 0x10);
    const uint32_t c2 = read_be32(header + 0x14);
    const unsigned char *code = header + 0x3B;

    const GameRecord *match = nullptr;
    for (int i = 0; i < count && !match; ++i) {
        if (table[i].crc1 == c1 && table[i].crc2 == c2)
            match = &table[i];
    }
    for (int i = 0; i < count && !match; ++i) {
        if (serial_has_code(table[i].serial, code))
            match = &table[i];
    }
    if (!match)
        return 0;

    info.title = from_gbk(match->title);
    info.year = from_gbk(match->year);
    info.publisher = from_gbk(match->publisher);
    info.altName = from_gbk(match->altName);
    info.serial = from_gbk(match->serial);
    info.romSize = int(match->romSize);
    info.ramSize = int(match->ramSize);
    info.eepType = SaveType(match->eepType);
    return int(match->romSize);
}

int find_game(unsigned char *header, GameInfo &info)
{
    return find_game(header, info, gameTable, GAME_COUNT);
}
