// The table of kernels whose boot reads the start-up file otherwise than
// MS-DOS does.
#include "common/kernel_rules.h"

#include "system/runtime.h"

namespace {

// The FreeDOS kernel (build 2040) reports EXIT, CHAIN=, GOTO, GOSUB, SWITCH,
// ONERROR and HIDEVICE lines as errors and goes on with the next line.
// Enhanced DR-DOS 20250427 reads DCONFIG.SYS in place of CONFIG.SYS and
// calls !DEVICE=, 1?DEVICE= and 12?DEVICE= invalid commands; 4452h answers
// CF=0 AX=1072 there and CF=1 AX=0001 on FreeDOS and in DOSBox, so the OEM
// number alone tells the kernels apart.
// FreeDOS 2043 (BL 2Bh) reads CHAIN= (see chain_returns); 2040 (BL 28h) does
// not. 2041 and 2042 were not measured: every build above 2040 is taken
// to chain, as a run that refuses a line is a cheaper mistake than one that
// registers the driver twice. The first entry that fits the build is taken.
const KernelRules KERNELS[] = {
    {DOS_OEM_FREEDOS, "FDCONFIG.SYS", PREFIX_FREEDOS_MENU, false, false,
     DRIVER_PATH_FIELD_MAX, 0x29, true},
    {DOS_OEM_FREEDOS, "FDCONFIG.SYS", PREFIX_FREEDOS_MENU, false, false,
     DRIVER_PATH_FIELD_MAX, 0, false},
    {DOS_OEM_EDRDOS, "DCONFIG.SYS", PREFIX_EDR_ASK, true, true, EDR_DRIVER_PATH_MAX, 0,
     false},
};

const KernelRules MSDOS = {
    0xFF, nullptr, PREFIX_NONE, false, false, DRIVER_PATH_FIELD_MAX, 0, false};

}  // namespace

const KernelRules* kernel_rules_for(uint8_t oem, uint8_t build) {
  for (const KernelRules& kernel : KERNELS)
    if (kernel.oem == oem && build >= kernel.min_build) return &kernel;
  return &MSDOS;
}

// The build is asked only where a kernel's rules depend on it.
const KernelRules* kernel_rules() {
  uint8_t oem = rt_dos_oem();
  return kernel_rules_for(oem, oem == DOS_OEM_FREEDOS ? rt_dos_build() : 0);
}
