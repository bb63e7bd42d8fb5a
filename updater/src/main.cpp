// ravflash: updates the reader's firmware, then waits for a key.
#include "updater/update_sequence.h"

#include <cstdio>

int main()
{
    ravflash::update_firmware();
    std::printf("press any key to exit.\n");
    std::fflush(stdout);
    std::getchar();
    return 0;
}
