#include "sim/reader_files.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace sim {

namespace {
// The command file never legitimately grows beyond a few hundred sectors;
// refuse writes that would make it absurdly large.
constexpr uint64_t COMMAND_FILE_LIMIT = 64ull << 20;
}  // namespace

std::optional<ReaderFileId> reader_file_from_name(const std::string &name)
{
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
    if ((write || truncate) && file != ReaderFileId::Command) {
        err = OpenError::Refused;
        return nullptr;
    }
    if (!model->begin_open(file)) {
        err = OpenError::Gone;
        return nullptr;
    }
    std::unique_ptr<ReaderFile> f(new ReaderFile(std::move(model), file, write));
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
        // Every read takes the next bytes of the stream, whatever its offset.
        const uint32_t limit = model_->options().shortReadBytes;
        if (limit) {
            if (delivered_ >= limit)
                return model_->present() ? 0 : -1;
            length = static_cast<size_t>(std::min<uint64_t>(length, limit - delivered_));
        }
        int64_t got = model_->read_stream(dst, length);
        if (got > 0)
            delivered_ += static_cast<uint64_t>(got);
        return got;
    }
    case ReaderFileId::Command: {
        if (!model_->present())
            return -1;
        std::vector<uint8_t> content = writable_ ? pending_ : model_->command_file();
        if (offset >= content.size())
            return 0;
        size_t n = static_cast<size_t>(std::min<uint64_t>(length, content.size() - offset));
        std::memcpy(dst, content.data() + offset, n);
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
    if (offset + length > COMMAND_FILE_LIMIT)
        return 0;
    if (pending_.size() < offset + length)
        pending_.resize(static_cast<size_t>(offset + length));
    std::memcpy(pending_.data() + offset, src, length);
    dirty_ = true;
    return static_cast<int64_t>(length);
}

void ReaderFile::truncate(uint64_t size)
{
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
    if (!dirty_)
        return true;
    dirty_ = false;
    return model_->write_command(pending_);
}

}  // namespace sim
