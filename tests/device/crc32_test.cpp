/*
 * Checks crc32 and crc32_update on fixed strings, on empty and negative lengths, and on data fed
 * in two pieces. crc32(p, n) equals crc32_update(0, p, n).
 */
#include "device/crc32.h"

#include <gtest/gtest.h>

#include <string>

using namespace device;

namespace {

TEST(Crc32, CheckValue)
{
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(Crc32, EmptyInput)
{
    // A length of zero or less adds nothing: crc32 gives 0 and crc32_update returns its seed.
    EXPECT_EQ(crc32("x", 0), 0u);
    EXPECT_EQ(crc32("x", -1), 0u);
    EXPECT_EQ(crc32_update(0x12345678u, "x", 0), 0x12345678u);
    EXPECT_EQ(crc32_update(0x12345678u, "x", -3), 0x12345678u);
}

TEST(Crc32, UpdatesChainAcrossPieces)
{
    const std::string data = "N64_XKB03_FW315 and some more bytes of a firmware image";
    for (size_t cut : {size_t(0), size_t(1), size_t(15), data.size() - 1}) {
        // The first piece's result seeds the second. Cuts at 0 and at size - 1 try an empty piece
        // and a one-byte piece.
        uint32_t crc = crc32_update(0, data.data(), static_cast<int32_t>(cut));
        crc = crc32_update(crc, data.data() + cut, static_cast<int32_t>(data.size() - cut));
        EXPECT_EQ(crc, crc32(data.data(), static_cast<int32_t>(data.size()))) << cut;
    }
}

}  // namespace
