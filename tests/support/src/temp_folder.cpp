// Temporary folders under the system's temporary directory, made with mkdtemp
// and removed depth-first without leaving their file system.
#include "support/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace support {

TempFolder::TempFolder()
{
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "rav-test.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        path_ = name.data();
}

TempFolder::~TempFolder()
{
    if (path_.empty())
        return;
    // FTW_MOUNT: a mount left inside is not entered (its folder stays behind).
    nftw(
        path_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { ::remove(p); return 0; },
        16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

bool TempFolder::exists(const std::string &name) const { return support::exists(file(name)); }

}  // namespace support
