// What ravflash prints for an update, built from the firmware images that the
// simulated reader and the updater both come from.
#ifndef TESTS_UPDATER_EXPECTED_OUTPUT_H
#define TESTS_UPDATER_EXPECTED_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace updater_test {

// The colours as the output carries them: left out on a pipe or a file, on
// a terminal each coloured text wrapped in its colour and the reset.
struct Paint {
    bool terminal = false;
    std::string green(const std::string &text) const;
    std::string red(const std::string &text) const;
};

// Four hex digits, upper or lower case as the line prints them.
std::string hex4(uint16_t value, bool upper);
uint16_t image_block_checksum(const std::vector<uint8_t> &image, int block);
uint16_t erased_block_checksum();

// From "Start update firmware." to "Update firmware success." for a reader
// whose application area holds `before` and whose blocks all need writing.
std::string full_update_text(const std::vector<uint8_t> &before, const std::string &serial,
                             const Paint &paint = Paint());

}  // namespace updater_test

#endif
