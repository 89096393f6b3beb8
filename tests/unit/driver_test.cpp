// The driver and destination checks, and the file copy.
#include <gtest/gtest.h>

#include <string>

#include "driver/checks.h"
#include "driver/copy_file.h"
#include "machine.h"
#include "system/runtime.h"

namespace {

std::string pattern_bytes(size_t size) {
  std::string b(size, '\0');
  for (size_t i = 0; i < size; i++) b[i] = (char)(i * 7 + i / 251);
  return b;
}

TEST(CheckDriverPaths, DriverFirstThenDestinationDirectory) {
  struct Case {
    const char* what;
    void (*setup)();
    const char* source;
    const char* dest;
    ResultCode result;
  };
  const Case cases[] = {
      {"both present", [] {}, "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", RC_OK},
      {"driver missing, destination missing", [] {}, "A:\\NONE.SYS",
       "C:\\NOWHERE\\QZDEVICE.SYS", RC_NO_DRIVER},
      {"hidden driver", [] { sim_write_file("A:\\QZDEVICE.SYS", "x", 0x02); },
       "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", RC_NO_DRIVER},
      {"system driver", [] { sim_write_file("A:\\QZDEVICE.SYS", "x", 0x04); },
       "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", RC_NO_DRIVER},
      {"read-only driver passes", [] { sim_write_file("A:\\QZDEVICE.SYS", "x", 0x01); },
       "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", RC_OK},
      {"empty directory", [] { sim_mkdir("C:\\EMPTY"); }, "A:\\QZDEVICE.SYS",
       "C:\\EMPTY\\QZDEVICE.SYS", RC_BAD_DESTINATION},
      {"only a subdirectory",
       [] {
         sim_mkdir("C:\\PARENT");
         sim_mkdir("C:\\PARENT\\CHILD");
       },
       "A:\\QZDEVICE.SYS", "C:\\PARENT\\QZDEVICE.SYS", RC_BAD_DESTINATION},
      {"only hidden files",
       [] {
         sim_mkdir("C:\\HID");
         sim_write_file("C:\\HID\\SECRET.DAT", "s", 0x02);
       },
       "A:\\QZDEVICE.SYS", "C:\\HID\\QZDEVICE.SYS", RC_BAD_DESTINATION},
      {"missing directory", [] {}, "A:\\QZDEVICE.SYS", "C:\\NOWHERE\\QZDEVICE.SYS",
       RC_BAD_DESTINATION},
      {"missing drive", [] {}, "A:\\QZDEVICE.SYS", "Q:\\QZDEVICE.SYS",
       RC_BAD_DESTINATION},
      {"no backslash", [] {}, "A:\\QZDEVICE.SYS", "QZDEVICE.SYS", RC_BAD_DESTINATION},
      {"dot and dot-dot parts", [] {}, "A:\\QZDEVICE.SYS",
       "C:\\DRIVERS\\..\\DRIVERS\\.\\QZDEVICE.SYS", RC_OK},
  };
  for (const Case& c : cases) {
    standard_machine();
    c.setup();
    EXPECT_EQ(check_driver_paths(c.source, c.dest), c.result) << c.what;
    EXPECT_EQ(sim_count(SIM_OPEN) + sim_count(SIM_CREATE), 0) << c.what;
  }
}

// A destination through the directory a drive is joined into is refused
// whatever 60h names it: the boot reads CONFIG.SYS before anything is
// joined. Decided from the kernel's current directory structures alone, so
// a kernel without them (before 3.1) refuses nothing for it.
TEST(CheckDriverPaths, RefusesADestinationThroughAJoinedDrivesDirectory) {
  struct Case {
    const char* dest;
    uint8_t minor;  // of DOS 3
    ResultCode result;
  };
  const Case cases[] = {
      {"C:\\DJOIN\\DRIVERS\\QZDEVICE.SYS", 30, RC_BAD_DESTINATION},
      {"C:\\DJOIN\\QZDEVICE.SYS", 30, RC_BAD_DESTINATION},
      {"C:\\DRIVERS\\..\\DJOIN\\DRIVERS\\QZDEVICE.SYS", 30, RC_BAD_DESTINATION},
      {"C:\\DJOIN\\DRIVERS\\QZDEVICE.SYS", 10, RC_BAD_DESTINATION},
      {"C:\\DJOIN\\DRIVERS\\QZDEVICE.SYS", 0, RC_OK},
      {"C:\\DJOINX\\QZDEVICE.SYS", 30, RC_OK},
      {"C:\\DRIVERS\\QZDEVICE.SYS", 30, RC_OK},
  };
  for (const Case& c : cases) {
    standard_machine();
    sim_set_oem(0xEE);
    sim_set_version(3, c.minor);
    sim_add_drive('D', 100000);
    sim_mkdir("D:\\DRIVERS");
    sim_write_file("D:\\DRIVERS\\README.TXT", "x");
    sim_write_file("D:\\README.TXT", "x");
    sim_mkdir("C:\\DJOINX");
    sim_write_file("C:\\DJOINX\\README.TXT", "x");
    sim_mkdir("C:\\DJOIN");
    ASSERT_TRUE(sim_join_drive('D', "C:\\DJOIN"));
    EXPECT_EQ(check_driver_paths("A:\\QZDEVICE.SYS", c.dest), c.result)
        << c.dest << " under 3." << (int)c.minor;
  }
}

// Destinations that MS-DOS would not read as written: the copy would land
// elsewhere than the DEVICE line says. Each is refused before anything is
// opened, even where a directory of that spelling can be found.
TEST(CheckDriverPaths, RefusesDestinationsMsDosReadsOtherwise) {
  // One spelling a line, so that each can carry its reason.
  // clang-format off
  const char* const refused[] = {
      "C:\\DRIVERSXX\\QZDEVICE.SYS",    // a name part of 9: cut to 8 by MS-DOS
      "C:\\DRIVERS.LONG\\QZDEVICE.SYS",  // an extension of 4
      "C:\\DRIVERS.\\QZDEVICE.SYS",      // a trailing dot, dropped by MS-DOS
      "C:\\DRIVERS\\...\\QZDEVICE.SYS",
      "C:\\.DRIVERS\\QZDEVICE.SYS",      // no name before the dot
      "C:\\A.B.C\\QZDEVICE.SYS",
      "C:\\DRIV*\\QZDEVICE.SYS",
      "C:\\DRIV?RS\\QZDEVICE.SYS",
      "C:/DRIVERS\\QZDEVICE.SYS",
      "C:\\DRI VERS\\QZDEVICE.SYS",
      "C:\\DRI+VERS\\QZDEVICE.SYS",
      "C:\\DRI\"VERS\\QZDEVICE.SYS",
      "C:\\DRI\x01VERS\\QZDEVICE.SYS",
      "C:\\\\DRIVERS\\QZDEVICE.SYS",      // an empty part, skipped by some DOS
      "C:\\DRIVERS\\\\SUB\\QZDEVICE.SYS",
      "C:DRIVERS\\QZDEVICE.SYS",          // drive-relative: another directory at boot
      "\\DRIVERS:\\QZDEVICE.SYS",        // no drive
      "1:\\DRIVERS\\QZDEVICE.SYS",
  };
  // clang-format on
  for (const char* dest : refused) {
    standard_machine();
    sim_set_current('C', "\\");
    sim_set_current('A', "\\");
    EXPECT_EQ(check_driver_paths("A:\\QZDEVICE.SYS", dest), RC_BAD_DESTINATION) << dest;
    EXPECT_EQ(sim_count(SIM_OPEN) + sim_count(SIM_CREATE), 0) << dest;
  }
}

// Each character MS-DOS refuses in a name, inside a directory that is there
// and holds a file: only the name check stands between it and a DEVICE line
// that the kernel cuts there at boot ("C:\MY DIR\..." loads "C:\MY").
TEST(CheckDriverPaths, RefusesEveryCharacterMsDosRefusesInAName) {
  for (char c : std::string(" \"+,;<=>[]|\x01\x1f")) {
    const std::string directory = std::string("C:\\MY") + c + "DIR";
    standard_machine();
    ASSERT_TRUE(sim_mkdir(directory)) << (int)c;
    sim_write_file(directory + "\\README.TXT", "x");
    EXPECT_EQ(
        check_driver_paths("A:\\QZDEVICE.SYS", (directory + "\\QZDEVICE.SYS").c_str()),
        RC_BAD_DESTINATION)
        << (int)c;
  }
}

// The copy's reads and writes for a source of `size` bytes.
struct CopyCounts {
  ResultCode result;
  int reads;
  int writes;
};

CopyCounts copy_counts(size_t size, uint16_t memory) {
  standard_machine();
  sim_set_free_memory(memory);
  sim_write_file("A:\\QZDEVICE.SYS", pattern_bytes(size));
  ResultCode rc = copy_file("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS");
  EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), pattern_bytes(size));
  EXPECT_EQ(sim_open_files(), 0);
  EXPECT_EQ(sim_allocated_bytes(), 0u);
  return {rc, sim_count(SIM_READ), sim_count(SIM_WRITE)};
}

