// Blowfish block cipher (64-bit blocks, 16 rounds), keyed from the reader's
// serial number.
#ifndef DEVICE_BLOWFISH_H
#define DEVICE_BLOWFISH_H

#include <cstdint>

namespace device {

struct BlowfishContext {
    uint32_t P[18];
    uint32_t S[4][256];
};

// The initial P-array and S-boxes: the hexadecimal digits of pi's fraction.
extern const uint32_t blowfishInitP[18];
extern const uint32_t blowfishInitS[4][256];

// The context that bf_set_key8, bf_set_key and the buffer operations use.
extern BlowfishContext blowfishContext;

// Key schedule; the key bytes repeat, so only the first 72 count. A length
// under 1 leaves the context as it was.
void bf_init(BlowfishContext *context, const uint8_t *key, int32_t length);
void bf_encrypt_block(const BlowfishContext *context, uint32_t *left, uint32_t *right);
void bf_decrypt_block(const BlowfishContext *context, uint32_t *left, uint32_t *right);

void bf_set_key8(const uint8_t *key);
void bf_set_key(const uint8_t *key, int32_t length);

// In place, block by block without chaining, halves read and written
// little-endian. ceil(count / 8) whole blocks are processed, so the buffer must
// reach the next multiple of 8. count 0 or less does nothing.
void bf_encrypt_buffer(uint8_t *buffer, int32_t count);
void bf_decrypt_buffer(uint8_t *buffer, int32_t count);

}  // namespace device

#endif
