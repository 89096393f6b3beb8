// Linked into QZSTACK.EXE only: at the end of the run, how deep the stack
// went, from the pattern the startup left in the stack reserve.
#include "system/dos/startup_data.h"
#include "system/services.h"

extern "C" void dos_stack_report() {
  // The stack starts 4 bytes under the end of the reserve.
  uint16_t top = (uint16_t)(dos_heap_end + (uintptr_t)dos_stack_reserve - 4);
  uint16_t deepest = dos_heap_end;
  while (deepest < top && *(const uint8_t*)(uintptr_t)deepest == DOS_STACK_PAINT)
    ++deepest;
  char text[] = "stack used: 00000 of 00000\r\n";
  uint16_t values[2] = {(uint16_t)(top - deepest), (uint16_t)(top - dos_heap_end)};
  for (int32_t v = 0; v < 2; ++v)
    for (int32_t i = 16 + 9 * v; values[v] != 0; --i, values[v] /= 10)
      text[i] = (char)('0' + values[v] % 10);
  sys_write(DOS_STDOUT, text, sizeof text - 1);
}
