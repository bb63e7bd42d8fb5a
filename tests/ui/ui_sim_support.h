// The simulated reader behind drive E for the window's tests: a synthetic
// cartridge whose header carries a given row's checksum words, and the drive
// tables for "no reader" and "a reader that takes no command".
#ifndef TESTS_UI_UI_SIM_SUPPORT_H
#define TESTS_UI_UI_SIM_SUPPORT_H

#include "media/cart_image.h"
#include "platform/test_seam.h"
#include "sim/inprocess_volume.h"
#include "sim/reader_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

struct Cartridge {
    uint32_t crc1 = 0x52415631;  // the demo words no table row has
    uint32_t crc2 = 0x44454D4F;
    size_t romSize = 64 * 1024;
    sim::SaveType save = sim::SaveType::None;
    std::string code = "NXXE";   // a game code no table row has
};

// A model with the cartridge inserted (save memory kept in memory only).
std::shared_ptr<sim::ReaderModel> make_reader(const Cartridge &cart, sim::ReaderOptions options = {});

// Drive C and the reader as drive E, labelled `label`.
std::shared_ptr<sim::ReaderModel> attach(const Cartridge &cart, sim::ReaderOptions options = {},
                                         const std::string &label = "N64READER");

// Drive C only.
void attach_no_reader();

// The reader as drive E, but every open of its command file fails.
void attach_without_commands(std::shared_ptr<sim::ReaderModel> model);

// The reader as drive E, taking reads as an unbuffered Windows file does: a
// read into memory that does not start on a device::TRANSFER_ALIGNMENT
// boundary delivers nothing.
std::shared_ptr<sim::ReaderModel> attach_aligned_reads_only(const Cartridge &cart);

}  // namespace uitest

#endif
