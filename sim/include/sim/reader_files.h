// One open file of the reader's drive. The in-process volume and the FUSE
// program both serve their files through this class, so that the command is
// carried out at the same moment (when the writer closes the file) and every
// data-file read takes the next stream bytes in both.
#ifndef SIM_READER_FILES_H
#define SIM_READER_FILES_H

#include "sim/reader_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// "R-DRIVER.DMP", "DUMP.ROM", "CMD.CMD" (case-insensitive, as on a FAT volume).
std::optional<ReaderFileId> reader_file_from_name(const std::string &name);
const char *reader_file_name(ReaderFileId file);
// The size a directory listing shows.
uint64_t reader_file_size(ReaderModel &model, ReaderFileId file);

enum class OpenError { None, Gone, Refused };

class ReaderFile {
public:
    // Opens `file`; `error` tells why a null result came back. Writing is
    // allowed on the command file only; `truncate` empties it first.
    static std::unique_ptr<ReaderFile> open(std::shared_ptr<ReaderModel> model, ReaderFileId file,
                                            bool write, bool truncate, OpenError *error = nullptr);

    // Bytes delivered (0 at the end); -1 when the drive is gone.
    int64_t read(uint64_t offset, uint8_t *dst, size_t length);
    // Bytes taken; 0 when the file is not writable; -1 when the drive is gone.
    int64_t write(uint64_t offset, const uint8_t *src, size_t length);
    void truncate(uint64_t size);
    uint64_t size() const;
    // Close, or the flush that close() waits for: carries out what was written.
    // Safe to call more than once; only new writes are carried out again.
    // false when the drive was gone and the command was lost.
    bool flush();

    ReaderFileId id() const { return file_; }

private:
    ReaderFile(std::shared_ptr<ReaderModel> model, ReaderFileId file, bool write);

    std::shared_ptr<ReaderModel> model_;
    ReaderFileId file_;
    bool writable_;
    bool dirty_ = false;
    std::vector<uint8_t> pending_;  // the command file's content as this handle sees it
    uint64_t delivered_ = 0;        // data-file bytes this open has delivered
};

}  // namespace sim

#endif
