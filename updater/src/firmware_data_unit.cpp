// The generated image and checksums, compiled after their extern declarations
// so that the const checksum table gets external linkage.
#include "updater/firmware_payload.h"

#include "firmware_data.cpp"