TEST(CopyFile, TakesTheFewestReadsAndWritesTheBufferAllows) {
  const struct {
    size_t size;
    uint16_t memory;
    int reads, writes;
  } cases[] = {
      {0, 60000, 1, 0},     {1, 60000, 2, 1},      {60000, 60000, 2, 1},
      {60001, 60000, 3, 2}, {150000, 60000, 4, 3}, {5000, 1000, 6, 5},
  };
  for (const auto& c : cases) {
    CopyCounts counts = copy_counts(c.size, c.memory);
    EXPECT_EQ(counts.result, RC_OK) << c.size;
    EXPECT_EQ(counts.reads, c.reads) << c.size;
    EXPECT_EQ(counts.writes, c.writes) << c.size;
  }
}

// The new driver is written beside the old one: a failure while it is
// taken, read or written leaves the old target as it was and no new file.
TEST(CopyFile, FailuresBeforeTheReplacementKeepTheOldTarget) {
  const std::string old_driver = "old working driver";
  const struct {
    const char* what;
    SimCall kind;
    int nth;
    uint16_t error;
    ResultCode result;
  } cases[] = {
      {"no buffer", SIM_MEM_ALLOC, 1, DOSERR_NO_MEMORY, RC_NO_MEMORY},
      {"first read fails", SIM_READ, 1, DOSERR_GENERAL_FAILURE, RC_READ_FAILED},
      {"second read fails", SIM_READ, 2, DOSERR_ACCESS_DENIED, RC_READ_FAILED},
      {"first write refused", SIM_WRITE, 1, DOSERR_ACCESS_DENIED, RC_WRITE_FAILED},
      {"second write refused", SIM_WRITE, 2, DOSERR_ACCESS_DENIED, RC_WRITE_FAILED},
      {"new file not closed", SIM_CLOSE, 2, DOSERR_INVALID_HANDLE, RC_WRITE_FAILED},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_set_free_memory(1000);
    sim_write_file("A:\\QZDEVICE.SYS", pattern_bytes(2500));
    sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", old_driver);
    sim_fail_call(c.kind, c.nth, c.error);
    EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"), c.result)
        << c.what;
    EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), old_driver) << c.what;
    EXPECT_FALSE(sim_exists("C:\\DRIVERS\\QZDEVICE.QZN")) << c.what;
    EXPECT_EQ(sim_read_file("A:\\QZDEVICE.SYS"), pattern_bytes(2500)) << c.what;
    // A handle whose close failed stays MS-DOS's.
    if (c.kind != SIM_CLOSE) {
      EXPECT_EQ(sim_open_files(), 0) << c.what;
    }
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }
}

