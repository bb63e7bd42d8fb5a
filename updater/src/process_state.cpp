/*
 * Returns the updater's shared globals to their zeroed or default state, from the chosen drive and
 * its label to the family functions and the 6502 image.
 */
#include "updater/process_state.h"

#include "updater/device_io.h"
#include "updater/disasm6502.h"
#include "updater/families.h"

#include <cstring>

namespace ravflash {

void reset_updater_state()
{
    driveLetter = 0;
    std::memset(identityBuffer, 0, sizeof identityBuffer);
    std::memset(volumeName, 0, sizeof volumeName);
    FamilyOps = FamilyOperations();
    std::memset(memoryImage6502, 0, sizeof memoryImage6502);
    dumpLineCount = 0;
}

}  // namespace ravflash
