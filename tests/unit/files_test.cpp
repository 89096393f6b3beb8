// The file layer: binary and text mode, create-or-empty, the Ctrl-Z cut.
#include "system/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reset_machine.h"
#include "system/memory.h"
#include "system/sim/sim_control.h"

namespace {

const char* const PATH = "C:\\CONFIG.SYS";

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_machine();
    sim_add_drive('C', 1000000);
  }
  void TearDown() override { EXPECT_EQ(sim_open_files(), 0); }
};

// Each delivery of reads of `chunk` bytes until one gives 0 or -1.
std::vector<std::string> read_chunks(int32_t handle, uint16_t chunk) {
  std::vector<std::string> deliveries;
  std::vector<char> buffer(chunk);
  for (int i = 0; i < 10000; ++i) {
    int32_t got = file_read(handle, buffer.data(), chunk);
    if (got <= 0) break;
    deliveries.emplace_back(buffer.data(), got);
  }
  return deliveries;
}

std::string read_all(int32_t handle) {
  std::string all;
  for (const std::string& part : read_chunks(handle, 512)) all += part;
  return all;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int32_t write_string(int32_t handle, const std::string& bytes) {
  return file_write(handle, bytes.data(), (uint16_t)bytes.size());
}

TEST_F(Files, TextReadDropsCrBeforeLfAndEndsAtCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t chunk;
    std::vector<std::string> deliveries;
  };
  const Case cases[] = {
      {"pairs", "A\r\nB\r\n", 100, {"A\nB\n"}},
      {"lone CR and lone LF stay", "A\rB\nC", 100, {"A\rB\nC"}},
      {"CR CR LF", "A\r\r\nB", 100, {"A\r\nB"}},
      {"pair split by the read", "AB\r\nC", 3, {"AB", "\nC"}},
      {"byte by byte", "A\r\nB", 1, {"A", "\n", "B"}},
      {"a read of only a dropped CR reads on", "\r\n\r\n", 1, {"\n", "\n"}},
      {"CR at the read's end, no LF behind", "A\rB", 2, {"A\r", "B"}},
      {"CR as the file's last byte", "A\r", 2, {"A\r"}},
      {"Ctrl-Z mid-file",
       std::string("AB\x1A"
                   "CD\r\n"),
       100,
       {"AB"}},
      {"Ctrl-Z right at the start",
       std::string("\x1A"
                   "AB"),
       100,
       {}},
      {"CR before Ctrl-Z stays", std::string("A\r\x1A\n"), 100, {"A\r"}},
      {"CR at the read's end, Ctrl-Z behind", std::string("A\r\x1A\n"), 2, {"A\r"}},
      {"Ctrl-Z found by a later read",
       std::string("ABC\x1A"
                   "D"),
       2,
       {"AB", "C"}},
  };
  for (const Case& c : cases) {
    sim_write_file(PATH, c.bytes);
    int32_t handle = file_open(PATH, FILE_MODE_TEXT);
    ASSERT_GE(handle, 0) << c.what;
    EXPECT_EQ(read_chunks(handle, c.chunk), c.deliveries) << c.what;
    char more[8];
    EXPECT_EQ(file_read(handle, more, sizeof more), 0) << c.what;
    file_close(handle);
  }
}

TEST_F(Files, BinaryPassesEveryByte) {
  const std::string bytes("A\r\n\x1A\rB\n\x1A", 8);
  sim_write_file(PATH, bytes);
  int32_t handle = file_open(PATH, FILE_MODE_BINARY);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(read_all(handle), bytes);
  EXPECT_EQ(write_string(handle, "\n\x1A"), 2);
  file_close(handle);
  EXPECT_EQ(sim_read_file(PATH), bytes + "\n\x1A");
}

