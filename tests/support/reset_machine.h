// The one reset between runs of the program in a test process: a fresh
// simulated machine, and the program's own state as a fresh process has it
// (nothing held back for standard output, no handle states), which MS-DOS
// gives each run and a test process does not.
#ifndef QZ_TESTS_SUPPORT_RESET_MACHINE_H
#define QZ_TESTS_SUPPORT_RESET_MACHINE_H

#include "system/layer_reset.h"
#include "system/sim/sim_control.h"

inline void reset_machine() {
  sim_reset();
  con_reset();
  file_reset();
}

// The machine booted again on what its drives hold (after a power cut), and
// the program's state as a fresh process has it: for the same command to
// run again.
inline void restart_machine() {
  sim_restart();
  con_reset();
  file_reset();
}

#endif