// MS-DOS stores nothing of a write that does not fit; FreeDOS (OEM FDh)
// stores part.
TEST(CopyFile, FullDiskGivesFourWhenNothingIsStoredAndFiveWhenPart) {
  const struct {
    uint8_t oem;
    uint32_t free;
    ResultCode expected;
  } cases[] = {
      {0xFF, 0, RC_DISK_FULL},
      {0xFF, 100, RC_DISK_FULL},
      {0xFD, 0, RC_DISK_FULL},
      {0xFD, 100, RC_WRITE_FAILED},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_set_oem(c.oem);
    sim_set_drive_free('C', c.free);
    sim_write_file("A:\\QZDEVICE.SYS", pattern_bytes(500));
    EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"), c.expected)
        << (int)c.oem << " " << c.free;
    EXPECT_FALSE(sim_exists("C:\\DRIVERS\\QZDEVICE.SYS"));
    EXPECT_EQ(sim_drive_free('C'), c.free);
  }
}

TEST(CopyFile, OpenFailuresAndAttributes) {
  standard_machine();
  sim_write_file("A:\\QZDEVICE.SYS", "driver", 0x01);
  EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\QZDEVICE.SYS"), RC_OPEN_SOURCE);
  EXPECT_FALSE(sim_exists("C:\\QZDEVICE.SYS"));

  standard_machine();
  EXPECT_EQ(copy_file("A:\\MISSING.SYS", "C:\\QZDEVICE.SYS"), RC_OPEN_SOURCE);
  EXPECT_FALSE(sim_exists("C:\\QZDEVICE.SYS"));

  standard_machine();
  sim_write_file("C:\\QZDEVICE.SYS", "old", 0x21);
  EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\QZDEVICE.SYS"), RC_OPEN_TARGET);
  EXPECT_EQ(sim_read_file("C:\\QZDEVICE.SYS"), "old");
  EXPECT_EQ(sim_open_files(), 0);

  standard_machine();
  sim_write_file("C:\\QZDEVICE.SYS", "an older and longer driver", 0x22);
  EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\QZDEVICE.SYS"), RC_OK);
  EXPECT_EQ(sim_read_file("C:\\QZDEVICE.SYS"), sample_driver());
  EXPECT_EQ(sim_attributes("C:\\QZDEVICE.SYS"), 0x22);
}

