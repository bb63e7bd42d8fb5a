// ravflash keeps its state in process-wide variables, as one run of the
// program needs it. Tests that run several sequences in one process start each
// from the state of a fresh program.
#ifndef UPDATER_PROCESS_STATE_H
#define UPDATER_PROCESS_STATE_H

namespace ravflash {

// Zeroes driveLetter, identityBuffer, volumeName, FamilyOps, memoryImage6502
// and dumpLineCount.
void reset_updater_state();

}  // namespace ravflash

#endif
