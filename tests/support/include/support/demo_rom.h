// The demo cartridge as the tests insert it: a synthetic ROM of a chosen size.
#ifndef TESTS_SUPPORT_DEMO_ROM_H
#define TESTS_SUPPORT_DEMO_ROM_H

#include "support/bytes.h"

#include <cstddef>

namespace support {

// The demo cartridge's ROM of `size` bytes, in native order, with the
// default header.
Bytes demo_rom(size_t size);

}  // namespace support

#endif