TEST(CopyFile, CopyOntoItselfLeavesTheDriverWhateverTheSpelling) {
  for (uint8_t major : {2, 3, 5}) {
    for (const char* target :
         {"A:\\QZDEVICE.SYS", "a:\\qzdevice.sys", "A:QZDEVICE.SYS", "QZDEVICE.SYS",
          "A:\\SUB\\..\\QZDEVICE.SYS", "A:\\SUB\\..\\.\\QZDEVICE.SYS.", "A:/QZDEVICE.SYS",
          "A:\\\\QZDEVICE.SYS", "A:\\QZDEVICEXY.SYSX", "\\QZDEVICE.SYS",
          "A:SUB\\..\\QZDEVICE.SYS"}) {
      standard_machine();
      sim_set_version(major, 0);
      sim_mkdir("A:\\SUB");
      EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", target), RC_OK) << target;
      EXPECT_EQ(sim_read_file("A:\\QZDEVICE.SYS"), sample_driver()) << target;
      EXPECT_EQ(sim_count(SIM_CREATE) + sim_count(SIM_WRITE), 0) << target;
      EXPECT_EQ(sim_open_files(), 0);
    }
  }
}

// A file has one name in its directory, however its drive and directories
// are reached: an existing target whose file name no fold makes the
// source's is told without 60h to need its bytes compared; only one that
// may be the source's is asked for both canonical names. A target that is
// not there takes neither: one that must be created cannot be the source.
TEST(CopyFile, OnlyAnExistingTargetThatMayShareTheSourcesNameTakesThe60hPair) {
  const struct {
    const char* source;
    const char* target;
    bool exists;
    int truenames;
  } cases[] = {
      {"C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", true, 0},
      {"A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", false, 0},
      {"A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", true, 2},
      {"A:\\QZDEVICE.SYS", "C:\\DRIVERS\\qzdevice.sys", true, 2},
      // Cut to 8.3 when it is opened: the same name.
      {"A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICEX.SYS", true, 2},
      // A byte a country's table may fold onto the E.
      {"A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZD\x82VICE.SYS", true, 2},
      {"A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SY", true, 0},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_write_file("C:\\CONFIG.SYS", "FILES=20\r\n");
    if (c.exists) sim_write_file(c.target, "an older file");
    EXPECT_EQ(copy_file(c.source, c.target), RC_OK) << c.target;
    EXPECT_EQ(sim_read_file(c.target), sim_read_file(c.source)) << c.target;
    EXPECT_EQ(sim_count(SIM_TRUENAME), c.truenames) << c.target;
    EXPECT_EQ(sim_open_files(), 0) << c.target;
  }
}

