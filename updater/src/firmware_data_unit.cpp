// The generated image and checksums, compiled after their extern declarations
// so that the const checksum table gets external linkage; the generated file
// includes nothing, so it can stand inside the updater's namespace.
#include "updater/firmware_payload.h"

namespace ravflash {
#include "firmware_data.cpp"
}  // namespace ravflash
