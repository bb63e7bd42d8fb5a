// A temporary folder for one test, removed with everything in it. The removal
// stays on the folder's own file system: a drive still mounted inside it is
// never walked into.
#ifndef TESTS_SUPPORT_TEMP_FOLDER_H
#define TESTS_SUPPORT_TEMP_FOLDER_H

#include "support/bytes.h"

#include <string>

namespace support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // Empty when no folder could be made.
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const Bytes &content) const { store(file(name), content); }
    Bytes read(const std::string &name) const { return load(file(name)); }
    bool exists(const std::string &name) const;

private:
    std::string path_;
};

}  // namespace support

#endif
