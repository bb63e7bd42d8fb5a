// Test seam of the platform layer: tests put drives in place without any mount,
// back a drive with an in-process volume (platform/volume.h), and shorten waits.
// It is a set of functions for tests only; the programs never call it.
#ifndef PLATFORM_TEST_SEAM_H
#define PLATFORM_TEST_SEAM_H

#include "platform/volume.h"
#include "platform/winapi.h"

#include <functional>
#include <vector>

namespace platform {

// Replace the drive table; an empty list means no drives at all. While a test's
// table is in place, its readers are this process's own, and so are the named
// mutexes (the reader lock): they live in a folder of the process that
// installed the first table, so tests running side by side never refuse each
// other's transfers.
void set_test_drives(std::vector<Drive> drives);
// Back to the drives of the real system.
void clear_test_drives();

// Replace what Sleep does (null: really sleep).
void set_sleep_hook(std::function<void(DWORD)> hook);

}  // namespace platform

#endif
