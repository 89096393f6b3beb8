// The table of kernels whose boot reads the start-up file otherwise than
// MS-DOS does.
#include "config/kernel_rules.h"

#include "system/runtime.h"

namespace {

// The FreeDOS kernel (build 2040) reports EXIT, CHAIN=, GOTO, GOSUB, SWITCH,
// ONERROR and HIDEVICE lines as errors and goes on with the next line.
// Enhanced DR-DOS 20250427 reads DCONFIG.SYS in place of CONFIG.SYS and
// calls !DEVICE=, 1?DEVICE= and 12?DEVICE= invalid commands; 4452h answers
// CF=0 AX=1072 there and CF=1 AX=0001 on FreeDOS and in DOSBox, so the OEM
// number alone tells the kernels apart.
const KernelRules KERNELS[] = {
    {DOS_OEM_FREEDOS, "FDCONFIG.SYS", PREFIX_FREEDOS_MENU, false, false,
     DRIVER_PATH_FIELD_MAX},
    {DOS_OEM_EDRDOS, "DCONFIG.SYS", PREFIX_EDR_ASK, true, true, EDR_DRIVER_PATH_MAX},
};

const KernelRules MSDOS = {0xFF,  nullptr, PREFIX_NONE,
                           false, false,   DRIVER_PATH_FIELD_MAX};

}  // namespace

const KernelRules* kernel_rules_for(uint8_t oem) {
  for (const KernelRules& kernel : KERNELS)
    if (kernel.oem == oem) return &kernel;
  return &MSDOS;
}

const KernelRules* kernel_rules() { return kernel_rules_for(rt_dos_oem()); }