TEST_F(Files, TextOpenCutsOnlyAFinalCtrlZ) {
  struct Case {
    std::string before;
    std::string after;
    std::string read;
  };
  const Case cases[] = {
      {"AB\r\n\x1A", "AB\r\n", "AB\n"},
      {"\x1A", "", ""},
      {"AB\x1A\x1A", "AB\x1A", "AB"},
      {"A\x1A"
       "B",
       "A\x1A"
       "B",
       "A"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    sim_write_file(PATH, c.before);
    int32_t handle = file_open(PATH, FILE_MODE_TEXT);
    ASSERT_GE(handle, 0);
    // On disk at once, before anything is read or written.
    EXPECT_EQ(sim_read_file(PATH), c.after);
    // And the position is back at the start.
    EXPECT_EQ(read_all(handle), c.read);
    file_close(handle);
  }

  sim_write_file(PATH, "AB\x1A");
  int32_t binary = file_open(PATH, FILE_MODE_BINARY);
  ASSERT_GE(binary, 0);
  file_close(binary);
  EXPECT_EQ(sim_read_file(PATH), "AB\x1A");
}

// The cut reaches the last byte with one seek and goes back to the start
// with another. A failure of any of its calls fails the open with that
// call's error, and no handle stays open.
TEST_F(Files, TextOpenCutTakesOneSeekToTheLastByteAndFailsWithItsCalls) {
  sim_write_file(PATH, "AB\r\n");
  int32_t handle = file_open(PATH, FILE_MODE_TEXT);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(sim_count(SIM_SEEK), 2);
  EXPECT_EQ(sim_count(SIM_READ), 1);
  file_close(handle);

  const struct {
    const char* what;
    SimCall kind;
    int nth;
    uint16_t error;
  } cases[] = {
      {"seek to the last byte", SIM_SEEK, 1, DOSERR_INVALID_HANDLE},
      {"read of the last byte", SIM_READ, 1, DOSERR_ACCESS_DENIED},
      {"seek back to the Ctrl-Z", SIM_SEEK, 2, DOSERR_INVALID_HANDLE},
      {"zero-byte write", SIM_WRITE, 1, DOSERR_WRITE_PROTECT},
      {"seek to the start", SIM_SEEK, 3, DOSERR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    reset_machine();
    sim_add_drive('C', 1000000);
    sim_write_file(PATH, "AB\x1A");
    sim_fail_call(c.kind, c.nth, c.error);
    EXPECT_EQ(file_open(PATH, FILE_MODE_TEXT), -1) << c.what;
    EXPECT_EQ(file_last_error(), c.error) << c.what;
    EXPECT_EQ(sim_open_files(), 0) << c.what;
  }
}

TEST_F(Files, SeekClearsTheEndMark) {
  sim_write_file(PATH,
                 "AB\x1A"
                 "CD");
  int32_t handle = file_open(PATH, FILE_MODE_TEXT);
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(file_end_mark(handle));
  EXPECT_EQ(read_chunks(handle, 100), std::vector<std::string>{"AB"});
  EXPECT_TRUE(file_end_mark(handle));
  EXPECT_EQ(file_seek(handle, 0, DOS_SEEK_SET), 0);
  EXPECT_FALSE(file_end_mark(handle));
  EXPECT_EQ(read_chunks(handle, 100), std::vector<std::string>{"AB"});
  EXPECT_EQ(file_seek(handle, 3, DOS_SEEK_SET), 3);
  EXPECT_EQ(read_chunks(handle, 100), std::vector<std::string>{"CD"});
  file_close(handle);
}

TEST_F(Files, ZeroByteWriteReturnsZeroAndTruncates) {
  for (uint8_t mode : {FILE_MODE_BINARY, FILE_MODE_TEXT}) {
    sim_write_file(PATH, "ABCDEF");
    int32_t handle = file_open(PATH, mode);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(file_seek(handle, 2, DOS_SEEK_SET), 2);
    EXPECT_EQ(file_write(handle, "", 0), 0) << (int)mode;
    file_close(handle);
    EXPECT_EQ(sim_read_file(PATH), "AB") << (int)mode;
  }
}

TEST_F(Files, ReadOnlyFileIsRefusedInEveryMode) {
  const uint8_t modes[] = {FILE_MODE_BINARY, FILE_MODE_TEXT,
                           FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY,
                           FILE_MODE_BINARY | FILE_MODE_CREATE_OR_EMPTY};
  for (uint8_t mode : modes) {
    sim_write_file(PATH, "DEVICE=X\x1A", DOS_ATTR_READ_ONLY);
    EXPECT_EQ(file_open(PATH, mode), -1) << (int)mode;
    EXPECT_EQ(file_last_error(), DOSERR_ACCESS_DENIED) << (int)mode;
    EXPECT_EQ(sim_read_file(PATH), "DEVICE=X\x1A") << (int)mode;
  }
  EXPECT_EQ(sim_count(SIM_CREATE), 0);
}

// Where each byte the text reads deliver stands in the file, found through
// pieces of any size: a CR LF pair is one byte, at its CR, also when a piece
// ends between the two; a lone CR or LF is a byte of its own.
TEST_F(Files, TextOffsetOfEveryDeliveredByte) {
  const std::string file = "AB\r\nC\r\r\nD\nE";
  const int32_t expected[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, -1};
  sim_write_file(PATH, file);
  int32_t handle = file_open(PATH, FILE_MODE_TEXT);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(read_all(handle), "AB\nC\r\nD\nE");
  for (uint16_t piece : {1, 2, 3, 4, 64}) {
    std::vector<uint8_t> scratch(piece);
    for (uint16_t at = 0; at < 10; ++at) {
      EXPECT_EQ(file_text_offset(handle, at, scratch.data(), piece), expected[at])
          << "byte " << at << ", pieces of " << piece;
    }
  }
  // Left there: what a text read gives next is that byte on.
  char rest[8] = {};
  ASSERT_EQ(file_text_offset(handle, 5, (uint8_t*)rest, 1), 6);
  EXPECT_EQ(file_read(handle, rest, sizeof rest), 4);
  EXPECT_EQ(std::string(rest, 4), "\nD\nE");
  file_close(handle);
}

TEST_F(Files, CreateOrEmptyEmptiesAnExistingFileInPlace) {
  const uint8_t hidden = DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE;
  sim_write_file(PATH, "old contents\r\n", hidden);
  int32_t handle = file_open(PATH, FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(sim_read_file(PATH), "");
  EXPECT_EQ(sim_attributes(PATH), hidden);
  EXPECT_EQ(write_string(handle, "new\n"), 4);
  file_close(handle);
  EXPECT_EQ(sim_read_file(PATH), "new\r\n");
  EXPECT_EQ(sim_attributes(PATH), hidden);
  EXPECT_EQ(sim_count(SIM_CREATE), 0);
}

std::vector<SimCall> call_kinds() {
  std::vector<SimCall> kinds;
  for (const SimLogEntry& e : sim_log()) kinds.push_back(e.kind);
  return kinds;
}

// A new file takes the open and the create; an existing one the open, the
// zero-byte write and one seek that finds it empty. Only a file the write
// left whole (a drive that ignores it) is deleted and created anew.
TEST_F(Files, CreateOrEmptyTakesFurtherCallsOnlyForAFileLeftWhole) {
  const std::vector<SimCall> created = {SIM_OPEN, SIM_CREATE};
  const std::vector<SimCall> emptied = {SIM_OPEN, SIM_WRITE, SIM_SEEK};
  const std::vector<SimCall> remade = {SIM_OPEN,           SIM_WRITE, SIM_SEEK,
                                       SIM_GET_ATTRIBUTES, SIM_CLOSE, SIM_DELETE,
                                       SIM_CREATE};
  const struct {
    const char* what;
    const char* old_bytes;  // null: no file
    bool ignored;
    std::vector<SimCall> calls;
  } cases[] = {
      {"new file", nullptr, false, created},
      {"new file, drive ignores a zero-byte write", nullptr, true, created},
      {"existing file", "old", false, emptied},
      {"existing empty file, drive ignores", "", true, emptied},
      {"existing file, drive ignores", "old", true, remade},
  };
  for (const auto& c : cases) {
    reset_machine();
    sim_add_drive('C', 1000000);
    sim_set_zero_write_ignored('C', c.ignored);
    if (c.old_bytes != nullptr) sim_write_file(PATH, c.old_bytes);
    int32_t handle = file_open(PATH, FILE_MODE_BINARY | FILE_MODE_CREATE_OR_EMPTY);
    ASSERT_GE(handle, 0) << c.what;
    EXPECT_EQ(call_kinds(), c.calls) << c.what;
    EXPECT_EQ(write_string(handle, "new"), 3) << c.what;
    file_close(handle);
    EXPECT_EQ(sim_read_file(PATH), "new") << c.what;
  }
}

// Where a zero-byte write does not cut (DOSBox's disk images), a longer old
// file is made anew: it holds exactly what is written and keeps its
// attributes, in either mode.
TEST_F(Files, CreateOrEmptyMakesAFileLeftWholeAnewWithItsAttributes) {
  const uint8_t attributes[] = {DOS_ATTR_ARCHIVE, DOS_ATTR_NORMAL, DOS_ATTR_HIDDEN,
                                DOS_ATTR_SYSTEM | DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE};
  const std::string old_bytes(100000, '\xAA');
  for (uint8_t mode : {FILE_MODE_BINARY, FILE_MODE_TEXT}) {
    for (uint8_t attribute : attributes) {
      reset_machine();
      sim_add_drive('C', 1000000);
      sim_set_zero_write_ignored('C', true);
      sim_write_file(PATH, old_bytes, attribute);
      int32_t handle = file_open(PATH, mode | FILE_MODE_CREATE_OR_EMPTY);
      ASSERT_GE(handle, 0) << (int)attribute;
      EXPECT_EQ(sim_read_file(PATH), "") << (int)attribute;
      EXPECT_EQ(write_string(handle, "new\n"), 4) << (int)attribute;
      file_close(handle);
      EXPECT_EQ(sim_read_file(PATH), mode == FILE_MODE_TEXT ? "new\r\n" : "new\n");
      // MS-DOS marks the file it creates for backup.
      EXPECT_EQ(sim_attributes(PATH), attribute | DOS_ATTR_ARCHIVE) << (int)attribute;
    }
  }
}

// Each call of the emptying may fail: the open fails with its error, no
// handle stays open, and the file is left as it was or gone, never short
// of its old bytes under the old name.
TEST_F(Files, CreateOrEmptyFailuresLeaveTheFileWholeOrGone) {
  const std::string old_bytes = "an old file, longer than what replaces it";
  const struct {
    const char* what;
    bool ignored;
    SimCall kind;
    uint16_t error;
    bool kept;  // else gone
  } cases[] = {
      {"zero-byte write", false, SIM_WRITE, DOSERR_WRITE_PROTECT, true},
      {"seek after the cut", false, SIM_SEEK, DOSERR_INVALID_HANDLE, false},
      {"seek, drive ignores the write", true, SIM_SEEK, DOSERR_INVALID_HANDLE, false},
      {"attributes", true, SIM_GET_ATTRIBUTES, DOSERR_FILE_NOT_FOUND, true},
      {"close before the delete", true, SIM_CLOSE, DOSERR_INVALID_HANDLE, true},
      {"delete", true, SIM_DELETE, DOSERR_ACCESS_DENIED, true},
      {"create anew", true, SIM_CREATE, DOSERR_TOO_MANY_OPEN, false},
  };
  for (const auto& c : cases) {
    reset_machine();
    sim_add_drive('C', 1000000);
    sim_set_zero_write_ignored('C', c.ignored);
    sim_write_file(PATH, old_bytes, DOS_ATTR_HIDDEN);
    sim_fail_call(c.kind, 1, c.error);
    EXPECT_EQ(file_open(PATH, FILE_MODE_BINARY | FILE_MODE_CREATE_OR_EMPTY), -1)
        << c.what;
    EXPECT_EQ(file_last_error(), c.error) << c.what;
    if (c.kept) {
      EXPECT_EQ(sim_read_file(PATH), old_bytes) << c.what;
      EXPECT_EQ(sim_attributes(PATH), DOS_ATTR_HIDDEN) << c.what;
    } else {
      EXPECT_FALSE(sim_exists(PATH)) << c.what;
    }
    // A close that fails leaves its handle to MS-DOS; every other is closed.
    EXPECT_EQ(sim_open_files(), c.kind == SIM_CLOSE ? 1 : 0) << c.what;
    reset_machine();
  }
}

TEST_F(Files, CreateOrEmptyCreatesOnlyAFileThatIsNotFound) {
  int32_t handle = file_open(PATH, FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY);
  ASSERT_GE(handle, 0);
  file_close(handle);
  EXPECT_TRUE(sim_exists(PATH));
  EXPECT_EQ(sim_attributes(PATH) & (DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN |
                                    DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY),
            0);

  // Every other failure of the open fails the call without a create.
  struct Case {
    const char* what;
    const char* path;
    uint16_t injected;  // 0: none
    uint16_t error;
  };
  const Case cases[] = {
      {"directory missing", "C:\\NODIR\\CONFIG.SYS", 0, DOSERR_PATH_NOT_FOUND},
      {"drive missing", "Q:\\CONFIG.SYS", 0, DOSERR_PATH_NOT_FOUND},
      {"no free handle", "C:\\NEW.SYS", DOSERR_TOO_MANY_OPEN, DOSERR_TOO_MANY_OPEN},
      {"open without create-or-empty", "C:\\NEW.SYS", 0, DOSERR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    reset_machine();
    sim_add_drive('C', 1000000);
    if (c.injected != 0) sim_fail_call(SIM_OPEN, 1, c.injected);
    uint8_t mode = c.error == DOSERR_FILE_NOT_FOUND
                       ? FILE_MODE_TEXT
                       : FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY;
    EXPECT_EQ(file_open(c.path, mode), -1) << c.what;
    EXPECT_EQ(file_last_error(), c.error) << c.what;
    EXPECT_EQ(sim_count(SIM_CREATE), 0) << c.what;
    EXPECT_FALSE(sim_exists(c.path)) << c.what;
  }
}

TEST_F(Files, TextRoundTripKeepsPairsAndLoneCrAndMendsLoneLf) {
  sim_write_file(PATH, "L1\r\nL2\rL3\nL4\r\n\r\n");
  int32_t in = file_open(PATH, FILE_MODE_TEXT);
  ASSERT_GE(in, 0);
  std::string data = read_all(in);
  file_close(in);
  EXPECT_EQ(data, "L1\nL2\rL3\nL4\n\n");

  int32_t out = file_open("C:\\COPY.SYS", FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY);
  ASSERT_GE(out, 0);
  EXPECT_EQ(write_string(out, data), (int32_t)data.size());
  file_close(out);
  EXPECT_EQ(sim_read_file("C:\\COPY.SYS"), "L1\r\nL2\rL3\r\nL4\r\n\r\n");
}

TEST_F(Files, TextWriteOfManyPiecesTranslatesEveryLf) {
  // Line feeds at every offset, so that one falls on each piece boundary.
  std::string data;
  for (int i = 0; data.size() < 3000; ++i) data += std::string(i % 7, 'a') + "\n";
  data += std::string(500, '\n');
  int32_t handle = file_open(PATH, FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(write_string(handle, data), (int32_t)data.size());
  file_close(handle);
  EXPECT_EQ(sim_read_file(PATH), with_crlf(data));
}

TEST_F(Files, ShortTextWriteCountsTheCallersBytes) {
  // "AB\nCD" goes out as "AB\r\nCD": a CR stored without its LF has not
  // consumed that LF.
  const std::string data = "AB\nCD";
  const int32_t consumed_for_stored[] = {0, 1, 2, 2, 3, 4};
  for (uint16_t stored = 1; stored <= 5; ++stored) {
    sim_write_file(PATH, "");
    int32_t handle = file_open(PATH, FILE_MODE_TEXT);
    ASSERT_GE(handle, 0);
    sim_short_write(1, stored);
    EXPECT_EQ(write_string(handle, data), consumed_for_stored[stored]) << stored;
    file_close(handle);
    sim_clear_faults();
    EXPECT_EQ(sim_read_file(PATH), std::string("AB\r\nCD").substr(0, stored)) << stored;
  }
}

TEST_F(Files, ShortTextWriteInALaterPieceReturnsWhatWentOut) {
  std::string data;
  for (int i = 0; data.size() < 1000; ++i) data += (i % 3 == 0) ? '\n' : 'x';
  for (uint16_t stored : {1, 2, 3, 60, 127}) {
    sim_write_file(PATH, "");
    int32_t handle = file_open(PATH, FILE_MODE_TEXT);
    ASSERT_GE(handle, 0);
    sim_short_write(2, stored);
    int32_t consumed = write_string(handle, data);
    file_close(handle);
    sim_clear_faults();
    ASSERT_GT(consumed, 0) << stored;
    ASSERT_LT(consumed, (int32_t)data.size()) << stored;
    // What is on disk is the translation of exactly the consumed bytes, and
    // perhaps the CR of the first LF that was not consumed.
    std::string expected = with_crlf(data.substr(0, consumed));
    std::string on_disk = sim_read_file(PATH);
    if (on_disk.size() == expected.size() + 1 && data[consumed] == '\n') expected += '\r';
    EXPECT_EQ(on_disk, expected) << stored;
  }
}

TEST_F(Files, WriteThatStoresNothingIsDiskFull) {
  struct Case {
    const char* what;
    uint8_t mode;
    int nth;  // the write that stores nothing
    std::string data;
  };
  const Case cases[] = {
      {"binary", FILE_MODE_BINARY, 1, "ABC"},
      {"text", FILE_MODE_TEXT, 1, "A\nB"},
      {"text, only a CR of the first LF", FILE_MODE_TEXT, 0, "\nB"},
      {"text, a later piece", FILE_MODE_TEXT, 2, std::string(400, '\n')},
  };
  for (const Case& c : cases) {
    sim_write_file(PATH, "");
    int32_t handle = file_open(PATH, c.mode);
    ASSERT_GE(handle, 0);
    if (c.nth == 0) {
      sim_short_write(1, 1);
    } else {
      sim_short_write(c.nth, 0);
    }
    EXPECT_EQ(write_string(handle, c.data), -1) << c.what;
    EXPECT_EQ(file_last_error(), DOSERR_DISK_FULL) << c.what;
    file_close(handle);
    sim_clear_faults();
  }

  // A binary write that stores only part is a count, not an error.
  sim_write_file(PATH, "");
  int32_t handle = file_open(PATH, FILE_MODE_BINARY);
  ASSERT_GE(handle, 0);
  sim_short_write(1, 3);
  EXPECT_EQ(write_string(handle, "ABCDEFGH"), 3);
  file_close(handle);
  EXPECT_EQ(sim_read_file(PATH), "ABC");
}

TEST_F(Files, RefusedCallsGiveTheMsDosError) {
  sim_write_file(PATH, "DATA\r\n");
  for (uint8_t mode : {FILE_MODE_BINARY, FILE_MODE_TEXT}) {
    int32_t handle = file_open(PATH, mode);
    ASSERT_GE(handle, 0);
    char buffer[16];
    sim_fail_call(SIM_READ, 1, DOSERR_GENERAL_FAILURE);
    EXPECT_EQ(file_read(handle, buffer, sizeof buffer), -1) << (int)mode;
    EXPECT_EQ(file_last_error(), DOSERR_GENERAL_FAILURE) << (int)mode;
    sim_fail_call(SIM_WRITE, 1, DOSERR_WRITE_PROTECT);
    EXPECT_EQ(write_string(handle, "X\n"), -1) << (int)mode;
    EXPECT_EQ(file_last_error(), DOSERR_WRITE_PROTECT) << (int)mode;
    sim_clear_faults();
    EXPECT_EQ(file_close(handle), 0);
  }
  EXPECT_EQ(sim_read_file(PATH), "DATA\r\n");

  // A read that ends in a CR looks one byte ahead for its LF: if the seek
  // back fails, that LF would be lost to the next read.
  sim_write_file(PATH, "AB\r\nC");
  int32_t handle = file_open(PATH, FILE_MODE_TEXT);
  ASSERT_GE(handle, 0);
  char three[3];
  sim_fail_call(SIM_SEEK, 1, DOSERR_INVALID_HANDLE);
  EXPECT_EQ(file_read(handle, three, sizeof three), -1);
  EXPECT_EQ(file_last_error(), DOSERR_INVALID_HANDLE);
  EXPECT_EQ(file_close(handle), 0);
  // Nor is a failed look-ahead read the end of the file: the CR would be
  // delivered alone and its LF taken for a line of its own.
  handle = file_open(PATH, FILE_MODE_TEXT);
  ASSERT_GE(handle, 0);
  sim_fail_call(SIM_READ, 2, DOSERR_GENERAL_FAILURE);
  EXPECT_EQ(file_read(handle, three, sizeof three), -1);
  EXPECT_EQ(file_last_error(), DOSERR_GENERAL_FAILURE);
  EXPECT_EQ(file_close(handle), 0);

  EXPECT_EQ(file_open("C:\\NONE.SYS", FILE_MODE_BINARY), -1);
  EXPECT_EQ(file_last_error(), DOSERR_FILE_NOT_FOUND);
  EXPECT_LT(file_seek(99, 0, DOS_SEEK_SET), 0);
  EXPECT_EQ(file_last_error(), DOSERR_INVALID_HANDLE);
}

TEST_F(Files, CountsAboveTheSignedRangeStayPositive) {
  const std::string big(40000, 'a');
  for (uint8_t mode : {FILE_MODE_BINARY, FILE_MODE_TEXT}) {
    int32_t handle = file_open(PATH, mode | FILE_MODE_CREATE_OR_EMPTY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_string(handle, big), 40000) << (int)mode;
    ASSERT_EQ(file_seek(handle, 0, DOS_SEEK_SET), 0);
    std::vector<char> buffer(big.size());
    EXPECT_EQ(file_read(handle, buffer.data(), (uint16_t)big.size()), 40000) << (int)mode;
    file_close(handle);
  }
}

TEST_F(Files, ModeBelongsToEachHandle) {
  sim_write_file("C:\\A.TXT", "a\r\n");
  sim_write_file("C:\\B.BIN", "b\r\n");
  int32_t text = file_open("C:\\A.TXT", FILE_MODE_TEXT);
  int32_t binary = file_open("C:\\B.BIN", FILE_MODE_BINARY);
  ASSERT_GE(text, 0);
  ASSERT_GE(binary, 0);
  EXPECT_EQ(read_all(text), "a\n");
  EXPECT_EQ(read_all(binary), "b\r\n");
  file_close(text);
  file_close(binary);
  // A handle number used again takes the new open's mode.
  int32_t again = file_open("C:\\A.TXT", FILE_MODE_BINARY);
  ASSERT_EQ(again, text);
  EXPECT_EQ(read_all(again), "a\r\n");
  file_close(again);
}

class FilesMemory : public ::testing::Test {
 protected:
  void SetUp() override { reset_machine(); }
  void TearDown() override { EXPECT_EQ(sim_allocated_bytes(), 0u); }
};

TEST_F(FilesMemory, WorkBufferIsZeroFilledAndReleased) {
  uint16_t size = mem_free();
  EXPECT_GT(size, 0);
  uint8_t* block = static_cast<uint8_t*>(mem_alloc_zeroed(size));
  ASSERT_NE(block, nullptr);
  for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << i;
  mem_release(block);

  EXPECT_EQ(mem_alloc_zeroed(0), nullptr);
  EXPECT_EQ(sim_count(SIM_MEM_ALLOC), 1);
  sim_fail_call(SIM_MEM_ALLOC, 1, DOSERR_NO_MEMORY);
  EXPECT_EQ(mem_alloc_zeroed(16), nullptr);
}

}  // namespace
