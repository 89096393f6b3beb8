// Bytes stored in binary mode, read in text mode through small and odd read
// sizes, and written back in text mode: CR LF pairs and lone CRs come back as
// they were, a lone LF comes back as CR LF, and the data ends at the first
// Ctrl-Z.
//
// Input: one byte of settings (bits 0-2: how many read sizes follow, less
// one; bits 3-5: how many write sizes follow, none meaning one write of
// everything), the read sizes, the write sizes, then the file's bytes. A
// size byte below 80h gives 1 to 7, one from 80h up gives 1 to 128.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reset_machine.h"
#include "system/files.h"
#include "system/services.h"
#include "system/sim/sim_control.h"

namespace {

const char* const STORED = "C:\\STORED.TXT";
const char* const COPY = "C:\\COPY.TXT";

uint16_t size_of(uint8_t b) { return (uint16_t)(b < 0x80 ? 1 + b % 7 : 1 + (b & 0x7F)); }

std::vector<uint16_t> sizes(FuzzInput* input, int count) {
  std::vector<uint16_t> list;
  for (int i = 0; i < count; ++i) list.push_back(size_of(input->byte()));
  return list;
}

// Reads in turn through the sizes until a read gives nothing; each read
// delivers at most what it asked for and never fails.
std::string read_through(int32_t handle, const std::vector<uint16_t>& sizes,
                         size_t most) {
  std::string text;
  std::vector<char> buffer(128);
  for (size_t turn = 0;; ++turn) {
    // Every read but the last delivers at least one byte.
    FUZZ_CHECK(turn <= most);
    uint16_t asked = sizes[turn % sizes.size()];
    int32_t got = file_read(handle, buffer.data(), asked);
    FUZZ_CHECK(got >= 0 && got <= asked);
    if (got == 0) return text;
    text.append(buffer.data(), (size_t)got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  uint8_t settings = input.byte();
  std::vector<uint16_t> read_sizes = sizes(&input, 1 + (settings & 7));
  std::vector<uint16_t> write_sizes = sizes(&input, (settings >> 3) & 7);
  std::string bytes = input.rest();
  if (bytes.size() > 0x7FFF) return 0;

  reset_machine();
  sim_add_drive('C', 1000000);

  int32_t handle = file_open(STORED, FILE_MODE_BINARY | FILE_MODE_CREATE_OR_EMPTY);
  FUZZ_CHECK(handle >= 0);
  FUZZ_CHECK(bytes.empty() || file_write(handle, bytes.data(), (uint16_t)bytes.size()) ==
                                  (int32_t)bytes.size());
  FUZZ_CHECK(file_close(handle) == 0);
  FUZZ_CHECK(sim_read_file(STORED) == bytes);

  // Opening for reading and writing in text mode cuts a final Ctrl-Z only.
  handle = file_open(STORED, FILE_MODE_TEXT);
  FUZZ_CHECK(handle >= 0);
  bool final_cut = !bytes.empty() && bytes.back() == FUZZ_CTRL_Z;
  std::string on_disk = final_cut ? bytes.substr(0, bytes.size() - 1) : bytes;
  FUZZ_CHECK(sim_read_file(STORED) == on_disk);

  std::string expected = text_read_of(bytes);
  std::string text = read_through(handle, read_sizes, expected.size());
  FUZZ_CHECK(text == expected);
  // The end mark stays until a seek: nothing more, however often asked.
  bool ctrl_z_left = on_disk.find(FUZZ_CTRL_Z) != std::string::npos;
  FUZZ_CHECK(file_end_mark(handle) == ctrl_z_left);
  char spare[8];
  FUZZ_CHECK(file_read(handle, spare, sizeof spare) == 0);
  FUZZ_CHECK(file_seek(handle, 0, DOS_SEEK_SET) == 0);
  FUZZ_CHECK(!file_end_mark(handle));
  FUZZ_CHECK(read_through(handle, {128}, expected.size()) == expected);
  FUZZ_CHECK(file_close(handle) == 0);

  handle = file_open(COPY, FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY);
  FUZZ_CHECK(handle >= 0);
  for (size_t done = 0, turn = 0; done < text.size(); ++turn) {
    size_t piece =
        write_sizes.empty() ? text.size() : write_sizes[turn % write_sizes.size()];
    if (piece > text.size() - done) piece = text.size() - done;
    FUZZ_CHECK(file_write(handle, text.data() + done, (uint16_t)piece) == (int32_t)piece);
    done += piece;
  }
  FUZZ_CHECK(file_close(handle) == 0);
  // The original up to its first Ctrl-Z, with CR LF pairs and lone CRs as
  // they were and a CR put before each lone LF.
  std::string before_ctrl_z = bytes.substr(0, bytes.find(FUZZ_CTRL_Z));
  std::string mended;
  for (size_t i = 0; i < before_ctrl_z.size(); ++i) {
    if (before_ctrl_z[i] == FUZZ_LF && (i == 0 || before_ctrl_z[i - 1] != FUZZ_CR))
      mended.push_back(FUZZ_CR);
    mended.push_back(before_ctrl_z[i]);
  }
  FUZZ_CHECK(sim_read_file(COPY) == mended);
  FUZZ_CHECK(sim_open_files() == 0);
  return 0;
}
