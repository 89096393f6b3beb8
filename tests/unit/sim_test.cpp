// The simulated MS-DOS answers as MS-DOS does where the product and its tests
// rely on it.
#include <gtest/gtest.h>
#include <string.h>

#include "reset_machine.h"
#include "system/services.h"
#include "system/sim/sim_control.h"

namespace {

// The fixture gives each test a machine with an empty A: (1000 bytes free) and a C: (100000 free)
// whose current directory is the root. C: holds DRIVERS, its subdirectory SUB and the 6-byte file
// QZDEVICE.SYS. Tests plant and inspect state through the sim_ functions and exercise the services
// through the sys_ ones. Many expected values depend on this exact tree, such as the first free
// handle 5, the three listed entries and the text "driver", so a change here reaches far beyond
// this class.
class SimTest : public ::testing::Test {
 protected:
  // The order matters: the reset comes first, then the drives, then parents before children. The
  // ASSERTs stop a test from running on a half-built tree, where its failures would mislead.
  void SetUp() override {
    reset_machine();
    sim_add_drive('A', 1000);
    sim_add_drive('C', 100000);
    sim_set_current('C', "\\");
    ASSERT_TRUE(sim_mkdir("C:\\DRIVERS"));
    ASSERT_TRUE(sim_mkdir("C:\\DRIVERS\\SUB"));
    ASSERT_TRUE(sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", "driver"));
  }
  // The machine's state is shared by the whole test program, so it is cleared here too; settings
  // such as faults, version or fold table must not reach the next test.
  void TearDown() override { reset_machine(); }

  // The error of a call expected to fail, or 0 when it succeeded.
  static uint16_t error_of(int32_t result) { return result < 0 ? sys_last_error() : 0; }
};

// Turns both outcomes into text, so that one "expected" column in a table can hold either a path
// or "error N" with the DOS error number.
std::string truename(const char* path) {
  char buffer[DOS_TRUENAME_SIZE];
  // With no zero byte in the buffer beforehand, the result can compare equal only if the call
  // writes its own terminator.
  memset(buffer, 'x', sizeof buffer);
  if (sys_truename(path, buffer) < 0) return "error " + std::to_string(sys_last_error());
  return buffer;
}

// The drive is counted as the call counts it: 0 is the current drive, 1 is A:, 3 is C:. The answer
// has neither drive letter nor leading backslash, so a root gives the empty string.
std::string current_dir(uint8_t drive) {
  char buffer[DOS_CURDIR_SIZE];
  if (sys_current_dir(drive, buffer) < 0)
    return "error " + std::to_string(sys_last_error());
  return buffer;
}

TEST_F(SimTest, PathsResolveAndFoldLikeMsDos) {
  // The relative cases below start from here: "..\QZDEVICE.SYS" drops SUB and gives
  // C:\DRIVERS\QZDEVICE.SYS, while "X.TXT" lands in SUB itself.
  sim_set_current('C', "\\DRIVERS\\SUB");
  // Most of these paths name nothing on the disk. The answer comes from the text, the current
  // directory and the drive list, so X.TXT resolves although it does not exist, but D:\X fails for
  // want of the drive.
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"},
      {"c:\\drivers\\qzdevice.sys", "C:\\DRIVERS\\QZDEVICE.SYS"},
      {"..\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"},
      {"C:..\\.\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"},
      {"\\DRIVERS\\SUB\\..\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS"},
      {"X.TXT", "C:\\DRIVERS\\SUB\\X.TXT"},
      {"C:", "C:\\DRIVERS\\SUB"},
      {"C:\\", "C:\\"},
      {"A:X", "A:\\X"},
      // Long parts are cut to 8.3, not refused.
      {"C:\\DRIVERSXYZ\\QZDEVICEXX.SYSTEM", "C:\\DRIVERSX\\QZDEVICE.SYS"},
      {"C:\\LONGNAMEDIR.EXTENSION\\F", "C:\\LONGNAME.EXT\\F"},
      {"*.*", "C:\\DRIVERS\\SUB\\????????.???"},
      {"C:\\DRIVERS\\\\X", "C:\\DRIVERS\\X"},  // empty component skipped
      {"C:\\..", "error 3"},                   // above the root
      {"D:\\X", "error 3"},                    // missing drive
  };
  for (const Case& c : cases) EXPECT_EQ(truename(c.path), c.expected) << c.path;

