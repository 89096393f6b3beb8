// is_device_line and find_b_switch over arbitrary CONFIG.SYS data, at every
// place where the driver's name stands (the only places the update asks
// about), against the plain reading of the rules in config_reference.h.
//
// Input: one byte of settings (bit 0: the data ends at the 16-bit limit of
// the work buffer, behind a run of line feeds), then the data.
#include <string.h>

#include <string>
#include <vector>

#include "config/update_config.h"
#include "config_reference.h"
#include "fuzz_support.h"

namespace {

enum : size_t { BUFFER_LIMIT = 0xFFFF };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  bool at_limit = (input.byte() & 1) != 0;
  std::string lines = input.rest();
  if (lines.size() > BUFFER_LIMIT) return 0;
  size_t padding = at_limit ? BUFFER_LIMIT - lines.size() : 0;
  std::string text = std::string(padding, '\n') + lines;

  // Exactly the data, on the heap: a look past its end is caught.
  std::vector<char> buffer(text.begin(), text.end());
  const char* bytes = buffer.data();
  uint16_t count = (uint16_t)text.size();

  // The line feeds in front hold no name.
  std::string folded = upper_case(lines);
  for (size_t found = folded.find(reference::NAME); found != std::string::npos;
       found = folded.find(reference::NAME, found + 1)) {
    size_t at = padding + found;
    FUZZ_CHECK(is_device_line(bytes, (uint16_t)at, kernel_rules_for(0xFF)) ==
               reference::is_device_line(text, at, reference::MSDOS));
    FUZZ_CHECK(is_device_line(bytes, (uint16_t)at, kernel_rules_for(DOS_OEM_FREEDOS)) ==
               reference::is_device_line(text, at, reference::FREEDOS));
    FUZZ_CHECK(is_device_line(bytes, (uint16_t)at, kernel_rules_for(DOS_OEM_EDRDOS)) ==
               reference::is_device_line(text, at, reference::EDRDOS));
    uint16_t position = 0xFFFF;
    size_t expected_position = 0;
    bool expected = reference::find_b_switch(text, at, &expected_position);
    FUZZ_CHECK(find_b_switch(bytes, (uint16_t)at, count, &position) == expected);
    FUZZ_CHECK(position == expected_position);
  }
  return 0;
}
