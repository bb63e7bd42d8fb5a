// Byte buffers: patterns, slices and whole files.
#include "support/bytes.h"

#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace support {

Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 7 + i / 251 + seed * 13) & 0xFF);
    return b;
}

Bytes slice(const Bytes &b, size_t at, size_t n)
{
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

Bytes load(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty buffer.
    if (!in)
        return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string load_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // If the open fails, the iterators read nothing and the string is empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void store(const std::string &path, const Bytes &data)
{
    // trunc replaces any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

bool exists(const std::string &path)
{
    struct stat st;
    // stat succeeds for any kind of entry, not just regular files.
    return stat(path.c_str(), &st) == 0;
}

}  // namespace support
