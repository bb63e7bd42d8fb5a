// The simulated reader for the window's tests.

#include "ui_sim_support.h"

#include "device/transfer.h"

namespace uitest {

namespace {

// Drive C is a fixed drive rooted at "/" and has no volume set. Each drive table built here lists
// it first.
platform::Drive system_drive()
{
    platform::Drive c;
    c.letter = 'C';
    c.type = DRIVE_FIXED;
    c.root = "/";
    return c;
}

// This wrapper turns any open whose name contains "CMD.CMD" into a null file. The match is a
// case-sensitive substring test, so the name can carry a path before it. Every other name is
// passed to the wrapped volume unchanged.
class NoCommandVolume : public platform::VirtualVolume {
public:
    explicit NoCommandVolume(std::shared_ptr<platform::VirtualVolume> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access, DWORD disposition) override
    {
        if (name.find("CMD.CMD") != std::string::npos)
            return nullptr;
        return inner_->open(name, access, disposition);
    }

private:
    std::shared_ptr<platform::VirtualVolume> inner_;
};

class AlignedReadsFile : public platform::VirtualFile {
public:
    explicit AlignedReadsFile(std::unique_ptr<platform::VirtualFile> inner) : inner_(std::move(inner)) {}
    // Only reads are checked. A destination address that is not a multiple of TRANSFER_ALIGNMENT
    // gets 0 bytes and no error, and nothing is copied. Writes, size and close are passed on
    // unchanged.
    uint32_t read(uint64_t offset, void *dst, uint32_t length) override
    {
        if (reinterpret_cast<uintptr_t>(dst) % device::TRANSFER_ALIGNMENT != 0)
            return 0;
        return inner_->read(offset, dst, length);
    }
    uint32_t write(uint64_t offset, const void *src, uint32_t length) override
    {
        return inner_->write(offset, src, length);
    }
    uint64_t size() const override { return inner_->size(); }
    bool close() override { return inner_->close(); }

private:
    std::unique_ptr<platform::VirtualFile> inner_;
};

class AlignedReadsVolume : public platform::VirtualVolume {
public:
    explicit AlignedReadsVolume(std::shared_ptr<platform::VirtualVolume> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access, DWORD disposition) override
    {
        // Only files that opened are wrapped. A failed open stays null, so callers still see the
        // failure.
        std::unique_ptr<platform::VirtualFile> file = inner_->open(name, access, disposition);
        if (!file)
            return nullptr;
        return std::make_unique<AlignedReadsFile>(std::move(file));
    }

private:
    std::shared_ptr<platform::VirtualVolume> inner_;
};

// The removable drive E carries the same label that attach uses by default.
platform::Drive reader_drive(std::shared_ptr<platform::VirtualVolume> volume)
{
    platform::Drive reader;
    reader.letter = 'E';
    reader.type = DRIVE_REMOVABLE;
    reader.label = "N64READER";
    reader.volume = std::move(volume);
    return reader;
}

}  // namespace

// The cartridge's fields go into a demo ROM layout, and that ROM is loaded into a new model. If
// the load fails, the function returns null and the error text is dropped.
std::shared_ptr<sim::ReaderModel> make_reader(const Cartridge &cart, sim::ReaderOptions options)
{
    democart::DemoCartLayout layout;
    layout.crc1 = cart.crc1;
    layout.crc2 = cart.crc2;
    layout.romSize = cart.romSize;
    layout.gameCode = cart.code;
    layout.saveKind = cart.save;
    auto model = std::make_shared<sim::ReaderModel>(options);
    std::string error;
    if (!model->load_cartridge(democart::make_demo_rom(layout), cart.save, "", &error))
        return nullptr;
    return model;
}

std::shared_ptr<sim::ReaderModel> attach(const Cartridge &cart, sim::ReaderOptions options,
                                         const std::string &label)
{
    auto model = make_reader(cart, options);
    // The reader is attached only when the model was built. On failure the drive table is left as
    // it was and null is returned, which is why the tests assert on the result.
    if (model)
        sim::attach_reader('E', model, label);
    return model;
}

// This replaces the whole drive table, so any reader attached earlier is gone.
void attach_no_reader() { platform::set_test_drives({system_drive()}); }

void attach_without_commands(std::shared_ptr<sim::ReaderModel> model)
{
    platform::set_test_drives(
        {system_drive(), reader_drive(std::make_shared<NoCommandVolume>(sim::make_inprocess_volume(std::move(model))))});
}

std::shared_ptr<sim::ReaderModel> attach_aligned_reads_only(const Cartridge &cart)
{
    auto model = make_reader(cart);
    // The table is installed directly rather than through sim::attach_reader, so the label is
    // always N64READER. The caller keeps the model to inspect afterwards.
    if (model)
        platform::set_test_drives(
            {system_drive(), reader_drive(std::make_shared<AlignedReadsVolume>(sim::make_inprocess_volume(model)))});
    return model;
}

}  // namespace uitest
