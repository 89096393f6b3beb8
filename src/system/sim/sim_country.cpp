// The simulated country's case table: how bytes of 80h and more fold in
// names, set by the tests.
#include "system/sim/sim_machine.h"

namespace sim {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

char fold_char(char c) {
  if (c >= 'a' && c <= 'z') return upper_ascii(c);
  const std::map<uint8_t, uint8_t>& table = machine().high_fold;
  auto found = table.find((uint8_t)c);
  return found == table.end() ? c : (char)found->second;
}

}  // namespace sim

void sim_set_fold(uint8_t from, uint8_t to) {
  if (from >= 0x80) sim::machine().high_fold[from] = to;
}
