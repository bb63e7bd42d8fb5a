// ravflash: updates the reader's firmware, then waits for a key.
#include "updater/console_out.h"
#include "updater/update_sequence.h"

#include <cstdio>

int main()
{
    ravflash::show_printf_output_at_once();
    ravflash::update_firmware();
    std::printf("press any key to exit.\n");
    std::fflush(stdout);
    std::getchar();
    return 0;
}
