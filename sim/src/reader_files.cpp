/*
 * Maps the three names in the reader's folder to file ids and serves each open file. Every open
 * goes through the model's begin_open, which counts it and refuses it once the drive is gone. The
 * status file and DUMP.ROM are read straight from the model, DUMP.ROM as a stream whose position
 * lives in the model and is shared by all handles. A writable CMD.CMD handle collects writes in
 * its own buffer and hands the whole content to write_command on flush, which runs the commands; a
 * read-only handle reads or truncates the stored command file directly.
 */
#include "sim/reader_files.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace sim {

std::optional<ReaderFileId> reader_file_from_name(const std::string &name)
{
    // The match ignores case, so "dump.rom" gives Data; any other name gives no id.
    for (ReaderFileId id : {ReaderFileId::Status, ReaderFileId::Data, ReaderFileId::Command})
        if (strcasecmp(name.c_str(), reader_file_name(id)) == 0)
            return id;
    return std::nullopt;
}

const char *reader_file_name(ReaderFileId file)
{
    switch (file) {
    case ReaderFileId::Status: return "R-DRIVER.DMP";
    case ReaderFileId::Data: return "DUMP.ROM";
    case ReaderFileId::Command: return "CMD.CMD";
    }
    // Reached only for a value outside the three ids.
    return "";
}

uint64_t reader_file_size(ReaderModel &model, ReaderFileId file)
{
    switch (file) {
    case ReaderFileId::Status: return STATUS_FILE_SIZE;
    case ReaderFileId::Data: return DATA_FILE_SIZE;
    case ReaderFileId::Command: return model.command_file_size();
    }
    return 0;
}

ReaderFile::ReaderFile(std::shared_ptr<ReaderModel> model, ReaderFileId file, bool write)
    : model_(std::move(model)), file_(file), writable_(write)
{
}

std::unique_ptr<ReaderFile> ReaderFile::open(std::shared_ptr<ReaderModel> model, ReaderFileId file, bool write,
                                             bool truncate, OpenError *error)
{
    OpenError dummy;
    OpenError &err = error ? *error : dummy;
    err = OpenError::None;
    // The status and data files are read-only: a write or truncating open of them is refused
    // before begin_open, so it is not counted as a read.
    if ((write || truncate) && file != ReaderFileId::Command) {
        err = OpenError::Refused;
        return nullptr;
    }
    if (!model->begin_open(file)) {
        err = OpenError::Gone;
        return nullptr;
    }
    std::unique_ptr<ReaderFile> f(new ReaderFile(std::move(model), file, write));
    // A writable handle starts from a copy of the stored command file unless it was opened with
    // truncation, so a write at an offset keeps the bytes around it; nothing reaches the model
    // until flush.
    if (write) {
        if (truncate)
            f->dirty_ = true;  // an emptied command file is stored at close even with no write
        else
            f->pending_ = f->model_->command_file();
    }
    return f;
}

int64_t ReaderFile::read(uint64_t offset, uint8_t *dst, size_t length)
{
    switch (file_) {
    case ReaderFileId::Status:
        return model_->read_status(offset, dst, length);
    case ReaderFileId::Data: {
        // Every read takes the next bytes of the stream, whatever its offset;
        // but the file ends at the size it shows, so that tools that copy it
        // (cp, cat) come to an end. The programs read from offset 0.
        if (offset >= DATA_FILE_SIZE)
            return model_->present() ? 0 : -1;
        // Clipped at the shown size: at offset DATA_FILE_SIZE - 100, a 512-byte read asks the
        // stream for only 100 bytes.
        length = static_cast<size_t>(std::min<uint64_t>(length, DATA_FILE_SIZE - offset));
        const uint32_t limit = model_->options().shortReadBytes;
        // delivered_ belongs to this handle, so each open gets the limit afresh: with a limit of
        // 1000 and 800 bytes delivered, a 512-byte read gets 200 bytes and the next read gets end
        // of file.
        if (limit) {
            if (delivered_ >= limit)
                return model_->present() ? 0 : -1;
            length = static_cast<size_t>(std::min<uint64_t>(length, limit - delivered_));
        }
        // The stream position is kept in the model, so two handles reading at the same time take
        // turns on one stream.
        int64_t got = model_->read_stream(dst, length);
        if (got > 0)
            delivered_ += static_cast<uint64_t>(got);
        return got;
    }
    case ReaderFileId::Command: {
        // A read-only handle sees the stored content; a writable handle sees its own buffer, which
        // may not be flushed yet.
        if (!writable_)
            return model_->read_command_file(offset, dst, length);
        if (!model_->present())
            return -1;
        if (offset >= pending_.size() || length == 0)
            return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, pending_.size() - offset));
        std::memcpy(dst, pending_.data() + offset, n);
        return static_cast<int64_t>(n);
    }
    }
    return -1;
}

int64_t ReaderFile::write(uint64_t offset, const uint8_t *src, size_t length)
{
    if (!writable_)
        return 0;
    if (!model_->present())
        return -1;
    // Written as a subtraction so that offset + length cannot overflow; a write that would reach
    // past COMMAND_FILE_LIMIT stores nothing and reports 0 bytes.
    if (offset > COMMAND_FILE_LIMIT || length > COMMAND_FILE_LIMIT - offset)
        return 0;
    if (length == 0)
        return 0;
    if (pending_.size() < offset + length)
        pending_.resize(static_cast<size_t>(offset + length));
    std::memcpy(pending_.data() + offset, src, length);
    dirty_ = true;
    return static_cast<int64_t>(length);
}

void ReaderFile::truncate(uint64_t size)
{
    // A truncate through a read-only handle resizes the stored command file directly and runs no
    // command.
    if (!writable_) {
        model_->resize_command_file(size);
        return;
    }
    pending_.resize(static_cast<size_t>(std::min(size, COMMAND_FILE_LIMIT)));
    dirty_ = true;
}

uint64_t ReaderFile::size() const
{
    if (file_ == ReaderFileId::Command && writable_)
        return pending_.size();
    return reader_file_size(*model_, file_);
}

bool ReaderFile::flush()
{
    // A flush with nothing changed runs no command; dirty_ is cleared before the call, so a second
    // flush does not run the same commands again.
    if (!dirty_)
        return true;
    dirty_ = false;
    return model_->write_command(pending_);
}

}  // namespace sim
