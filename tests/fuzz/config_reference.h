// How CONFIG.SYS data is read for the driver's device line, written out
// plainly over std::string, to compare the product's scan against.
#ifndef QZ_TESTS_FUZZ_CONFIG_REFERENCE_H
#define QZ_TESTS_FUZZ_CONFIG_REFERENCE_H

#include <stddef.h>

#include <string>

#include "fuzz_support.h"

namespace reference {

const std::string NAME = "QZDEVICE.SYS";

// The kernels whose readings differ.
enum Kernel { MSDOS, FREEDOS, EDRDOS };

// A line ends at a CR or an LF. The name stands on a device line when, from
// the start of its line up to the name, there are only spaces and tabs and
// then the six letters DEVICE in any case. FreeDOS: the blanks may hold one
// "!", "?" or run of digits ending in "?". Enhanced DR-DOS: they may hold
// one "?", which blanks and a quoted text may follow, and the keyword may
// also be HIDEVICE. The name at the data's very first byte has no keyword
// before it.
inline bool is_device_line(const std::string& data, size_t match, Kernel kernel) {
  size_t end = match == 0 ? std::string::npos : data.find_last_of("\r\n", match - 1);
  size_t start = end == std::string::npos ? 0 : end + 1;
  std::string before = data.substr(start, match - start);
  size_t first = before.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  if (kernel == FREEDOS) {
    size_t digits = before.find_first_not_of("0123456789", first);
    if (digits != std::string::npos && before[digits] == '?')
      first = digits + 1;
    else if (before[first] == '!')
      first++;
  } else if (kernel == EDRDOS && before[first] == '?') {
    first = before.find_first_not_of(" \t", first + 1);
    if (first != std::string::npos && before[first] == '"') {
      first = before.find('"', first + 1);
      if (first == std::string::npos) return false;
      first++;
    }
  }
  if (first == std::string::npos) return false;
  first = before.find_first_not_of(" \t", first);
  if (first == std::string::npos) return false;
  std::string keyword = upper_case(before.substr(first));
  return keyword.compare(0, 6, "DEVICE") == 0 ||
         (kernel == EDRDOS && keyword.compare(0, 8, "HIDEVICE") == 0);
}

// The first "/B" (any case) behind the name, within its line: true with its
// place; else false with the place just behind the name.
inline bool find_b_switch(const std::string& data, size_t match, size_t* position) {
  size_t behind = match + NAME.size();
  size_t line_end = data.find_first_of("\r\n", behind);
  if (line_end == std::string::npos) line_end = data.size();
  size_t at = upper_case(data.substr(behind, line_end - behind)).find("/B");
  *position = at == std::string::npos ? behind : behind + at;
  return at != std::string::npos;
}

// The first place where the name stands on a device line.
inline bool find_device_line(const std::string& data, Kernel kernel, size_t* match) {
  std::string folded = upper_case(data);
  for (size_t at = folded.find(NAME); at != std::string::npos;
       at = folded.find(NAME, at + 1)) {
    if (is_device_line(data, at, kernel)) {
      *match = at;
      return true;
    }
  }
  return false;
}

}  // namespace reference

#endif
