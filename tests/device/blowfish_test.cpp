/*
 * Checks the Blowfish code against fixed vectors, then its key setup and its buffer helpers. The
 * per-block calls take a context that the test owns. bf_set_key8, bf_set_key and the buffer
 * functions work on the shared blowfishContext, so each test that uses them sets its own key
 * first.
 */
#include "device/blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace device;

namespace {

// One test case. Each value is read big-endian, and its high 32 bits are the left half.
struct Vector {
    uint64_t key, plain, cipher;
};

// Published Blowfish test vectors (8-byte keys, big-endian halves).
const Vector kVectors[] = {
    {0x0000000000000000ull, 0x0000000000000000ull, 0x4EF997456198DD78ull},
    {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x51866FD5B85ECB8Aull},
    {0x3000000000000000ull, 0x1000000000000001ull, 0x7D856F9A613063F2ull},
    {0x1111111111111111ull, 0x1111111111111111ull, 0x2466DD878B963C9Dull},
    {0x0123456789ABCDEFull, 0x1111111111111111ull, 0x61F9C3802281B096ull},
    {0xFEDCBA9876543210ull, 0x0123456789ABCDEFull, 0x0ACEAB0FC6A0A28Dull},
};

// Spreads a 64-bit key into 8 bytes, most significant first: 0x0123456789ABCDEF becomes 01 23 45
// 67 89 AB CD EF.
void key_bytes(uint64_t key, uint8_t out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(key >> (56 - 8 * i));
}

TEST(Blowfish, TablesAreTheDigitsOfPi)
{
    EXPECT_EQ(blowfishInitP[0], 0x243F6A88u);
    EXPECT_EQ(blowfishInitP[17], 0x8979FB1Bu);
    EXPECT_EQ(blowfishInitS[0][0], 0xD1310BA6u);
    EXPECT_EQ(blowfishInitS[3][255], 0x3AC372E6u);
}

TEST(Blowfish, PublishedVectorsEncryptAndDecrypt)
{
    for (const Vector &v : kVectors) {
        SCOPED_TRACE(::testing::Message() << std::hex << v.key << " " << v.plain);
        uint8_t key[8];
        key_bytes(v.key, key);
        BlowfishContext context;
        bf_init(&context, key, 8);
        // The high word of the plain value goes into the left half and comes back there, so the
        // cipher is compared as left << 32 | right.
        uint32_t left = static_cast<uint32_t>(v.plain >> 32), right = static_cast<uint32_t>(v.plain);
        bf_encrypt_block(&context, &left, &right);
        EXPECT_EQ((uint64_t(left) << 32) | right, v.cipher);
        // Decrypting with the same context must undo the encryption in place.
        bf_decrypt_block(&context, &left, &right);
        EXPECT_EQ((uint64_t(left) << 32) | right, v.plain);
    }
}

TEST(Blowfish, LongKeysRepeatAndOnlyTheirFirst72BytesCount)
{
    // A key of "abcdefghijklmnopqrstuvwxyz" enciphers "BLOWFISH" to 32 4E D0 FE F4 13 A2 03.
    const char *text = "abcdefghijklmnopqrstuvwxyz";
    BlowfishContext context;
    bf_init(&context, reinterpret_cast<const uint8_t *>(text), 26);
    uint32_t left = 0x424C4F57, right = 0x46495348;
    bf_encrypt_block(&context, &left, &right);
    EXPECT_EQ(left, 0x324ED0FEu);
    EXPECT_EQ(right, 0xF413A203u);

    // Two keys share their first 72 bytes: a takes only those, and b takes 100 bytes with byte 80
    // changed. The whole contexts must still match byte for byte.
    std::vector<uint8_t> key(100);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i * 31 + 1);
    BlowfishContext a, b;
    bf_init(&a, key.data(), 72);
    key[80] ^= 0xFF;
    bf_init(&b, key.data(), 100);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(Blowfish, SetKey8IsSetKeyWithEightBytes)
{
    const uint8_t serial[16] = {0x52, 0x41, 0x56, 0x31, 0x00, 0x00, 0x10, 0x2A, 9, 9, 9, 9, 9, 9, 9, 9};
    bf_set_key8(serial);
    // A copy of the global context as set from the first 8 bytes, kept to compare after the longer
    // key.
    const BlowfishContext first = blowfishContext;
    bf_set_key(serial, 16);
    // Keying with all 16 bytes gives a different context, so the match below shows that
    // bf_set_key8 reads eight bytes, not the whole serial.
    EXPECT_NE(std::memcmp(&first, &blowfishContext, sizeof first), 0);
    bf_set_key(serial, 8);
    EXPECT_EQ(std::memcmp(&first, &blowfishContext, sizeof first), 0);
}

TEST(Blowfish, AnEmptyKeyLeavesTheContextAsItWas)
{
    const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    bf_set_key8(key);
    const BlowfishContext before = blowfishContext;
    // A zero length and a null key are each ignored, so neither call alters blowfishContext.
    bf_set_key(key, 0);
    bf_set_key(nullptr, 8);
    EXPECT_EQ(std::memcmp(&before, &blowfishContext, sizeof before), 0);
}

TEST(BlowfishBuffer, BlocksHaveLittleEndianHalvesAndNoChaining)
{
    uint8_t key[8];
    key_bytes(0xFEDCBA9876543210ull, key);
    bf_set_key8(key);
    // The published plain block 01 23 45 67 89 AB CD EF, stored with little-endian halves.
    uint8_t buffer[16] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89};
    std::memcpy(buffer + 8, buffer, 8);  // the same block twice: no chaining, same result
    // Each 8-byte block is read as two little-endian words, enciphered on its own and written back
    // the same way. The expected bytes are therefore the cipher halves from the table with each
    // half's bytes reversed.
    bf_encrypt_buffer(buffer, 16);
    const uint8_t expected[8] = {0x0F, 0xAB, 0xCE, 0x0A, 0x8D, 0xA2, 0xA0, 0xC6};
    EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
    EXPECT_EQ(std::memcmp(buffer + 8, expected, 8), 0);
}

TEST(BlowfishBuffer, RoundTripsWholeBlocksCoveringTheCount)
{
    const uint8_t key[8] = {0x52, 0x41, 0x56, 0x31, 0x00, 0x00, 0x10, 0x2A};
    bf_set_key8(key);
    std::vector<uint8_t> original(24);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<uint8_t>(i * 37);
    std::vector<uint8_t> buffer = original;
    // A count of 9 is rounded up to whole blocks, so bytes 0..15 change and bytes 16..23 stay.
    bf_encrypt_buffer(buffer.data(), 9);  // two blocks: bytes 0..15
    EXPECT_NE(std::memcmp(buffer.data() + 8, original.data() + 8, 8), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + 16, original.data() + 16, 8), 0);
    bf_decrypt_buffer(buffer.data(), 9);
    EXPECT_EQ(buffer, original);

    // A zero or negative count processes no block and leaves the buffer untouched.
    bf_encrypt_buffer(buffer.data(), 0);
    bf_decrypt_buffer(buffer.data(), -8);
    EXPECT_EQ(buffer, original);
}

}  // namespace
