// ravflash: updates the reader's firmware, then waits for a key. Exits with 1
// when another program was using the reader, else 0.
#include "updater/console_out.h"
#include "updater/update_sequence.h"

#include <cstdio>

int main()
{
    ravflash::show_printf_output_at_once();
    // Only a reader that another program is using ends with a failure status.
    const bool tried = ravflash::update_firmware();
    std::printf("press any key to exit.\n");
    std::fflush(stdout);
    std::getchar();
    return tried ? 0 : 1;
}
