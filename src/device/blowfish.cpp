/*
 * Implements the Blowfish block cipher over one shared context. bf_set_key or bf_set_key8 runs
 * bf_init to expand a key into the P array and four S-boxes of blowfishContext. bf_encrypt_buffer
 * and bf_decrypt_buffer then transform a buffer in place, 8 bytes at a time, always with that
 * global context, so a key has to be set before either is called.
 */
#include "device/blowfish.h"

#include <cstring>
#include <utility>

namespace device {

BlowfishContext blowfishContext;

namespace {

constexpr int kRounds = 16;

// The round function takes the four bytes of x, high to low, as indexes into S[0]..S[3], and
// combines the entries as ((a + b) ^ c) + d modulo 2^32.
uint32_t feistel(const BlowfishContext *c, uint32_t x)
{
    return ((c->S[0][x >> 24] + c->S[1][(x >> 16) & 0xFF]) ^ c->S[2][(x >> 8) & 0xFF]) +
           c->S[3][x & 0xFF];
}

uint32_t get_le32(const uint8_t *p)
{
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void put_le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each 8-byte block is read as two little-endian words, left first, transformed with the global
// context and written back in place; a count of zero or less leaves the buffer untouched.
void process_buffer(uint8_t *buffer, int32_t count,
                    void (*block)(const BlowfishContext *, uint32_t *, uint32_t *))
{
    if (count <= 0)
        return;
    for (int32_t at = 0; at < count; at += 8) {
        uint32_t left = get_le32(buffer + at), right = get_le32(buffer + at + 4);
        block(&blowfishContext, &left, &right);
        put_le32(buffer + at, left);
        put_le32(buffer + at + 4, right);
    }
}

}  // namespace

void bf_encrypt_block(const BlowfishContext *context, uint32_t *left, uint32_t *right)
{
    uint32_t l = *left, r = *right;
    for (int i = 0; i < kRounds; ++i) {
        l ^= context->P[i];
        r ^= feistel(context, l);
        std::swap(l, r);
    }
    // Undoes the swap made by the last round before the two final subkeys are applied.
    std::swap(l, r);
    r ^= context->P[kRounds];
    l ^= context->P[kRounds + 1];
    *left = l;
    *right = r;
}

void bf_decrypt_block(const BlowfishContext *context, uint32_t *left, uint32_t *right)
{
    uint32_t l = *left, r = *right;
    // Uses P[17] down to P[2] and ends with P[1] and P[0], the reverse of the encryption order, so
    // this undoes bf_encrypt_block under the same context.
    for (int i = kRounds + 1; i > 1; --i) {
        l ^= context->P[i];
        r ^= feistel(context, l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= context->P[1];
    l ^= context->P[0];
    *left = l;
    *right = r;
}

void bf_init(BlowfishContext *context, const uint8_t *key, int32_t length)
{
    if (!key || length < 1)
        return;
    std::memcpy(context->S, blowfishInitS, sizeof context->S);
    int32_t k = 0;
    // Cycles the key bytes big-endian into 18 words; a 3-byte key k0 k1 k2 gives the words
    // k0k1k2k0, k1k2k0k1 and so on.
    for (int i = 0; i < kRounds + 2; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[k];
            k = (k + 1) % length;
        }
        context->P[i] = blowfishInitP[i] ^ word;
    }
    // Encrypts a zero block over and over, each result replacing the next pair of P entries and
    // then of S entries, 9 + 512 encryptions in all; each encryption already sees the entries
    // replaced before it.
    uint32_t left = 0, right = 0;
    for (int i = 0; i < kRounds + 2; i += 2) {
        bf_encrypt_block(context, &left, &right);
        context->P[i] = left;
        context->P[i + 1] = right;
    }
    for (auto &box : context->S) {
        for (int i = 0; i < 256; i += 2) {
            bf_encrypt_block(context, &left, &right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

void bf_set_key8(const uint8_t *key)
{
    bf_init(&blowfishContext, key, 8);
}

void bf_set_key(const uint8_t *key, int32_t length)
{
    bf_init(&blowfishContext, key, length);
}

void bf_encrypt_buffer(uint8_t *buffer, int32_t count)
{
    process_buffer(buffer, count, bf_encrypt_block);
}

void bf_decrypt_buffer(uint8_t *buffer, int32_t count)
{
    process_buffer(buffer, count, bf_decrypt_block);
}

}  // namespace device
