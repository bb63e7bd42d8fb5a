// Deterministic filler for the synthetic images: the same bytes on every
// platform and every run.
#ifndef MEDIA_SEEDED_RANDOM_H
#define MEDIA_SEEDED_RANDOM_H

#include <cstdint>
#include <string>

namespace seeded {

// FNV-1a of a text, chainable through `h`: turns names into seeds.
inline uint64_t fnv1a(const std::string &text, uint64_t h = 0xcbf29ce484222325ull)
{
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// splitmix64: small, well mixed and the same everywhere.
inline uint64_t next_random(uint64_t &state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace seeded

#endif
