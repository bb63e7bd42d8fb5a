// Replacing a file as a whole, so that a crash at any moment leaves either the
// old or the new content on disk, never a mixture.
#ifndef SIM_ATOMIC_FILE_H
#define SIM_ATOMIC_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// Writes `data` to "<path>.tmp", syncs it, renames it over `path` and syncs the
// folder. `pauseMs` stops halfway through writing the temporary file (for tests
// that kill the writer there). false when any step failed; `path` is then as
// it was and no temporary file is left.
bool replace_file_atomically(const std::string &path, const uint8_t *data, size_t size, uint32_t pauseMs = 0);

// The temporary file a replacement uses; one left behind was cut short.
std::string atomic_temp_path(const std::string &path);

}  // namespace sim

#endif