// Names that cannot tell (no 60h answer, no current directory) leave it to
// the bytes: the target is the source itself, and nothing is written.
TEST(CopyFile, TargetThatNamesCannotTellIsDecidedByItsBytes) {
  standard_machine();
  sim_fail_call(SIM_TRUENAME, 2, DOSERR_PATH_NOT_FOUND);
  sim_fail_call(SIM_CURRENT_DIR, 1, DOSERR_INVALID_DRIVE);
  EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "A:QZDEVICE.SYS"), RC_OK);
  EXPECT_EQ(sim_read_file("A:\\QZDEVICE.SYS"), sample_driver());
  EXPECT_EQ(sim_count(SIM_CREATE) + sim_count(SIM_WRITE) + sim_count(SIM_DELETE), 0);
  EXPECT_EQ(sim_open_files(), 0);
}

// Where a zero-byte write does not cut (DOSBox's disk images), a longer old
// target is made anew: the driver and the backup hold exactly the new
// bytes, and keep their attributes.
TEST(CopyFile, LongerOldTargetOnADriveThatIgnoresAZeroByteWrite) {
  const std::string config = "FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n";
  const struct {
    const char* what;
    const char* source;
    const char* target;
    std::string old_bytes;
    uint8_t attributes;
  } cases[] = {
      {"driver", "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
       std::string(100000, '\xAA'), DOS_ATTR_ARCHIVE},
      {"hidden driver", "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
       std::string(100000, '\xAA'), DOS_ATTR_HIDDEN},
      {"backup", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5",
       config + "REM an older, longer one\r\n", DOS_ATTR_ARCHIVE},
      {"hidden backup", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", config + config,
       DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_set_zero_write_ignored('C', true);
    sim_write_file("C:\\CONFIG.SYS", config);
    sim_write_file(c.target, c.old_bytes, c.attributes);
    std::string source = sim_read_file(c.source);
    EXPECT_EQ(copy_file(c.source, c.target), RC_OK) << c.what;
    EXPECT_EQ(sim_read_file(c.target), source) << c.what;
    EXPECT_EQ(sim_attributes(c.target), c.attributes | DOS_ATTR_ARCHIVE) << c.what;
    EXPECT_EQ(sim_open_files(), 0) << c.what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }
}

// Written in place (the backup), a failure of a call that makes the target
// anew is the target's failure, 2, like that of its open; the copy is never
// left short behind it.
TEST(CopyFile, FailuresWhileAnInPlaceTargetIsMadeAnewGiveTwo) {
  const std::string old_driver(5000, '\xAA');
  const struct {
    SimCall kind;
    int nth;
    uint16_t error;
    bool kept;  // else gone
  } cases[] = {
      // The seek to the end that tells the target's length, then the one
      // that sees whether the zero-byte write cut it.
      {SIM_SEEK, 1, DOSERR_INVALID_HANDLE, true},
      {SIM_SEEK, 3, DOSERR_INVALID_HANDLE, false},
      {SIM_GET_ATTRIBUTES, 1, DOSERR_PATH_NOT_FOUND, true},
      {SIM_DELETE, 1, DOSERR_ACCESS_DENIED, true},
      {SIM_CREATE, 1, DOSERR_TOO_MANY_OPEN, false},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_set_zero_write_ignored('C', true);
    sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", old_driver);
    sim_fail_call(c.kind, c.nth, c.error);
    std::string what = std::string(sim_call_name(c.kind)) + " " + std::to_string(c.nth);
    EXPECT_EQ(copy_in_place("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"),
              RC_OPEN_TARGET)
        << what;
    if (c.kept)
      EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), old_driver) << what;
    else
      EXPECT_FALSE(sim_exists("C:\\DRIVERS\\QZDEVICE.SYS")) << what;
    EXPECT_EQ(sim_read_file("A:\\QZDEVICE.SYS"), sample_driver()) << what;
    EXPECT_EQ(sim_open_files(), 0) << what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << what;
  }
}