  // The folded name reaches the same file for every service.
  EXPECT_EQ(error_of(sys_find_first("..\\qzdevicexyz.sysx", 0)), 0);
  // Combines a drive-relative path, mixed case and a long name: QZDEVICELONG is cut to its first
  // eight characters, QZDEVICE, and so opens the planted file.
  int32_t handle = sys_open("c:..\\QzDeviceLong.Sys", DOS_OPEN_READ);
  // Handles 0 to 4 are taken from the start, so a file gets 5 or more. An ASSERT is used because
  // the close that follows needs a real handle.
  ASSERT_GE(handle, 5);
  EXPECT_EQ(sys_close(handle), 0);
  // ".." is applied to the text, as MS-DOS does: the directory it leaves
  // need not exist.
  handle = sys_open("c:\\NOSUCH\\..\\drivers\\QZDEVICE.SYS", DOS_OPEN_READ);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(sys_close(handle), 0);
}

// What 60h answered on MS-DOS 4.00, with C: holding DIR\FILE.TXT.
TEST_F(SimTest, TruenameAnswersAsMeasuredOnMsDos4) {
  ASSERT_TRUE(sim_mkdir("C:\\DIR"));
  ASSERT_TRUE(sim_write_file("C:\\DIR\\FILE.TXT", "file"));
  // DIRXXXXXX9 has ten characters and is cut to the eight of DIRXXXXX. A trailing dot or "\."
  // vanishes and a slash turns into a backslash, but a trailing backslash is kept in the answer.
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\DIR.", "C:\\DIR"},   {"C:\\DIRXXXXXX9", "C:\\DIRXXXXX"},
      {"C:/DIR\\", "C:\\DIR\\"}, {"C:\\DIR\\\\X", "C:\\DIR\\X"},
      {"C:\\DIR\\.", "C:\\DIR"}, {"A:\\X\\..\\Y.TXT", "A:\\Y.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(truename(c.path), c.expected) << c.path;
}

std::string drive_entry(uint8_t drive) {
  char path[DOS_DRIVE_ENTRY_PATH_SIZE];
  memset(path, 'x', sizeof path);
  int32_t flags = sys_drive_entry(drive, path);
  if (flags < 0) return "error " + std::to_string(sys_last_error());
  return std::to_string(flags) + " " + path;
}

// JOIN D: C:\DJOIN as measured on MS-DOS 4.00: C:\DJOIN reaches D:'s root, D:
// itself is gone, 60h names the path on D: (Enhanced DR-DOS keeps it), and
// D:'s current directory structure holds C:\DJOIN with flags 6000h.
TEST_F(SimTest, JoinedDriveAsMeasuredOnMsDos4) {
  sim_add_drive('D', 100000);
  ASSERT_TRUE(sim_mkdir("D:\\SUB"));
  ASSERT_TRUE(sim_write_file("D:\\SUB\\X.TXT", "x"));
  EXPECT_FALSE(sim_join_drive('D', "C:\\NONE"));
  EXPECT_FALSE(sim_join_drive('D', "D:\\SUB"));
  ASSERT_TRUE(sim_mkdir("C:\\DJOIN"));
  ASSERT_TRUE(sim_join_drive('D', "C:\\DJOIN"));
  EXPECT_EQ(sys_find_first("C:\\DJOIN\\SUB\\X.TXT", 0), 0);
  EXPECT_EQ(error_of(sys_find_first("D:\\SUB\\X.TXT", 0)), DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(truename("c:\\djoin\\sub\\x.txt"), "D:\\SUB\\X.TXT");
  EXPECT_EQ(drive_entry(3), std::to_string(0x6000) + " C:\\DJOIN");
  EXPECT_EQ(drive_entry(2), std::to_string(0x4000) + " C:\\");
  EXPECT_EQ(drive_entry(4), "0 E:\\");
  EXPECT_EQ(drive_entry(5), "error 15");  // past LASTDRIVE (E:)
  sim_set_oem(0xEE);
  EXPECT_EQ(truename("c:\\djoin\\sub\\x.txt"), "C:\\DJOIN\\SUB\\X.TXT");
  // The files stay listed under the joined drive's own letter.
  EXPECT_EQ(sim_list_all().back().path, "D:\\SUB\\X.TXT");
}

// The structures are there from 3.1 on; a SUBST drive's holds its directory.
TEST_F(SimTest, DriveEntriesFromDos31On) {
  ASSERT_TRUE(sim_add_alias_drive('E', "C:\\DRIVERS", SIM_ALIAS_SUBST));
  struct Case {
    uint8_t major, minor;
    std::string expected;
  };
  const Case cases[] = {{2, 11, "error 1"},
                        {3, 0, "error 1"},
                        {3, 10, std::to_string(0x5000) + " C:\\DRIVERS"}};
  for (const Case& c : cases) {
    sim_set_version(c.major, c.minor);
    EXPECT_EQ(drive_entry(4), c.expected) << (int)c.major << "." << (int)c.minor;
  }
}

// MS-DOS 4.00, FreeDOS and DOSBox skip an empty part inside a path in every
// call; a trailing backslash still names no file.
TEST_F(SimTest, EmptyPathPartIsSkippedByEveryCall) {
  EXPECT_EQ(error_of(sys_find_first("C:\\DRIVERS\\\\*.*", 0)), 0);
  // Empty parts are skipped after the drive as well as further in, and also where a backslash and
  // a slash meet.
  EXPECT_EQ(error_of(sys_find_first("C:\\\\DRIVERS\\/QZDEVICE.SYS", 0)), 0);
  int32_t handle = sys_open("C:\\DRIVERS\\\\QZDEVICE.SYS", DOS_OPEN_READ);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(sys_close(handle), 0);
  handle = sys_create("C:\\DRIVERS\\\\\\NEW.SYS", DOS_ATTR_NORMAL);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(sys_close(handle), 0);
  // Looking the file up by its plain path shows that the create stored it under the normal name,
  // not under one with empty parts.
  EXPECT_TRUE(sim_exists("C:\\DRIVERS\\NEW.SYS"));
  EXPECT_EQ(error_of(sys_delete("C:\\DRIVERS\\\\NEW.SYS")), 0);
  EXPECT_FALSE(sim_exists("C:\\DRIVERS\\NEW.SYS"));
  // The error is "path not found", not "file not found": the trailing backslash makes QZDEVICE.SYS
  // count as a directory, which it is not.
  EXPECT_EQ(error_of(sys_open("C:\\DRIVERS\\QZDEVICE.SYS\\", DOS_OPEN_READ)),
            DOSERR_PATH_NOT_FOUND);
}

TEST_F(SimTest, CurrentDirectoryAndDrive) {
  // This call counts from A: = 0, so C: is 2, whereas the directory call below counts from A: = 1
  // and knows C: as 3. Mixing the two is off by one drive.
  EXPECT_EQ(sys_current_drive(), 2);
  EXPECT_EQ(current_dir(0), "");
  sim_set_current('C', "\\DRIVERS\\SUB");
  EXPECT_EQ(current_dir(0), "DRIVERS\\SUB");
  EXPECT_EQ(current_dir(3), "DRIVERS\\SUB");
  // Each drive keeps its own current directory: the change on C: leaves A: at its root.
  EXPECT_EQ(current_dir(1), "");
  EXPECT_EQ(current_dir(2), "error 15");   // B: absent
  EXPECT_EQ(current_dir(27), "error 15");  // beyond Z:
}

TEST_F(SimTest, TruenameIsMissingOnDos2) {
  // Overrides the default version, whose major number is 5. Error 1 is the answer to a function
  // this version does not have.
  sim_set_version(2, 11);
  EXPECT_EQ(truename("C:\\X"), "error 1");
  EXPECT_EQ(sys_dos_major(), 2);
}

// The mask does not select by equality. Hidden (02h), system (04h) and directory (10h) are bits an
// entry may have only if the mask has them too; read-only (01h) and archive (20h) do not matter.
// HIDSYS (06h) is therefore missed by mask 02h, which leaves 04h uncovered, and found by 06h and
// 16h. HIDDIR (12h) needs both 02h and 10h, so of these masks only 16h finds it.
TEST_F(SimTest, FindFirstAttributeMasks) {
  ASSERT_TRUE(sim_mkdir("C:\\T"));
  const struct {
    const char* name;
    uint8_t attributes;
  } entries[] = {{"NORMAL", 0x00}, {"READONLY", 0x01}, {"ARCHIVE", 0x20},
                 {"HIDDEN", 0x02}, {"SYSTEM", 0x04},   {"HIDSYS", 0x06}};
  for (const auto& e : entries)
    ASSERT_TRUE(sim_write_file(std::string("C:\\T\\") + e.name, "x", e.attributes));
  ASSERT_TRUE(sim_mkdir("C:\\T\\DIR"));
  ASSERT_TRUE(sim_mkdir("C:\\T\\HIDDIR", 0x12));

  // The position of a mask here is its column in the table below; adding or moving one means
  // changing each row and the size of the found array. Mask 08h finds the same entries as 00h.
  const uint8_t masks[] = {0x00, 0x02, 0x04, 0x06, 0x10, 0x16, 0x08};
  // Expected match for each mask above, in that order.
  const struct {
    const char* name;
    bool found[7];
  } table[] = {
      {"NORMAL", {1, 1, 1, 1, 1, 1, 1}},  {"READONLY", {1, 1, 1, 1, 1, 1, 1}},
      {"ARCHIVE", {1, 1, 1, 1, 1, 1, 1}}, {"HIDDEN", {0, 1, 0, 1, 0, 1, 0}},
      {"SYSTEM", {0, 0, 1, 1, 0, 1, 0}},  {"HIDSYS", {0, 0, 0, 1, 0, 1, 0}},
      {"DIR", {0, 0, 0, 0, 1, 1, 0}},     {"HIDDIR", {0, 0, 0, 0, 0, 1, 0}},
  };
  for (const auto& row : table) {
    for (size_t i = 0; i < sizeof masks; ++i) {
      // The full name is searched for, not a wildcard, so each result speaks for one entry alone.
      std::string path = std::string("C:\\T\\") + row.name;
      int32_t result = sys_find_first(path.c_str(), masks[i]);
      EXPECT_EQ(result == 0, row.found[i]) << row.name << " mask " << int(masks[i]);
      if (result != 0) {
        // An entry hidden by its attributes gives the same error as one that does not exist; the
        // caller cannot tell the two apart.
        EXPECT_EQ(sys_last_error(), DOSERR_NO_MORE_FILES);
      }
    }
  }
}

TEST_F(SimTest, FindFirstWildcards) {
  ASSERT_TRUE(sim_mkdir("C:\\W"));
  ASSERT_TRUE(sim_write_file("C:\\W\\README", "x"));
  ASSERT_TRUE(sim_write_file("C:\\W\\AB.TXT", "x"));
  struct Case {
    const char* pattern;
    uint8_t mask;
    uint16_t expected;  // 0: found
  } cases[] = {
      {"C:\\W\\*.*", 0, 0},
      {"C:\\W\\*", 0, 0},  // README has no extension
      {"C:\\W\\*.TXT", 0, 0},
      {"C:\\W\\?.TXT", 0, DOSERR_NO_MORE_FILES},
      {"C:\\W\\??.TXT", 0, 0},
      {"C:\\W\\A*.T?T", 0, 0},
      {"C:\\W\\AB*", 0, DOSERR_NO_MORE_FILES},  // "*" leaves the extension blank
      {"C:\\W\\R*ZZZ.*", 0, 0},                 // nothing counts after "*"
      {"C:\\W\\readme", 0, 0},
      {"C:\\W\\*.SYS", 0, DOSERR_NO_MORE_FILES},
      {"C:\\NOWHERE\\*.*", 0, DOSERR_PATH_NOT_FOUND},
      {"C:\\W\\README\\*.*", 0, DOSERR_PATH_NOT_FOUND},  // a file is no directory
      {"D:\\*.*", 0, DOSERR_PATH_NOT_FOUND},
      // "." and ".." are entries of a subdirectory, seen with 10h only.
      {"C:\\DRIVERS\\SUB\\*.*", 0, DOSERR_NO_MORE_FILES},
      {"C:\\DRIVERS\\SUB\\*.*", 0x10, 0},
      {"C:\\DRIVERS\\SUB\\..", 0x10, 0},
      {"C:\\DRIVERS\\..", 0x10, 0},
      {"C:\\DRIVERS\\..", 0, DOSERR_NO_MORE_FILES},
      {"C:\\.", 0x10, DOSERR_NO_MORE_FILES},
      {"C:\\*.*", 0x10, 0},                     // DRIVERS
      {"A:\\*.*", 0x16, DOSERR_NO_MORE_FILES},  // a root has no "." entries
  };
  // The mask is not printed on failure, so for a pattern that occurs twice, such as
  // C:\DRIVERS\SUB\*.*, compare the expected value to see which case failed.
  for (const Case& c : cases)
    EXPECT_EQ(error_of(sys_find_first(c.pattern, c.mask)), c.expected) << c.pattern;
}

TEST_F(SimTest, AccessRules) {
  // 21h is read-only plus archive. The read-only bit is what refuses writing, creating and
  // deleting below; the hidden bit of HID.TXT does not hinder an open by name.
  ASSERT_TRUE(sim_write_file("C:\\RO.TXT", "ro", 0x21));
  ASSERT_TRUE(sim_write_file("C:\\HID.TXT", "hidden", 0x02));
  enum Op { OPEN_R, OPEN_W, OPEN_RW, CREATE, DELETE };
  // Errors tell how far a path got: a missing last name is "file not found", a missing directory
  // or drive before it "path not found", and an entry that exists but may not be used that way
  // "access denied". A wildcard in an open is treated as a name that is not there.
  struct Case {
    Op op;
    const char* path;
    uint16_t expected;
  } cases[] = {
      {OPEN_R, "C:\\RO.TXT", 0},
      {OPEN_W, "C:\\RO.TXT", DOSERR_ACCESS_DENIED},
      {OPEN_RW, "C:\\RO.TXT", DOSERR_ACCESS_DENIED},
      {OPEN_RW, "C:\\HID.TXT", 0},
      {OPEN_R, "C:\\DRIVERS", DOSERR_ACCESS_DENIED},
      {OPEN_R, "C:\\MISSING", DOSERR_FILE_NOT_FOUND},
      {OPEN_R, "C:\\NODIR\\X", DOSERR_PATH_NOT_FOUND},
      {OPEN_R, "D:\\X", DOSERR_PATH_NOT_FOUND},
      {OPEN_R, "C:\\*.TXT", DOSERR_FILE_NOT_FOUND},
      {CREATE, "C:\\RO.TXT", DOSERR_ACCESS_DENIED},
      {CREATE, "C:\\DRIVERS", DOSERR_ACCESS_DENIED},
      {CREATE, "C:\\NODIR\\X", DOSERR_PATH_NOT_FOUND},
      {CREATE, "D:\\X", DOSERR_PATH_NOT_FOUND},
      {DELETE, "C:\\RO.TXT", DOSERR_ACCESS_DENIED},
      {DELETE, "C:\\MISSING", DOSERR_FILE_NOT_FOUND},
      {DELETE, "C:\\DRIVERS", DOSERR_ACCESS_DENIED},
      {DELETE, "C:\\NODIR\\X", DOSERR_PATH_NOT_FOUND},
  };
  // Taken before the table runs, to prove that refused calls, and opens without a write, leave
  // each entry and its bytes as they were.
  std::vector<SimEntry> before = sim_list_all();
  for (const Case& c : cases) {
    int32_t result = -1;
    switch (c.op) {
      case OPEN_R:
        result = sys_open(c.path, DOS_OPEN_READ);
        break;
      case OPEN_W:
        result = sys_open(c.path, DOS_OPEN_WRITE);
        break;
      case OPEN_RW:
        result = sys_open(c.path, DOS_OPEN_READ_WRITE);
        break;
      case CREATE:
        result = sys_create(c.path, DOS_ATTR_NORMAL);
        break;
      case DELETE:
        result = sys_delete(c.path);
        break;
    }
    EXPECT_EQ(error_of(result), c.expected) << c.op << " " << c.path;
    // Gives back each handle the table opened, so that later cases are not refused for lack of
    // one. A successful delete returns 0, which is no handle to close.
    if (result > 0 && c.op != DELETE) sys_close(result);
  }
  // An ASSERT, since the loop indexes the new list by the length of the old one.
  ASSERT_EQ(sim_list_all().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(sim_list_all()[i].path, before[i].path);
    EXPECT_EQ(sim_list_all()[i].bytes, before[i].bytes);
  }
}

TEST_F(SimTest, CreateTruncatesAndMakesTheFileNormal) {
  ASSERT_TRUE(sim_write_file("C:\\HID.TXT", "hidden", 0x02));
  int32_t handle = sys_create("C:\\HID.TXT", DOS_ATTR_NORMAL);
  ASSERT_GE(handle, 5);
  // The old content is gone as soon as the create returns, before anything is written or closed.
  EXPECT_EQ(sim_read_file("C:\\HID.TXT"), "");
  // The entry takes the attributes of the create, not its old ones: 02h is replaced by the archive
  // bit alone.
  EXPECT_EQ(sim_attributes("C:\\HID.TXT"), DOS_ATTR_ARCHIVE);
  EXPECT_EQ(sys_write(handle, "new", 3), 3);
  EXPECT_EQ(sys_close(handle), 0);
  EXPECT_EQ(sim_read_file("C:\\HID.TXT"), "new");

  handle = sys_create("C:\\DRIVERS\\NEW.TXT", DOS_ATTR_NORMAL);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(sys_close(handle), 0);
  EXPECT_TRUE(sim_exists("C:\\DRIVERS\\NEW.TXT"));
}

// 3Ch gives the entry the attributes asked for (and the archive bit), with
// a handle that writes all the same; 43h/00h reads them back.
TEST_F(SimTest, CreateWithAttributesAndReadThemBack) {
  const uint8_t kept = DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
  // The set with read-only comes last on purpose. The earlier files are deleted at the end of
  // their round so that the next create starts fresh, but a read-only file refuses both delete and
  // create and stays in place.
  for (uint8_t attributes : {(uint8_t)DOS_ATTR_HIDDEN, (uint8_t)DOS_ATTR_SYSTEM, kept}) {
    int32_t handle = sys_create("C:\\MADE.SYS", attributes);
    ASSERT_GE(handle, 5) << (int)attributes;
    // Writing through the handle of the create works even when the entry itself is read-only; the
    // bit takes effect for later opens and creates.
    EXPECT_EQ(sys_write(handle, "new", 3), 3) << (int)attributes;
    EXPECT_EQ(sys_close(handle), 0);
    EXPECT_EQ(sim_read_file("C:\\MADE.SYS"), "new") << (int)attributes;
    EXPECT_EQ(sys_get_attributes("c:\\made.sys"), attributes | DOS_ATTR_ARCHIVE);
    if (attributes & DOS_ATTR_READ_ONLY) {
      EXPECT_EQ(error_of(sys_create("C:\\MADE.SYS", DOS_ATTR_NORMAL)),
                DOSERR_ACCESS_DENIED);
    } else {
      EXPECT_EQ(sys_delete("C:\\MADE.SYS"), 0);
    }
  }
  EXPECT_EQ(sys_get_attributes("C:\\DRIVERS"), DOS_ATTR_DIRECTORY);
  EXPECT_EQ(error_of(sys_get_attributes("C:\\NONE.SYS")), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(error_of(sys_get_attributes("C:\\NODIR\\X")), DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(sim_call_function(SIM_GET_ATTRIBUTES), 0x43);
}

// 56h and 41h as measured on MS-DOS 4.00, FreeDOS 2040 and EDR-DOS: a
// rename keeps a hidden or read-only file's bits and is refused onto a name
// that exists; 41h deletes hidden and system files, not read-only ones.
TEST_F(SimTest, RenameDeleteAndSetAttributesAsMeasured) {
  const struct {
    uint8_t attributes;
    uint16_t delete_error;
  } cases[] = {
      {DOS_ATTR_HIDDEN, DOSERR_NONE},
      {DOS_ATTR_SYSTEM, DOSERR_NONE},
      {DOS_ATTR_READ_ONLY, DOSERR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    sim_write_file("C:\\OLD.SYS", "bytes", c.attributes);
    EXPECT_EQ(error_of(sys_rename("C:\\OLD.SYS", "C:\\DRIVERS\\QZDEVICE.SYS")),
              DOSERR_ACCESS_DENIED)
        << (int)c.attributes;
    EXPECT_EQ(sys_rename("C:\\OLD.SYS", "c:\\new.sys"), 0) << (int)c.attributes;
    EXPECT_EQ(sim_attributes("C:\\NEW.SYS"), c.attributes);
    EXPECT_EQ(sim_read_file("C:\\NEW.SYS"), "bytes");
    EXPECT_FALSE(sim_exists("C:\\OLD.SYS"));
    EXPECT_EQ(error_of(sys_delete("C:\\NEW.SYS")), c.delete_error) << (int)c.attributes;
  }
  EXPECT_EQ(error_of(sys_rename("C:\\NONE.SYS", "C:\\X.SYS")), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(error_of(sys_rename("C:\\DRIVERS\\QZDEVICE.SYS", "A:\\X.SYS")), 0x11);
  sys_disk_reset();
  EXPECT_EQ(sim_call_function(SIM_RENAME), 0x56);
  EXPECT_EQ(sim_call_function(SIM_DISK_RESET), 0x0D);
}

// DOSBox's disk images: a zero-byte write neither cuts nor extends, nor
// marks the file; other drives and other writes are as before.
TEST_F(SimTest, ZeroByteWriteIgnoredOnADriveSetSo) {
  ASSERT_TRUE(sim_write_file("C:\\OLD.SYS", "0123456789", DOS_ATTR_HIDDEN));
  ASSERT_TRUE(sim_write_file("A:\\OLD.SYS", "0123456789"));
  // Set for C: only; A: goes through the same calls and shows the normal behaviour beside it.
  sim_set_zero_write_ignored('C', true);
  for (const char* path : {"C:\\OLD.SYS", "A:\\OLD.SYS"}) {
    int32_t handle = sys_open(path, DOS_OPEN_READ_WRITE);
    ASSERT_GE(handle, 5);
    // On A: this zero-byte write cuts the file to "0123", and the one at position 20 then extends
    // it to 20 bytes, which gives the 16 zeros expected below. On C: both still return 0, so the
    // return value does not reveal that nothing happened.
    EXPECT_EQ(sys_seek(handle, 4, DOS_SEEK_SET), 4);
    EXPECT_EQ(sys_write(handle, "", 0), 0);
    EXPECT_EQ(sys_seek(handle, 20, DOS_SEEK_SET), 20);
    EXPECT_EQ(sys_write(handle, "", 0), 0);
    EXPECT_EQ(sys_close(handle), 0);
  }
  EXPECT_EQ(sim_read_file("C:\\OLD.SYS"), "0123456789");
  // No archive bit has been added, which shows that the ignored writes did not count as a change.
  EXPECT_EQ(sim_attributes("C:\\OLD.SYS"), DOS_ATTR_HIDDEN);
  EXPECT_EQ(sim_read_file("A:\\OLD.SYS"), std::string("0123") + std::string(16, '\0'));

  int32_t handle = sys_open("C:\\OLD.SYS", DOS_OPEN_READ_WRITE);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(sys_write(handle, "AB", 2), 2);
  EXPECT_EQ(sys_close(handle), 0);
  EXPECT_EQ(sim_read_file("C:\\OLD.SYS"), "AB23456789");
  sim_set_zero_write_ignored('C', false);
  // A fresh handle stands at position 0, so with the setting off again the zero-byte write cuts
  // the whole file away.
  handle = sys_open("C:\\OLD.SYS", DOS_OPEN_READ_WRITE);
  EXPECT_EQ(sys_write(handle, "", 0), 0);
  EXPECT_EQ(sys_close(handle), 0);
  EXPECT_EQ(sim_read_file("C:\\OLD.SYS"), "");
}

// A country's table folds bytes of 80h and more in every name the
// simulated MS-DOS resolves; ASCII folds as always and cannot be changed.
TEST_F(SimTest, CountryTableFoldsHighBytesInNames) {
  ASSERT_TRUE(sim_mkdir("C:\\INSTALLE"));
  ASSERT_TRUE(sim_write_file("C:\\INSTALLE\\QZDEVICE.SYS", "mine"));
  ASSERT_TRUE(sim_write_file("C:\\M\x9aNCHEN", "munich"));
  // Before the table is set, byte 82h stays as it is, so the path does not lead to INSTALLE and
  // the open below fails at the directory.
  EXPECT_EQ(truename("C:\\INSTALL\x82"), "C:\\INSTALL\x82");
  EXPECT_EQ(error_of(sys_open("C:\\INSTALL\x82\\QZDEVICE.SYS", DOS_OPEN_READ)),
            DOSERR_PATH_NOT_FOUND);

  // From here on 82h is read as E and 81h as 9Ah, which makes the paths below meet the names
  // planted above.
  sim_set_fold(0x82, 'E');
  sim_set_fold(0x81, 0x9A);
  // Were this accepted, the "e" in qzdevice.sys would come out as X in the next check instead of
  // E.
  sim_set_fold('e', 'X');  // below 80h: ignored
  EXPECT_EQ(truename("c:\\install\x82\\qzdevice.sys"), "C:\\INSTALLE\\QZDEVICE.SYS");
  EXPECT_EQ(truename("C:\\M\x81nchen"), "C:\\M\x9aNCHEN");
  EXPECT_EQ(truename("C:\\\x83"), "C:\\\x83");  // not in the table
  int32_t handle = sys_open("C:\\INSTALL\x82\\QZDEVICE.SYS", DOS_OPEN_READ);
  ASSERT_GE(handle, 5);
  char buffer[8];
  // The file holds the four bytes of "mine"; a read that asks for eight returns only what is
  // there.
  EXPECT_EQ(sys_read(handle, buffer, sizeof buffer), 4);
  EXPECT_EQ(sys_close(handle), 0);
  EXPECT_EQ(error_of(sys_find_first("C:\\M\x81NCHEN", 0)), 0);
  EXPECT_EQ(sim_read_file("C:\\M\x81NCHEN"), "munich");

  // MS-DOS 2 folds by its table as well; it only has no 60h to show it.
  sim_set_version(2, 0);
  EXPECT_EQ(error_of(sys_find_first("C:\\INSTALL\x82\\QZDEVICE.SYS", 0)), 0);
  // The reset also drops the fold table and the drives, so C: must be added again before 82h can
  // be seen to stay unfolded.
  reset_machine();
  sim_add_drive('C', 1000);
  EXPECT_EQ(truename("C:\\\x82"), "C:\\\x82");
}

TEST_F(SimTest, ReadWriteSeek) {
  int32_t handle = sys_open("C:\\DRIVERS\\QZDEVICE.SYS", DOS_OPEN_READ_WRITE);
  // Exactly 5, the lowest free handle, since nothing else is open yet.
  ASSERT_EQ(handle, 5);
  char buffer[16];
  EXPECT_EQ(sys_read(handle, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "driv");
  // Four of the six bytes have been read, so 2 are left; the read after it returns 0, which means
  // the end of the file and is not an error.
  EXPECT_EQ(sys_read(handle, buffer, 16), 2);
  EXPECT_EQ(sys_read(handle, buffer, 16), 0);
  // Two before the end of a 6-byte file is position 4. The write of "ERS!" replaces "er" and adds
  // two bytes, leaving "drivERS!" and position 8.
  EXPECT_EQ(sys_seek(handle, -2, DOS_SEEK_END), 4);
  EXPECT_EQ(sys_write(handle, "ERS!", 4), 4);
  EXPECT_EQ(sys_seek(handle, 0, DOS_SEEK_CUR), 8);
  EXPECT_EQ(sys_seek(handle, 1, DOS_SEEK_SET), 1);
  // From position 1, going back 2 would lead to -1, before the start of the file. That is refused,
  // whereas a position past the end is allowed.
  EXPECT_EQ(error_of(sys_seek(handle, -2, DOS_SEEK_CUR)), 0x19);
  EXPECT_EQ(sys_seek(handle, 0, DOS_SEEK_CUR), 1);  // unchanged by the failure
  EXPECT_EQ(sys_seek(handle, 10, DOS_SEEK_SET), 10);
  EXPECT_EQ(sys_write(handle, "Z", 1), 1);  // past the end: the gap is filled
  EXPECT_EQ(sys_close(handle), 0);
  // The length 11 is passed explicitly because the text holds two zero bytes (positions 8 and 9),
  // and a string built without it would stop at the first.
  EXPECT_EQ(sim_read_file("C:\\DRIVERS\\QZDEVICE.SYS"), std::string("drivERS!\0\0Z", 11));

  handle = sys_open("C:\\DRIVERS\\QZDEVICE.SYS", DOS_OPEN_READ);
  // The open mode is kept with the handle and checked on each transfer, in both directions. This
  // is apart from the file's attributes, which would permit either here.
  EXPECT_EQ(error_of(sys_write(handle, "x", 1)), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(sys_close(handle), 0);
  handle = sys_open("C:\\DRIVERS\\QZDEVICE.SYS", DOS_OPEN_WRITE);
  EXPECT_EQ(error_of(sys_read(handle, buffer, 1)), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(sys_close(handle), 0);
  EXPECT_EQ(error_of(sys_read(handle, buffer, 1)), DOSERR_INVALID_HANDLE);
}

TEST_F(SimTest, HandlesAreLowestFreeAndBounded) {
  sim_set_max_handles(8);  // 0-4 predefined, 5-7 for files
  const char* path = "C:\\DRIVERS\\QZDEVICE.SYS";
  EXPECT_EQ(sys_open(path, DOS_OPEN_READ), 5);
  EXPECT_EQ(sys_open(path, DOS_OPEN_READ), 6);
  // A create draws from the same handles as an open, so this takes the last of the three.
  EXPECT_EQ(sys_create("C:\\NEW", DOS_ATTR_NORMAL), 7);
  EXPECT_EQ(sim_open_files(), 3);
  EXPECT_EQ(error_of(sys_open(path, DOS_OPEN_READ)), DOSERR_TOO_MANY_OPEN);
  // No handle: the create fails before it touches the directory.
  EXPECT_EQ(error_of(sys_create("C:\\OTHER", DOS_ATTR_NORMAL)), DOSERR_TOO_MANY_OPEN);
  EXPECT_FALSE(sim_exists("C:\\OTHER"));
  EXPECT_EQ(sys_close(6), 0);
  // The freed 6 is handed out again although it lies between two handles still in use.
  EXPECT_EQ(sys_open(path, DOS_OPEN_READ), 6);
  EXPECT_EQ(sys_close(5), 0);
  EXPECT_EQ(sys_close(6), 0);
  EXPECT_EQ(sys_close(7), 0);
  EXPECT_EQ(error_of(sys_close(7)), DOSERR_INVALID_HANDLE);
  EXPECT_EQ(error_of(sys_close(99)), DOSERR_INVALID_HANDLE);
  EXPECT_EQ(sim_open_files(), 0);
}

TEST_F(SimTest, CapacityLimitsGrowth) {
  // With 10 bytes free the steps are easy to follow: writing 7 leaves 3, the ten-byte overwrite
  // grows the file by just 3 and leaves 0, the cut to 4 gives back 6, and extending to 8 takes 4
  // and leaves 2.
  sim_set_drive_free('A', 10);
  int32_t handle = sys_create("A:\\F", DOS_ATTR_NORMAL);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(sys_write(handle, "0123456", 7), 7);
  EXPECT_EQ(sim_drive_free('A'), 3u);
  // Overwriting inside the file needs no space.
  EXPECT_EQ(sys_seek(handle, 0, DOS_SEEK_SET), 0);
  EXPECT_EQ(sys_write(handle, "ABCDEFGHIJ", 10), 10);
  EXPECT_EQ(sim_read_file("A:\\F"), "ABCDEFGHIJ");
  EXPECT_EQ(sim_drive_free('A'), 0u);
  // A zero-byte write cuts the file at the position and frees the rest.
  EXPECT_EQ(sys_seek(handle, 4, DOS_SEEK_SET), 4);
  EXPECT_EQ(sys_write(handle, "", 0), 0);
  EXPECT_EQ(sim_read_file("A:\\F"), "ABCD");
  EXPECT_EQ(sim_drive_free('A'), 6u);
  // ... and extends it from a position past the end, as far as space allows.
  EXPECT_EQ(sys_seek(handle, 8, DOS_SEEK_SET), 8);
  EXPECT_EQ(sys_write(handle, "", 0), 0);
  EXPECT_EQ(sim_read_file("A:\\F"), std::string("ABCD\0\0\0\0", 8));
  EXPECT_EQ(sim_drive_free('A'), 2u);
  EXPECT_EQ(sys_close(handle), 0);
  // Deleting and re-creating give the bytes back.
  EXPECT_EQ(sys_delete("A:\\F"), 0);
  EXPECT_EQ(sim_drive_free('A'), 10u);
}

// A write that needs more room than is free: MS-DOS 4.00 stores nothing and
// returns 0 (also after a first write that fitted); FreeDOS stores what
// fits. Neither sets the carry.
TEST_F(SimTest, WriteOnAFullDiskByKernel) {
  // Both rows start with 10 bytes free and write 7, so the second write wants 6 where 3 are left.
  // The FFh row stores none of it and keeps the 3 free; the FDh row stores "abc" and fills the
  // disk.
  const struct {
    uint8_t oem;
    int32_t second;       // count of the write that does not fit
    const char* stored;   // the file afterwards
    uint32_t free_after;  // bytes free afterwards
  } cases[] = {
      {0xFF, 0, "0123456", 3},
      {0xFD, 3, "0123456abc", 0},
  };
  for (const auto& c : cases) {
    // Each round needs a new machine, or the first round's file and used space would carry over.
    // The reset takes away the fixture's drives, hence the new A:.
    reset_machine();
    sim_set_oem(c.oem);
    sim_add_drive('A', 10);
    int32_t handle = sys_create("A:\\F", DOS_ATTR_NORMAL);
    ASSERT_GE(handle, 5);
    EXPECT_EQ(sys_write(handle, "0123456", 7), 7);
    // A short count is not a negative result, so a caller that looks only for errors misses a full
    // disk. The unchanged last error shows that no failure was reported.
    uint16_t before = sys_last_error();
    EXPECT_EQ(sys_write(handle, "abcdef", 6), c.second) << (int)c.oem;
    EXPECT_EQ(sys_last_error(), before);
    EXPECT_EQ(sim_drive_free('A'), c.free_after) << (int)c.oem;
    // Once nothing fits, both store nothing.
    EXPECT_EQ(sys_write(handle, "0123456789x", 11), 0) << (int)c.oem;
    EXPECT_EQ(sys_close(handle), 0);
    EXPECT_EQ(sim_read_file("A:\\F"), c.stored) << (int)c.oem;
  }
}

TEST_F(SimTest, FaultsHitTheNthMatchingCall) {
  const char* path = "C:\\DRIVERS\\QZDEVICE.SYS";
  // The count runs over calls of the given kind. Without the fourth argument the fault strikes
  // once, so the third open works again.
  sim_fail_call(SIM_OPEN, 2, DOSERR_DRIVE_NOT_READY);
  int32_t first = sys_open(path, DOS_OPEN_READ);
  EXPECT_GE(first, 5);
  EXPECT_EQ(error_of(sys_open(path, DOS_OPEN_READ)), DOSERR_DRIVE_NOT_READY);
  int32_t third = sys_open(path, DOS_OPEN_READ);
  EXPECT_GE(third, 5);
  sys_close(first);
  sys_close(third);

  // Persistent: the n-th and every later one.
  sim_clear_faults();
  // The open that follows does not use up the count, because only reads match; the first read
  // passes and the second and third fail.
  sim_fail_call(SIM_READ, 2, DOSERR_GENERAL_FAILURE, true);
  int32_t handle = sys_open(path, DOS_OPEN_READ);
  char buffer[4];
  EXPECT_EQ(sys_read(handle, buffer, 2), 2);
  EXPECT_EQ(error_of(sys_read(handle, buffer, 2)), DOSERR_GENERAL_FAILURE);
  EXPECT_EQ(error_of(sys_read(handle, buffer, 2)), DOSERR_GENERAL_FAILURE);
  sim_clear_faults();
  // The one good read took "dr", so the position is still 2 and the four bytes left are "iver".
  EXPECT_EQ(sys_read(handle, buffer, 4), 4);  // the failed reads moved nothing
  EXPECT_EQ(std::string(buffer, 4), "iver");
  sys_close(handle);

  // A failing call changes nothing, and is logged with its error.
  sim_fail_call(SIM_ANY, 1, DOSERR_WRITE_PROTECT);
  EXPECT_EQ(error_of(sys_create("C:\\NEW", DOS_ATTR_NORMAL)), DOSERR_WRITE_PROTECT);
  EXPECT_FALSE(sim_exists("C:\\NEW"));
  EXPECT_EQ(sim_log().back().kind, SIM_CREATE);
  EXPECT_EQ(sim_log().back().path, "C:\\NEW");
  EXPECT_EQ(sim_log().back().result, -1);
  EXPECT_EQ(sim_log().back().error, DOSERR_WRITE_PROTECT);

  // Calls that cannot fail in MS-DOS ignore a fault.
  sim_clear_faults();
  // The fault is persistent and matches each kind, so the checks below show that these calls are
  // exempt, not that the fault was already used up. The default machine reports version 5 and
  // 60000 bytes of free memory.
  sim_fail_call(SIM_ANY, 1, DOSERR_GENERAL_FAILURE, true);
  EXPECT_EQ(sys_current_drive(), 2);
  EXPECT_EQ(sys_dos_major(), 5);
  EXPECT_EQ(sys_mem_avail(), 60000);
  EXPECT_EQ(sys_mem_alloc(10), nullptr);  // a fault on allocation gives null
  EXPECT_EQ(sim_allocated_bytes(), 0u);
}

TEST_F(SimTest, ShortWriteFault) {
  // The first number picks the write, counted from 1; the second is how many bytes it stores. The
  // position moves by the stored count only, so "ab", "c", nothing and "gh" join up without a gap.
  sim_short_write(2, 1);
  sim_short_write(3, 0);
  int32_t handle = sys_create("C:\\F", DOS_ATTR_NORMAL);
  EXPECT_EQ(sys_write(handle, "ab", 2), 2);
  EXPECT_EQ(sys_write(handle, "cd", 2), 1);
  EXPECT_EQ(sys_write(handle, "ef", 2), 0);
  EXPECT_EQ(sys_write(handle, "gh", 2), 2);
  sys_close(handle);
  EXPECT_EQ(sim_read_file("C:\\F"), "abcgh");
  // Only the five bytes written through the service are charged. The planted QZDEVICE.SYS does not
  // lower the free space.
  EXPECT_EQ(sim_drive_free('C'), 100000u - 5);
}

TEST_F(SimTest, CallLogAndFunctions) {
  // Finds nothing: the root of C: holds just the directory DRIVERS, and mask 0 does not match
  // directories. The log below records that failure with its error.
  sys_find_first("C:\\*.*", 0);
  sys_current_drive();
  sys_mem_avail();
  // Exactly three, so the sim_ calls that built the fixture are not logged; only the services are.
  ASSERT_EQ(sim_log().size(), 3u);
  EXPECT_EQ(sim_log()[0].kind, SIM_FIND_FIRST);
  EXPECT_EQ(sim_log()[0].count, 0u);
  EXPECT_EQ(sim_log()[0].error, DOSERR_NO_MORE_FILES);
  EXPECT_EQ(sim_count(SIM_FIND_FIRST), 1);
  EXPECT_EQ(sim_count(SIM_OPEN), 0);
  EXPECT_EQ(sim_call_function(SIM_FIND_FIRST), 0x4E);
  EXPECT_EQ(sim_call_function(SIM_OPEN), 0x3D);
  EXPECT_EQ(sim_call_function(SIM_INPUT_STATUS), 0x44);
  // -1 marks a kind that has no DOS function number of its own.
  EXPECT_EQ(sim_call_function(SIM_MEM_ALLOC), -1);
  EXPECT_EQ(sim_call_function(SIM_ENV_STRING), -1);
  // Runs over the whole range of kinds, so a new one that still gets the "?" name fails here.
  for (int kind = SIM_ANY; kind < SIM_CALL_KINDS; ++kind)
    EXPECT_STRNE(sim_call_name((SimCall)kind), "?");
}

TEST_F(SimTest, ConsoleInput) {
  sim_set_stdin(SIM_STDIN_CONSOLE, "y\x03");
  // Bit 80h set means a device, not a file; the redirected cases check the same bit for being
  // clear.
  EXPECT_EQ(sys_device_info(0), 0x80D3);
  EXPECT_EQ(sys_input_status(0), 0xFF);
  EXPECT_EQ(sys_key_echo(), 'y');
  EXPECT_EQ(sim_stdout(), "y");
  // Ctrl-C typed at the console ends the process.
  EXPECT_EQ(sim_run([] { sys_key_echo(); }), -2);
  EXPECT_EQ(sim_stdout(), "y^C\r\n");
  EXPECT_EQ(sys_input_status(0), 0x00);
  // So does a read from a console with no keys left, instead of hanging.
  EXPECT_EQ(sim_run([] { sys_key_echo(); }), -2);
}

TEST_F(SimTest, RedirectedInput) {
  sim_set_stdin(SIM_STDIN_FILE, "n");
  EXPECT_EQ(sys_device_info(0) & 0x80, 0);
  EXPECT_EQ(sys_input_status(0), 0xFF);
  EXPECT_EQ(sys_key_echo(), 'n');
  EXPECT_EQ(sys_input_status(0), 0x00);
  char byte = 'x';
  // Reading through the handle reports the end as a count of 0, unlike the key call below, which
  // waits for a byte that will not come. Input that may be redirected therefore needs a check of
  // the status first.
  EXPECT_EQ(sys_read(0, &byte, 1), 0);  // 3Fh: the end, carry clear
  EXPECT_EQ(sim_keys_left(), 0);
  // 01h there never returns on MS-DOS 4.00: the run ends as hung.
  EXPECT_FALSE(sim_hung());
  // The exit after the key call is there to tell the outcomes apart: if the key call returned, the
  // run would end with 0 instead of SIM_RUN_HUNG.
  EXPECT_EQ(sim_run([] {
              sys_key_echo();
              sys_exit(0);
            }),
            SIM_RUN_HUNG);
  EXPECT_TRUE(sim_hung());
  EXPECT_EQ(sim_log().back().kind, SIM_KEY_ECHO);
  EXPECT_EQ(sim_log().back().result, SIM_RUN_HUNG);
  EXPECT_EQ(sim_stdout(), "n");

  sim_set_stdin(SIM_STDIN_NUL, "");
  EXPECT_EQ(sys_device_info(0), 0x8084);
  EXPECT_EQ(sys_input_status(0), 0xFF);  // NUL is always ready
  // NUL gives a 0 at once instead of hanging, and that byte is not echoed, so the output is still
  // the earlier "n".
  EXPECT_EQ(sys_key_echo(), 0);
  EXPECT_EQ(sim_stdout(), "n");
}

TEST_F(SimTest, StandardOutput) {
  EXPECT_EQ(sys_device_info(1), 0x80D3);
  EXPECT_EQ(sys_write(1, "hi\r\n", 4), 4);
  EXPECT_EQ(sim_stdout(), "hi\r\n");
  sim_set_stdout_is_file(true);
  EXPECT_EQ(sys_device_info(1) & 0x80, 0);
  int32_t handle = sys_open("C:\\DRIVERS\\QZDEVICE.SYS", DOS_OPEN_READ);
  EXPECT_EQ(sys_device_info(handle) & 0x80, 0);
  sys_close(handle);
  // The number itself is still in the variable, but it means nothing once the handle is closed.
  EXPECT_EQ(error_of(sys_device_info(handle)), DOSERR_INVALID_HANDLE);
}

TEST_F(SimTest, StartupDataIsCopiedBounded) {
  sim_set_command_tail(" C:\\DRIVERS /B");
  sim_set_program_path("A:\\QZSETUP.EXE");
  sim_set_env({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"});
  // Room for seven characters and the terminator. The calls return the full length, 14 for the
  // tail, even though only " C:\DRI" was stored.
  char field[8];
  EXPECT_EQ(sys_command_tail(field, sizeof field), 14);
  EXPECT_STREQ(field, " C:\\DRI");
  EXPECT_EQ(sys_program_path(field, sizeof field), 14);
  EXPECT_STREQ(field, "A:\\QZSE");
  // The string has 8 characters and the buffer 8 bytes, yet the last one is lost to the
  // terminator. A result equal to the buffer size thus already means the text was cut.
  EXPECT_EQ(sys_env_string(1, field, sizeof field), 8);
  EXPECT_STREQ(field, "PATH=C:");
  // An index past the last string gives -1, which is how a caller walking the environment finds
  // its end.
  EXPECT_EQ(sys_env_string(2, field, sizeof field), -1);
  sim_set_program_path("");
  EXPECT_EQ(sys_program_path(field, sizeof field), -1);
}

TEST_F(SimTest, MemoryIsOneHeap) {
  sim_set_free_memory(1000);
  EXPECT_EQ(sys_mem_avail(), 1000);
  uint8_t* block = static_cast<uint8_t*>(sys_mem_alloc(1000));
  ASSERT_NE(block, nullptr);
  // Memory comes filled with something other than zero, so code that forgets to initialise a block
  // shows up in tests.
  EXPECT_NE(block[0], 0);  // not cleared
  EXPECT_EQ(sys_mem_avail(), 0);
  EXPECT_EQ(sys_mem_alloc(1), nullptr);
  EXPECT_EQ(sim_allocated_bytes(), 1000u);
  sys_mem_release(block);
  EXPECT_EQ(sim_allocated_bytes(), 0u);
  EXPECT_EQ(sys_mem_avail(), 1000);
  // A second release of the same block is counted as a bad one instead of ending the test program,
  // so tests can check for it afterwards.
  sys_mem_release(block);
  EXPECT_EQ(sim_bad_releases(), 1);
}

TEST_F(SimTest, RunReturnsTheExitStatus) {
  EXPECT_EQ(sim_run([] { sys_exit(7); }), 7);
  EXPECT_EQ(sim_log().back().kind, SIM_EXIT);
  // A program that simply returns without calling the exit service gives -3, distinct from a real
  // exit status and from the -2 of Ctrl-C.
  EXPECT_EQ(sim_run([] {}), -3);
}

TEST_F(SimTest, ListAllShowsEveryEntry) {
  std::vector<SimEntry> all = sim_list_all();
  // An ASSERT because the entries are indexed below. The "." and ".." that a search sees in a
  // subdirectory are not listed, which leaves three.
  ASSERT_EQ(all.size(), 3u);
  // Directories carry a trailing backslash and files do not, and a directory comes before what it
  // contains.
  EXPECT_EQ(all[0].path, "C:\\DRIVERS\\");
  EXPECT_EQ(all[0].attributes, 0x10);
  EXPECT_EQ(all[1].path, "C:\\DRIVERS\\QZDEVICE.SYS");
  EXPECT_EQ(all[1].bytes, "driver");
  EXPECT_EQ(all[2].path, "C:\\DRIVERS\\SUB\\");
}

}  // namespace
