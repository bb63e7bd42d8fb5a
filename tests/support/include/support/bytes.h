// Byte buffers for the tests: a name for them, a recognisable pattern, slices,
// and whole files read and written.
#ifndef TESTS_SUPPORT_BYTES_H
#define TESTS_SUPPORT_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

using Bytes = std::vector<uint8_t>;

// n bytes that differ from their neighbours and from another seed's.
Bytes pattern(size_t n, uint32_t seed = 0);
// n bytes of b from `at`; the caller keeps within b.
Bytes slice(const Bytes &b, size_t at, size_t n);

// The whole file; empty when it is missing.
Bytes load(const std::string &path);
// The whole file as text; empty when it is missing.
std::string load_text(const std::string &path);
// Creates or replaces the file with data.
void store(const std::string &path, const Bytes &data);
// True when anything (file, folder, mount point) is at `path`.
bool exists(const std::string &path);

}  // namespace support

#endif