// The installer in a directory of its own on C:, started under `major`
// with a country's table that folds 82h onto E and 81h onto 9Ah; a driver
// larger than the work buffer, so that a copy onto itself would lose it
// past the first read.
void folding_machine(uint8_t major, const char* directory) {
  standard_machine();
  sim_set_version(major, 0);
  sim_set_program_path("");
  sim_set_fold(0x82, 'E');
  sim_set_fold(0x81, 0x9A);
  sim_set_free_memory(1000);
  sim_mkdir(std::string("C:") + directory);
  sim_write_file(std::string("C:") + directory + "\\QZSETUP.EXE", "MZ");
  sim_write_file(std::string("C:") + directory + "\\QZDEVICE.SYS", pattern_bytes(2500));
  sim_set_current('C', directory);
  for (const char* other : {"C:\\M\x9aNCHEN", "C:\\INSTALX\x82", "C:\\INSTALL\x83"}) {
    sim_mkdir(other);
    sim_write_file(std::string(other) + "\\README.TXT", "x");
  }
}

// Without 60h (MS-DOS 2) a name holding a byte of 80h or more may be folded
// by MS-DOS onto the source's name, and the names cannot tell: the bytes do.
// The spellings MS-DOS folds onto the installer's own directory leave the
// driver as it is, unwritten; another directory is copied to.
TEST(CopyFile, NamesACountrysTableMayFoldTogether) {
  const struct {
    const char* what;
    uint8_t major;
    const char* installer;  // below C:
    const char* target;
    bool same_file;  // to the simulated MS-DOS
  } cases[] = {
      {"e acute onto E, MS-DOS 2", 2, "\\INSTALLE", "C:\\INSTALL\x82\\QZDEVICE.SYS",
       true},
      {"e acute onto E, 60h tells", 5, "\\INSTALLE", "C:\\INSTALL\x82\\QZDEVICE.SYS",
       true},
      {"u umlaut onto its capital, MS-DOS 2", 2, "\\M\x81NCHEN",
       "C:\\M\x9aNCHEN\\QZDEVICE.SYS", true},
      {"a byte no table here folds, MS-DOS 2", 2, "\\INSTALLE",
       "C:\\INSTALL\x83\\QZDEVICE.SYS", false},
      {"another length, MS-DOS 2", 2, "\\INSTALLE", "C:\\M\x9aNCHEN\\QZDEVICE.SYS",
       false},
      {"another letter at one place, MS-DOS 2", 2, "\\INSTALLE",
       "C:\\INSTALX\x82\\QZDEVICE.SYS", false},
      {"a high byte against a digit, MS-DOS 2", 2, "\\INSTALL1",
       "C:\\INSTALL\x83\\QZDEVICE.SYS", false},
  };
  for (const auto& c : cases) {
    folding_machine(c.major, c.installer);
    std::string source = std::string("C:") + c.installer + "\\QZDEVICE.SYS";
    EXPECT_EQ(copy_file(source.c_str(), c.target), RC_OK) << c.what;
    EXPECT_EQ(sim_read_file(source), pattern_bytes(2500)) << c.what;
    EXPECT_EQ(sim_read_file(c.target), pattern_bytes(2500)) << c.what;
    if (c.same_file) {
      EXPECT_EQ(sim_count(SIM_WRITE) + sim_count(SIM_CREATE), 0) << c.what;
    }
    EXPECT_EQ(sim_open_files(), 0) << c.what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }
}

