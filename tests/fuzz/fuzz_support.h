// Shared by the fuzz targets: the libFuzzer entry point, a check that stops
// the run, a reader that takes parameters from the front of an input, and
// what MS-DOS's text mode makes of bytes on disk.
#ifndef QZ_TESTS_FUZZ_FUZZ_SUPPORT_H
#define QZ_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Not assert(): the fuzz build defines NDEBUG, and libFuzzer keeps the input
// of any run that aborts.
#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                      \
    }                                                                               \
  } while (0)

// Parameters from the front of the input; bytes past its end read as 0, so
// that every input, however short, is a valid case.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The bytes up to the next NUL (which is consumed) or the end.
  std::string until_nul() {
    std::string text;
    while (at_ < size_ && data_[at_] != 0) text.push_back((char)data_[at_++]);
    if (at_ < size_) ++at_;
    return text;
  }
  std::string rest() {
    std::string text((const char*)data_ + at_, size_ - at_);
    at_ = size_;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Only a-z become A-Z, as MS-DOS folds letters.
inline std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return text;
}

enum : char { FUZZ_CR = '\r', FUZZ_LF = '\n', FUZZ_CTRL_Z = '\x1a' };

// The data a text-mode read delivers from a file holding `bytes`: what
// stands before the first Ctrl-Z, with every CR that directly precedes an LF
// dropped.
inline std::string text_read_of(const std::string& bytes) {
  std::string before = bytes.substr(0, bytes.find(FUZZ_CTRL_Z));
  std::string text;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == FUZZ_CR && i + 1 < before.size() && before[i + 1] == FUZZ_LF)
      continue;
    text.push_back(before[i]);
  }
  return text;
}

#endif
