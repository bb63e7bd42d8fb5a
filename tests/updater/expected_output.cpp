/*
 * Builds the text the updater is expected to print for a full update, using fwimage's block
 * checksum so the expected checksums come from the same images as the reader's contents. Paint
 * adds the colour sequences only when terminal is set. hex4 prints four hex digits: upper case in
 * the erase lines and lower case in the update lines.
 */
#include "expected_output.h"

#include "media/firmware_image.h"

#include <cstdio>

namespace updater_test {

std::string Paint::green(const std::string &text) const
{
    return terminal ? "\x1b[0;92m" + text + "\x1b[0m" : text;
}

std::string Paint::red(const std::string &text) const
{
    return terminal ? "\x1b[0;91m" + text + "\x1b[0m" : text;
}

std::string hex4(uint16_t value, bool upper)
{
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%.4X" : "%.4x", value);
    return text;
}

uint16_t image_block_checksum(const std::vector<uint8_t> &image, int block)
{
    // Block n is the 1 KiB starting at n * 1024.
    return fwimage::block_checksum(image.data() + block * 1024);
}

uint16_t erased_block_checksum()
{
    const std::vector<uint8_t> erased(1024, 0xFF);
    return fwimage::block_checksum(erased.data());
}

std::string full_update_text(const std::vector<uint8_t> &before, const std::string &serial,
                             const Paint &paint)
{
    std::string text = paint.green("Start update firmware.\n") + "SN:" + serial + "\n";
    text += "Erase block 0 (" + hex4(image_block_checksum(before, 0), true) + ").\n";
    text += "Erase block 0 finished " + hex4(erased_block_checksum(), true) + "\n";
    // Thirty blocks are listed from 29 down to 0, each update line ending in a carriage return
    // before its green ": success".
    for (int b = 29; b >= 0; --b) {
        // Block 0 was erased before the loop.
        uint16_t c = b == 0 ? erased_block_checksum() : image_block_checksum(before, b);
        text += "Update block " + std::to_string(b) + " (" + hex4(c, false) + ")\r" + paint.green(": success");
    }
    return text + paint.green("\nUpdate firmware success.\n");
}

}  // namespace updater_test