// Whole runs under MS-DOS 2 started in C:\INSTALLE: the e acute spelling of
// its own directory installs, the driver as it was, and the DEVICE line as
// typed, which the kernel folds at boot as it does now; C:\M\x9aNCHEN is
// another directory, installed to as any other.
TEST(CopyFile, WholeRunsUnderMsDos2WithAFoldedName) {
  const std::string installed =
      "\r\nDevice driver has been successfully installed.\r\n"
      "You must reboot your computer to activate the device driver!\r\n";
  for (const char* directory : {"C:\\INSTALL\x82", "C:\\M\x9aNCHEN"}) {
    folding_machine(2, "\\INSTALLE");
    sim_write_file("C:\\CONFIG.SYS", "FILES=20\r\n");
    sim_set_command_tail(std::string(directory) + " /B");
    std::string copy = std::string(directory) + "\\QZDEVICE.SYS";
    EXPECT_EQ(sim_run(rt_start), 0) << directory;
    EXPECT_EQ(sim_stdout(), installed) << directory;
    EXPECT_EQ(sim_read_file("C:\\INSTALLE\\QZDEVICE.SYS"), pattern_bytes(2500))
        << directory;
    EXPECT_EQ(sim_read_file(copy), pattern_bytes(2500)) << directory;
    EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), "FILES=20\r\nDEVICE = " + copy + " /B\r\n")
        << directory;
    EXPECT_EQ(sim_open_files(), 0) << directory;
  }
}

// An old target is emptied only once its length or its bytes show that it
// is not the source: the same bytes are left unwritten, whether an earlier
// copy or the source itself; a target of another length is not read; one of
// the same length is compared to its end, in halves of the buffer.
TEST(CopyFile, AnOldTargetIsComparedBeforeItIsEmptied) {
  std::string last_byte_differs = pattern_bytes(2500);
  last_byte_differs.back() ^= 1;
  const struct {
    const char* what;
    std::string old_target;
    uint16_t memory;
    bool written;
    int target_reads;
  } cases[] = {
      {"the same bytes", pattern_bytes(2500), 60000, false, 2},
      {"the same bytes, the buffer smaller", pattern_bytes(2500), 1000, false, 6},
      {"the last byte differs", last_byte_differs, 1000, true, 5},
      {"shorter", pattern_bytes(2499), 60000, true, 0},
      {"longer", pattern_bytes(2501), 60000, true, 0},
      {"longer, the buffer smaller", pattern_bytes(3000), 1000, true, 6},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_set_free_memory(c.memory);
    sim_write_file("A:\\QZDEVICE.SYS", pattern_bytes(2500));
    sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", c.old_target, DOS_ATTR_HIDDEN);
    EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"), RC_OK)
        << c.what;
    EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), pattern_bytes(2500)) << c.what;
    EXPECT_EQ(sim_attributes("C:\\DRIVERS\\QZDEVICE.SYS") & DOS_ATTR_HIDDEN,
              DOS_ATTR_HIDDEN)
        << c.what;
    int writes = 0, target_reads = 0;
    int32_t target = -1;
    for (const SimLogEntry& e : sim_log()) {
      if (e.kind == SIM_OPEN && e.path == "C:\\DRIVERS\\QZDEVICE.SYS") target = e.result;
      writes += e.kind == SIM_WRITE;
      target_reads += e.kind == SIM_READ && e.handle == target;
    }
    EXPECT_EQ(writes > 0, c.written) << c.what;
    EXPECT_EQ(target_reads, c.target_reads) << c.what;
    EXPECT_EQ(sim_open_files(), 0) << c.what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }
}

// A failure while the old target is compared changes neither file: the
// target's read gives 2, the source's 6, and a buffer too small for two
// halves 3.
TEST(CopyFile, FailuresOfTheComparisonChangeNothing) {
  const struct {
    const char* what;
    SimCall kind;
    int nth;
    uint16_t memory;
    ResultCode result;
  } cases[] = {
      {"the source's read", SIM_READ, 2, 60000, RC_READ_FAILED},
      {"the target's read", SIM_READ, 3, 60000, RC_OPEN_TARGET},
      {"the target's length", SIM_SEEK, 1, 60000, RC_OPEN_TARGET},
      {"the source's start", SIM_SEEK, 2, 60000, RC_READ_FAILED},
      {"one byte of buffer", SIM_ANY, 0, 1, RC_NO_MEMORY},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_set_free_memory(c.memory);
    sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", std::string(256, 'x'));
    if (c.nth > 0) sim_fail_call(c.kind, c.nth, DOSERR_GENERAL_FAILURE);
    EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"), c.result)
        << c.what;
    EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), std::string(256, 'x'))
        << c.what;
    EXPECT_EQ(sim_read_file("A:\\QZDEVICE.SYS"), sample_driver()) << c.what;
    EXPECT_EQ(sim_count(SIM_WRITE) + sim_count(SIM_DELETE), 0) << c.what;
    EXPECT_EQ(sim_open_files(), 0) << c.what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }
}

