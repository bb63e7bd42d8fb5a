// Finding a volume among the drive letters the programs see, as a test that
// mounts one under /media must.
#ifndef TESTS_SUPPORT_DRIVE_LOOKUP_H
#define TESTS_SUPPORT_DRIVE_LOOKUP_H

#include <string>

namespace support {

// The letter (D to Z) of the removable drive labelled `label`, or 0.
char removable_drive_labelled(const std::string &label);

}  // namespace support

#endif
