// ravfwgen LABEL OUT.cpp: writes the firmware image for LABEL and its 30 block
// checksums as C++ source, for programs that carry the image in their binary.
#include "media/firmware_image.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ravfwgen LABEL OUT.cpp\n");
        return 2;
    }
    const std::string label = argv[1];
    const std::vector<uint8_t> image = fwimage::make_image(label);

    std::ostringstream out;
    out << "// Made by ravfwgen for the firmware label \"" << label << "\". Do not edit.\n";
    // A const array at namespace scope would otherwise be local to this file;
    // the declarations give both arrays external linkage.
    out << "extern unsigned char firmwareImage[" << fwimage::IMAGE_SIZE << "];\n";
    out << "extern const unsigned short blockChecksums[" << fwimage::BLOCK_COUNT << "];\n\n";
    out << "unsigned char firmwareImage[" << fwimage::IMAGE_SIZE << "] = {";
    char hex[8];
    for (size_t i = 0; i < image.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02X", image[i]);
        out << (i % 16 == 0 ? "\n    " : " ") << hex << ",";
    }
    out << "\n};\n\nconst unsigned short blockChecksums[" << fwimage::BLOCK_COUNT << "] = {";
    for (size_t b = 0; b < fwimage::BLOCK_COUNT; ++b) {
        std::snprintf(hex, sizeof hex, "0x%04X", fwimage::block_checksum(&image[b * fwimage::BLOCK_SIZE]));
        out << (b % 8 == 0 ? "\n    " : " ") << hex << ",";
    }
    out << "\n};\n";

    // Write beside the target and rename, so a build never sees half a file.
    const std::string path = argv[2];
    const std::string temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << out.str();
        file.flush();
        if (!file) {
            std::fprintf(stderr, "ravfwgen: cannot write %s\n", temp.c_str());
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "ravfwgen: cannot create %s\n", path.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