// The replacement's own calls: up to the old driver's delete a failure
// leaves it as it was and removes the new file; after it the new file,
// whole and with the old one's bits, is never removed. Each gives 2.
TEST(CopyFile, TheReplacementLeavesTheOldDriverOrTheWholeNewOne) {
  const std::string old_driver(5000, '\xAA');
  const struct {
    const char* what;
    SimCall kind;
    int nth;
    bool old_kept;  // else the new file is left whole under its own name
  } cases[] = {
      {"leftover not removed", SIM_DELETE, 1, true},
      {"new file not created", SIM_CREATE, 1, true},
      {"old bits unknown", SIM_GET_ATTRIBUTES, 1, true},
      {"old driver not deleted", SIM_DELETE, 2, true},
      {"not renamed", SIM_RENAME, 1, false},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", old_driver, DOS_ATTR_HIDDEN);
    sim_fail_call(c.kind, c.nth, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"), RC_OPEN_TARGET)
        << c.what;
    if (c.old_kept) {
      EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), old_driver) << c.what;
      EXPECT_FALSE(sim_exists("C:\\DRIVERS\\QZDEVICE.QZN")) << c.what;
    } else {
      EXPECT_FALSE(sim_exists("C:\\DRIVERS\\QZDEVICE.SYS")) << c.what;
      EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.QZN"), sample_driver()) << c.what;
      EXPECT_EQ(sim_attributes("C:\\DRIVERS\\QZDEVICE.QZN"),
                DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE)
          << c.what;
    }
    EXPECT_EQ(sim_open_files(), 0) << c.what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }
}

// A new file left by an earlier run is removed first, hidden or not, and the
// copy made again; one that cannot be removed stops the copy before anything
// changes.
TEST(CopyFile, ALeftoverNewFileIsRemovedFirst) {
  const struct {
    const char* what;
    bool old_driver;
    bool directory;
    uint8_t attributes;
    ResultCode result;
  } cases[] = {
      {"hidden leftover, old driver", true, false, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM,
       RC_OK},
      {"leftover alone", false, false, DOS_ATTR_ARCHIVE, RC_OK},
      {"read-only leftover", true, false, DOS_ATTR_READ_ONLY, RC_OPEN_TARGET},
      {"a directory of that name", true, true, 0, RC_OPEN_TARGET},
  };
  for (const auto& c : cases) {
    standard_machine();
    if (c.old_driver) sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", "old");
    if (c.directory)
      sim_mkdir("C:\\DRIVERS\\QZDEVICE.QZN");
    else
      sim_write_file("C:\\DRIVERS\\QZDEVICE.QZN", "cut short", c.attributes);
    EXPECT_EQ(copy_file("A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"), c.result)
        << c.what;
    if (c.result == RC_OK) {
      EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), sample_driver()) << c.what;
      EXPECT_EQ(sim_attributes("C:\\DRIVERS\\QZDEVICE.SYS"), DOS_ATTR_ARCHIVE) << c.what;
      EXPECT_FALSE(sim_exists("C:\\DRIVERS\\QZDEVICE.QZN")) << c.what;
    } else {
      EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), "old") << c.what;
      EXPECT_TRUE(sim_exists("C:\\DRIVERS\\QZDEVICE.QZN")) << c.what;
    }
    EXPECT_EQ(sim_open_files(), 0) << c.what;
  }
}

}  // namespace
