// Finding CONFIG.SYS and updating it: the line tests and the whole step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/locate_config.h"
#include "config/update_config.h"
#include "machine.h"

namespace {

const char ON_LINE[] = "DEVICE = C:\\QZDEVICE.SYS /B\n";
const char OFF_LINE[] = "DEVICE = C:\\QZDEVICE.SYS\n";
const char* const ABSENT = nullptr;

struct UpdateCase {
  const char* what;
  const char* before;  // ABSENT: no CONFIG.SYS
  size_t before_size;
  Activation activation;
  ResultCode result;
  const char* after;
  size_t after_size;
};

#define BYTES(s) s, sizeof(s) - 1

// The case's CONFIG.SYS written on the machine set up, the update run, and
// its result, the file after it and the backup before it checked.
void expect_update(const UpdateCase& c) {
  std::string before(c.before, c.before_size);
  sim_write_file("C:\\CONFIG.SYS", before);
  const char* line = c.activation == Activation::ON ? ON_LINE : OFF_LINE;
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", line, c.activation), c.result) << c.what;
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), std::string(c.after, c.after_size))
      << c.what;
  EXPECT_EQ(sim_read_file("C:\\CONFIG.QZ5"), before) << c.what;
  EXPECT_EQ(sim_open_files(), 0) << c.what;
  EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
}

TEST(UpdateConfigSys, EditsTheFirstDeviceLineOrAppends) {
  const UpdateCase cases[] = {
      {"created", ABSENT, 0, Activation::ON, RC_OK,
       BYTES("\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n")},
      {"empty", BYTES(""), Activation::ON, RC_OK,
       BYTES("\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n")},
      {"no line end", BYTES("FILES=20"), Activation::OFF, RC_OK,
       BYTES("FILES=20\r\nDEVICE = C:\\QZDEVICE.SYS\r\n")},
      {"line end", BYTES("FILES=20\r\n"), Activation::ON, RC_OK,
       BYTES("FILES=20\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n")},
      {"lower case", BYTES("device = c:\\qzdevice.sys\r\n"), Activation::ON, RC_OK,
       BYTES("device = c:\\qzdevice.sys /B\r\n")},
      {"DEVICEHIGH cleared", BYTES("DEVICEHIGH=C:\\QZDEVICE.SYS /B\r\nX\r\n"),
       Activation::OFF, RC_OK, BYTES("DEVICEHIGH=C:\\QZDEVICE.SYS   \r\nX\r\n")},
      {"leading spaces", BYTES("  DEVICE=C:\\QZDEVICE.SYS\r\n"), Activation::ON, RC_OK,
       BYTES("  DEVICE=C:\\QZDEVICE.SYS /B\r\n")},
      {"REM is no device line", BYTES("REM DEVICE=C:\\QZDEVICE.SYS\r\n"), Activation::OFF,
       RC_OK, BYTES("REM DEVICE=C:\\QZDEVICE.SYS\r\nDEVICE = C:\\QZDEVICE.SYS\r\n")},
      // The kernel skips tabs before the keyword as it skips spaces.
      {"tab before DEVICE", BYTES("\tDEVICE=C:\\QZDEVICE.SYS\r\n"), Activation::ON, RC_OK,
       BYTES("\tDEVICE=C:\\QZDEVICE.SYS /B\r\n")},
      {"space, tab, space before DEVICE", BYTES(" \t DEVICE=C:\\QZDEVICE.SYS /B\r\n"),
       Activation::OFF, RC_OK, BYTES(" \t DEVICE=C:\\QZDEVICE.SYS   \r\n")},
      // MS-DOS has no menu prefixes: such a line is not the driver's.
      {"menu prefix under MS-DOS", BYTES("1?DEVICE=C:\\QZDEVICE.SYS\r\n"),
       Activation::OFF, RC_OK,
       BYTES("1?DEVICE=C:\\QZDEVICE.SYS\r\nDEVICE = C:\\QZDEVICE.SYS\r\n")},
      {"name at the first byte", BYTES("QZDEVICE.SYS\r\n"), Activation::OFF, RC_OK,
       BYTES("QZDEVICE.SYS\r\nDEVICE = C:\\QZDEVICE.SYS\r\n")},
      {"other directory kept, /B before /X", BYTES("DEVICE=C:\\OLD\\QZDEVICE.SYS /X\r\n"),
       Activation::ON, RC_OK, BYTES("DEVICE=C:\\OLD\\QZDEVICE.SYS /B /X\r\n")},
      {"tail of a longer name", BYTES("DEVICE=C:\\MYQZDEVICE.SYS /bx\r\n"),
       Activation::OFF, RC_OK, BYTES("DEVICE=C:\\MYQZDEVICE.SYS   x\r\n")},
      {"already as wanted", BYTES("DEVICE=C:\\QZDEVICE.SYS /B\n"), Activation::ON, RC_OK,
       BYTES("DEVICE=C:\\QZDEVICE.SYS /B\n")},
      {"only the first line",
       BYTES("DEVICE=A:\\QZDEVICE.SYS\r\nDEVICE=B:\\QZDEVICE.SYS\r\n"), Activation::ON,
       RC_OK, BYTES("DEVICE=A:\\QZDEVICE.SYS /B\r\nDEVICE=B:\\QZDEVICE.SYS\r\n")},
      {"a switch on the next line is not this line's",
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\n/B\r\n"), Activation::OFF, RC_OK,
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\n/B\r\n")},
      {"lone LF lines gain CR",
       BYTES("FILES=20\nDEVICE=C:\\QZDEVICE.SYS\nBUFFERS=9\r\nX"), Activation::ON, RC_OK,
       BYTES("FILES=20\r\nDEVICE=C:\\QZDEVICE.SYS /B\r\nBUFFERS=9\r\nX")},
      {"lone CR ends a line", BYTES("A\rDEVICE=C:\\QZDEVICE.SYS\r\n"), Activation::ON,
       RC_OK, BYTES("A\rDEVICE=C:\\QZDEVICE.SYS /B\r\n")},
      {"trailing Ctrl-Z", BYTES("FILES=20\r\n\x1a"), Activation::ON, RC_OK,
       BYTES("FILES=20\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n")},
      {"trailing Ctrl-Z, nothing else to do", BYTES("DEVICE=C:\\QZDEVICE.SYS\r\n\x1a"),
       Activation::OFF, RC_OK, BYTES("DEVICE=C:\\QZDEVICE.SYS\r\n")},
      // What stands behind a Ctrl-Z is not part of CONFIG.SYS for MS-DOS: the
      // new line goes before it, and the old tail stays out of reach.
      {"mid-file Ctrl-Z, append",
       BYTES("FILES=20\r\n\x1a"
             "DEVICE=C:\\QZDEVICE.SYS\r\nJUNK\r\n"),
       Activation::ON, RC_OK, BYTES("FILES=20\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n\x1a")},
      {"mid-file Ctrl-Z, insert",
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\n\x1a"
             "ABCDEFGHIJ"),
       Activation::ON, RC_OK, BYTES("DEVICE=C:\\QZDEVICE.SYS /B\r\n\x1a")},
      {"mid-file Ctrl-Z, as wanted",
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\n\x1a"
             "ABC"),
       Activation::OFF, RC_OK,
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\n\x1a"
             "ABC")},
  };
  for (const UpdateCase& c : cases) {
    standard_machine();
    std::string before = c.before ? std::string(c.before, c.before_size) : "";
    if (c.before) sim_write_file("C:\\CONFIG.SYS", before);
    const char* line = c.activation == Activation::ON ? ON_LINE : OFF_LINE;
    EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", line, c.activation), c.result)
        << c.what;
    EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), std::string(c.after, c.after_size))
        << c.what;
    if (c.before)
      EXPECT_EQ(sim_read_file("C:\\CONFIG.QZ5"), before) << c.what;
    else
      EXPECT_FALSE(sim_exists("C:\\CONFIG.QZ5")) << c.what;
    EXPECT_EQ(sim_open_files(), 0) << c.what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }
}

// Files a CHAIN line may name, on every machine of the next tests.
void chained_files() {
  sim_write_file("C:\\CHAIN2.SYS", "FILES=30\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS\r\n");
  sim_write_file("C:\\OTHER.SYS", "FILES=30\r\n");
  sim_write_file("C:\\LOCKED.SYS", "?HIDEVICE=C:\\QZDEVICE.SYS\r\n",
                 DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
}

// Enhanced DR-DOS reads no line behind EXIT, and GOTO, GOSUB or SWITCH may
// jump over one: a new line goes in front of the first such line (or
// label), the lines before it keep their bytes, the rest is rewritten as an
// edit rewrites it. A driver's line is edited where the kernel's reading may
// reach it; one behind an EXIT or a GOTO with no label between starts
// nothing and is not the driver's.
TEST(UpdateConfigSys, EdrdosPutsANewLineWhereTheKernelReadsIt) {
  const UpdateCase cases[] = {
      {"EXIT at the end", BYTES("FILES=20\r\nEXIT\r\n"), Activation::ON, RC_OK,
       BYTES("FILES=20\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\nEXIT\r\n")},
      {"GOTO over an EXIT", BYTES("GOTO END\r\nEXIT\r\n:END\r\nFILES=20\r\n"),
       Activation::OFF, RC_OK,
       BYTES("DEVICE = C:\\QZDEVICE.SYS\r\nGOTO END\r\nEXIT\r\n:END\r\nFILES=20\r\n")},
      {"lines before keep their bytes", BYTES("FILES=20\nA\rEXIT\nX=1\n"), Activation::ON,
       RC_OK, BYTES("FILES=20\nA\rDEVICE = C:\\QZDEVICE.SYS /B\r\nEXIT\r\nX=1\r\n")},
      {"a stop asked for, by its first letters", BYTES("A=1\r\n  ?exitx\r\n"),
       Activation::ON, RC_OK,
       BYTES("A=1\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n  ?exitx\r\n")},
      {"a question text", BYTES("A=1\r\n?\"Menu\" GOSUB M\r\n"), Activation::ON, RC_OK,
       BYTES("A=1\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n?\"Menu\" GOSUB M\r\n")},
      {"SWITCHES is not SWITCH", BYTES("SWITCHES=/F\r\nSWITCH A,B\r\n"), Activation::ON,
       RC_OK, BYTES("SWITCHES=/F\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\nSWITCH A,B\r\n")},
      {"a label a jump may land on", BYTES("A=1\r\n:TOP\r\nONERROR GOTO TOP\r\n"),
       Activation::ON, RC_OK,
       BYTES("A=1\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n:TOP\r\nONERROR GOTO TOP\r\n")},
      {"RETURN is read through", BYTES("RETURN\r\nFILES=20"), Activation::ON, RC_OK,
       BYTES("RETURN\r\nFILES=20\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n")},
      {"on the first line, no line end", BYTES("EXIT"), Activation::ON, RC_OK,
       BYTES("DEVICE = C:\\QZDEVICE.SYS /B\r\nEXIT")},
      {"final Ctrl-Z", BYTES("EXIT\r\n\x1a"), Activation::ON, RC_OK,
       BYTES("DEVICE = C:\\QZDEVICE.SYS /B\r\nEXIT\r\n")},
      {"mid-file Ctrl-Z",
       BYTES("EXIT\r\n\x1a"
             "DEVICE=C:\\QZDEVICE.SYS and more"),
       Activation::ON, RC_OK, BYTES("DEVICE = C:\\QZDEVICE.SYS /B\r\nEXIT\r\n\x1a")},
      {"driver's line behind EXIT", BYTES("A=1\r\nEXIT\r\nDEVICE=C:\\QZDEVICE.SYS\r\n"),
       Activation::ON, RC_OK,
       BYTES(
           "A=1\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\nEXIT\r\nDEVICE=C:\\QZDEVICE.SYS\r\n")},
      {"driver's line behind a GOTO, its label further on",
       BYTES("GOTO END\r\nDEVICE=C:\\QZDEVICE.SYS\r\n:END\r\n"), Activation::ON, RC_OK,
       BYTES("DEVICE = C:\\QZDEVICE.SYS /B\r\nGOTO "
             "END\r\nDEVICE=C:\\QZDEVICE.SYS\r\n:END\r\n")},
      {"driver's line behind a label behind EXIT",
       BYTES("EXIT\r\n:X\r\nDEVICE=C:\\QZDEVICE.SYS\r\n"), Activation::ON, RC_OK,
       BYTES("EXIT\r\n:X\r\nDEVICE=C:\\QZDEVICE.SYS /B\r\n")},
      {"driver's line behind an EXIT asked at boot",
       BYTES("?EXIT\r\nDEVICE=C:\\QZDEVICE.SYS\r\n"), Activation::ON, RC_OK,
       BYTES("?EXIT\r\nDEVICE=C:\\QZDEVICE.SYS /B\r\n")},
      {"driver's line behind a GOSUB", BYTES("GOSUB X\r\nDEVICE=C:\\QZDEVICE.SYS\r\n"),
       Activation::ON, RC_OK, BYTES("GOSUB X\r\nDEVICE=C:\\QZDEVICE.SYS /B\r\n")},
      {"the first reached of two",
       BYTES("EXIT\r\nDEVICE=C:\\QZDEVICE.SYS\r\n:X\r\nDEVICE=C:\\QZDEVICE.SYS /B\r\n"),
       Activation::OFF, RC_OK,
       BYTES("EXIT\r\nDEVICE=C:\\QZDEVICE.SYS\r\n:X\r\nDEVICE=C:\\QZDEVICE.SYS   \r\n")},
      {"?DEVICE keeps its prefix", BYTES("?DEVICE=C:\\QZDEVICE.SYS\r\nEXIT\r\n"),
       Activation::ON, RC_OK, BYTES("?DEVICE=C:\\QZDEVICE.SYS /B\r\nEXIT\r\n")},
      {"HIDEVICE", BYTES("HIDEVICE=C:\\QZDEVICE.SYS /B\r\n"), Activation::OFF, RC_OK,
       BYTES("HIDEVICE=C:\\QZDEVICE.SYS   \r\n")},
      {"FreeDOS's prefix is not this kernel's", BYTES("1?DEVICE=C:\\QZDEVICE.SYS\r\n"),
       Activation::OFF, RC_OK,
       BYTES("1?DEVICE=C:\\QZDEVICE.SYS\r\nDEVICE = C:\\QZDEVICE.SYS\r\n")},
      // The kernel follows a CHAIN to a file that is there before it starts
      // any driver, and starts none from this file: 10, unchanged, the final
      // Ctrl-Z put back.
      {"CHAIN to the driver's line", BYTES("A=1\r\nCHAIN=C:\\CHAIN2.SYS\r\n\x1a"),
       Activation::ON, RC_CONFIG_FAILED, BYTES("A=1\r\nCHAIN=C:\\CHAIN2.SYS\r\n\x1a")},
      {"CHAIN to another file", BYTES("A=1\r\nCHAIN=C:\\OTHER.SYS\r\n"), Activation::ON,
       RC_CONFIG_FAILED, BYTES("A=1\r\nCHAIN=C:\\OTHER.SYS\r\n")},
      {"driver's line before a CHAIN",
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\nCHAIN=C:\\OTHER.SYS\r\n"), Activation::ON,
       RC_CONFIG_FAILED, BYTES("DEVICE=C:\\QZDEVICE.SYS\r\nCHAIN=C:\\OTHER.SYS\r\n")},
      {"CHAIN without a drive, behind a jump",
       BYTES("GOTO X\r\n:X\r\nCHAIN = OTHER.SYS\r\n"), Activation::ON, RC_CONFIG_FAILED,
       BYTES("GOTO X\r\n:X\r\nCHAIN = OTHER.SYS\r\n")},
      {"CHAIN to a read-only hidden file", BYTES("?CHAIN \\LOCKED.SYS\r\n"),
       Activation::ON, RC_CONFIG_FAILED, BYTES("?CHAIN \\LOCKED.SYS\r\n")},
      {"CHAIN to a missing file or a directory",
       BYTES("CHAIN=C:\\NONE.SYS\r\nCHAIN=C:\\DRIVERS\r\n"), Activation::ON, RC_OK,
       BYTES("DEVICE = C:\\QZDEVICE.SYS "
             "/B\r\nCHAIN=C:\\NONE.SYS\r\nCHAIN=C:\\DRIVERS\r\n")},
  };
  for (const UpdateCase& c : cases) {
    standard_machine();
    sim_set_oem(DOS_OEM_EDRDOS);
    chained_files();
    expect_update(c);
  }

  // MS-DOS and FreeDOS read on through these lines: appended as ever.
  for (uint8_t oem : {(uint8_t)0xFF, (uint8_t)DOS_OEM_FREEDOS}) {
    for (const char* before : {"FILES=20\r\nEXIT\r\n", "CHAIN=C:\\CHAIN2.SYS\r\n"}) {
      standard_machine();
      sim_set_oem(oem);
      chained_files();
      sim_write_file("C:\\CONFIG.SYS", before);
      EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), RC_OK)
          << before;
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"),
                std::string(before) + "DEVICE = C:\\QZDEVICE.SYS /B\r\n")
          << before;
    }
  }
}

// Files the CHAIN lines of the next test name, as FreeDOS 2043 reads them.
void freedos_chained_files() {
  sim_write_file("C:\\DRIVER.SYS", "FILES=30\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS\r\n");
  sim_write_file("C:\\OTHER.SYS", "FILES=30\r\n");
  sim_write_file("C:\\BACK.SYS", "FILES=30\r\nCHAIN=\\CONFIG.SYS\r\n");
  sim_write_file("C:\\NOEND.SYS", "FILES=30\r\nDEVICE=C:\\QZDEVICE.SYS");
  sim_write_file("C:\\CTRLZ.SYS",
                 "FILES=30\x1a"
                 "DEVICE=C:\\QZDEVICE.SYS\x1a");
  sim_write_file("C:\\LOCKED.SYS", "FILES=30\r\n",
                 DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
  // Three levels the kernel reads, and one more that it refuses.
  sim_write_file("C:\\L1.SYS", "CHAIN=L2.SYS\r\n");
  sim_write_file("C:\\L2.SYS", "CHAIN=L3.SYS\r\n");
  sim_write_file("C:\\L3.SYS", "DEVICE=C:\\QZDEVICE.SYS\r\n");
  sim_write_file("C:\\D1.SYS", "CHAIN=L1.SYS\r\n");
}

// FreeDOS 2043 reads a chained file and comes back behind the CHAIN: a
// driver's line in a chained file, or a chain back to the start-up file,
// gives 10 and nothing changed; else the start-up file is edited as ever.
TEST(UpdateConfigSys, FreedosAbove2040ReadsChainedFiles) {
  const UpdateCase cases[] = {
      {"CHAIN to the driver's line", BYTES("A=1\r\nCHAIN=C:\\DRIVER.SYS\r\n\x1a"),
       Activation::ON, RC_CONFIG_FAILED, BYTES("A=1\r\nCHAIN=C:\\DRIVER.SYS\r\n\x1a")},
      {"driver's line here and there",
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\nCHAIN DRIVER.SYS\r\n"), Activation::ON,
       RC_CONFIG_FAILED, BYTES("DEVICE=C:\\QZDEVICE.SYS\r\nCHAIN DRIVER.SYS\r\n")},
      {"chain back to the start-up file", BYTES("CHAIN=BACK.SYS\r\n"), Activation::ON,
       RC_CONFIG_FAILED, BYTES("CHAIN=BACK.SYS\r\n")},
      {"a Ctrl-Z ends a chained line", BYTES("1?CHAIN=CTRLZ.SYS\r\n"), Activation::ON,
       RC_CONFIG_FAILED, BYTES("1?CHAIN=CTRLZ.SYS\r\n")},
      {"third level", BYTES("CHAIN=L1.SYS\r\n"), Activation::ON, RC_CONFIG_FAILED,
       BYTES("CHAIN=L1.SYS\r\n")},
      {"fourth level, not read", BYTES("CHAIN=D1.SYS\r\n"), Activation::ON, RC_OK,
       BYTES("CHAIN=D1.SYS\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n")},
      {"CHAIN to another file", BYTES("A=1\r\nCHAIN=C:\\OTHER.SYS\r\n"), Activation::ON,
       RC_OK, BYTES("A=1\r\nCHAIN=C:\\OTHER.SYS\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n")},
      {"driver's line here, CHAIN to another file",
       BYTES("DEVICE=C:\\QZDEVICE.SYS\r\nCHAIN=OTHER.SYS\r\n"), Activation::ON, RC_OK,
       BYTES("DEVICE=C:\\QZDEVICE.SYS /B\r\nCHAIN=OTHER.SYS\r\n")},
      {"chained last line without a line end", BYTES("CHAIN=NOEND.SYS\r\n"),
       Activation::OFF, RC_OK, BYTES("CHAIN=NOEND.SYS\r\nDEVICE = C:\\QZDEVICE.SYS\r\n")},
      {"read-only hidden chained file", BYTES("CHAIN=\\LOCKED.SYS\r\n"), Activation::OFF,
       RC_OK, BYTES("CHAIN=\\LOCKED.SYS\r\nDEVICE = C:\\QZDEVICE.SYS\r\n")},
      {"CHAIN to a missing file or a directory",
       BYTES("CHAIN=C:\\NONE.SYS\r\nCHAIN=C:\\DRIVERS\r\n"), Activation::ON, RC_OK,
       BYTES("CHAIN=C:\\NONE.SYS\r\nCHAIN=C:\\DRIVERS\r\nDEVICE = C:\\QZDEVICE.SYS "
             "/B\r\n")},
  };
  for (uint8_t build : {(uint8_t)0x29, (uint8_t)0x2B}) {
    for (const UpdateCase& c : cases) {
      standard_machine();
      sim_set_oem(DOS_OEM_FREEDOS);
      sim_set_build(build);
      freedos_chained_files();
      expect_update(c);
    }
  }

  // 2040 (and a kernel that gives no build) reports CHAIN as an error and
  // reads on: appended as ever.
  for (uint8_t build : {(uint8_t)0x00, (uint8_t)0x28}) {
    standard_machine();
    sim_set_oem(DOS_OEM_FREEDOS);
    sim_set_build(build);
    freedos_chained_files();
    sim_write_file("C:\\CONFIG.SYS", "CHAIN=DRIVER.SYS\r\n");
    EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), RC_OK);
    EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"),
              "CHAIN=DRIVER.SYS\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n");
  }

  // A chained file that does not fit behind the start-up file cannot be
  // read through: not enough memory, nothing changed.
  standard_machine();
  sim_set_oem(DOS_OEM_FREEDOS);
  sim_set_build(0x2B);
  sim_set_free_memory(1000);
  sim_write_file("C:\\BIG.SYS", std::string(990, 'x') + "\r\n");
  sim_write_file("C:\\CONFIG.SYS", "CHAIN=BIG.SYS\r\n");
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), RC_NO_MEMORY);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), "CHAIN=BIG.SYS\r\n");
  EXPECT_EQ(sim_open_files(), 0);
  EXPECT_EQ(sim_allocated_bytes(), 0u);
}

// The line and, behind it, one byte to find its place in the file must fit
// the buffer; else the file is left as it was.
TEST(UpdateConfigSys, EdrdosInsertionNeedsRoomForTheLine) {
  const size_t line_length = sizeof ON_LINE - 1;
  for (size_t count : {1000 - line_length - 1, 1000 - line_length}) {
    standard_machine();
    sim_set_oem(DOS_OEM_EDRDOS);
    sim_set_free_memory(1000);
    std::string filler(count - 6, 'x');
    std::string before = "EXIT\n" + filler + "\n\x1a";
    sim_write_file("C:\\CONFIG.SYS", before);
    ResultCode rc = update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON);
    if (count + line_length < 1000) {
      EXPECT_EQ(rc, RC_OK) << count;
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"),
                "DEVICE = C:\\QZDEVICE.SYS /B\r\nEXIT\r\n" + filler + "\r\n");
    } else {
      EXPECT_EQ(rc, RC_NO_MEMORY) << count;
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), before);
    }
    EXPECT_EQ(sim_open_files(), 0);
    EXPECT_EQ(sim_allocated_bytes(), 0u);
  }
}

TEST(UpdateConfigSys, ReadOnceWriteOnceAndNothingWhenAsWanted) {
  standard_machine();
  sim_write_file("C:\\CONFIG.SYS", "DEVICE=C:\\QZDEVICE.SYS /B\r\n");
  ASSERT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), RC_OK);
  int config_writes = 0;
  for (const SimLogEntry& e : sim_log())
    if (e.kind == SIM_WRITE && e.count > 0) config_writes++;
  // The backup's only write and the new file's copy, which then goes:
  // CONFIG.SYS itself is not written.
  EXPECT_EQ(config_writes, 2);
  EXPECT_FALSE(sim_exists("C:\\CONFIG.QZN"));

  standard_machine();
  sim_write_file("C:\\CONFIG.SYS", "DEVICE=C:\\QZDEVICE.SYS\r\n");
  ASSERT_EQ(update_config_sys("C:\\CONFIG.SYS", OFF_LINE, Activation::ON), RC_OK);
  config_writes = 0;
  for (const SimLogEntry& e : sim_log())
    if (e.kind == SIM_WRITE && e.count > 0) config_writes++;
  EXPECT_EQ(config_writes, 3);  // backup, the copy, then the rewrite in one piece
}

TEST(UpdateConfigSys, BufferLimits) {
  // 1000 bytes of buffer hold 997 bytes of data and the three of a switch.
  // Lone line feeds make the data as long as the file.
  const std::string line = "DEVICE=C:\\QZDEVICE.SYS\n";
  for (size_t size : {997u, 998u}) {
    standard_machine();
    sim_set_free_memory(1000);
    std::string filler(size - line.size() - 1, 'x');
    std::string big = line + filler + "\n";
    sim_write_file("C:\\CONFIG.SYS", big);
    ResultCode rc = update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON);
    if (size == 997) {
      EXPECT_EQ(rc, RC_OK);
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"),
                "DEVICE=C:\\QZDEVICE.SYS /B\r\n" + filler + "\r\n");
    } else {
      EXPECT_EQ(rc, RC_NO_MEMORY);
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), big);
    }
    EXPECT_EQ(sim_read_file("C:\\CONFIG.QZ5"), big);
    EXPECT_EQ(sim_allocated_bytes(), 0u);
    EXPECT_EQ(sim_open_files(), 0);
  }
  // Too large is left byte for byte, a final Ctrl-Z included, though the
  // text open takes it off first.
  standard_machine();
  sim_set_free_memory(1000);
  std::string big = line + std::string(990, 'x') + "\n\x1a";
  sim_write_file("C:\\CONFIG.SYS", big);
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), RC_NO_MEMORY);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), big);
}

// The edit is written into a new file beside CONFIG.SYS, which then takes
// its place with its bits: CONFIG.SYS is the old file or the new one, whole.
// Without room for the backup and the new file, a full disk gives 4 where
// nothing could be stored, 10 where a kernel stored part; a failed rename
// leaves the new file whole.
TEST(UpdateConfigSys, ConfigSysIsReplacedWhole) {
  const std::string original = "FILES=20\r\nDEVICE=C:\\QZDEVICE.SYS\r\n";
  const std::string edited = "FILES=20\r\nDEVICE=C:\\QZDEVICE.SYS /B\r\n";
  const uint32_t size = (uint32_t)original.size();
  const struct {
    const char* what;
    uint8_t oem;
    uint8_t attributes;
    uint32_t free;  // 0: plenty
    const char* leftover;
    uint8_t leftover_attributes;
    bool rename_fails;
    ResultCode result;
  } cases[] = {
      {"plain", 0xFF, DOS_ATTR_ARCHIVE, 0, nullptr, 0, false, RC_OK},
      {"hidden and system", 0xFF, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, 0, nullptr, 0, false,
       RC_OK},
      {"hidden leftover", 0xFF, DOS_ATTR_ARCHIVE, 0, "C:\\CONFIG.QZN", DOS_ATTR_HIDDEN,
       false, RC_OK},
      {"read-only leftover", 0xFF, DOS_ATTR_ARCHIVE, 0, "C:\\CONFIG.QZN",
       DOS_ATTR_READ_ONLY, false, RC_CONFIG_FAILED},
      {"room for the backup only", 0xFF, DOS_ATTR_ARCHIVE, size, nullptr, 0, false,
       RC_DISK_FULL},
      {"no room for the switch", 0xFF, DOS_ATTR_ARCHIVE, 2 * size + 1, nullptr, 0, false,
       RC_DISK_FULL},
      {"part of the switch stored", 0xFD, DOS_ATTR_ARCHIVE, 2 * size + 1, nullptr, 0,
       false, RC_CONFIG_FAILED},
      {"rename refused", 0xFF, DOS_ATTR_HIDDEN, 0, nullptr, 0, true, RC_CONFIG_FAILED},
  };
  for (const auto& c : cases) {
    standard_machine();
    sim_set_oem(c.oem);
    sim_write_file("C:\\CONFIG.SYS", original, c.attributes);
    if (c.leftover != nullptr) sim_write_file(c.leftover, "cut", c.leftover_attributes);
    if (c.free != 0) sim_set_drive_free('C', c.free);
    if (c.rename_fails) sim_fail_call(SIM_RENAME, 1, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), c.result)
        << c.what;
    if (c.result == RC_OK) {
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), edited) << c.what;
      EXPECT_EQ(sim_attributes("C:\\CONFIG.SYS"), c.attributes | DOS_ATTR_ARCHIVE)
          << c.what;
      EXPECT_FALSE(sim_exists("C:\\CONFIG.QZN")) << c.what;
    } else if (c.rename_fails) {
      EXPECT_FALSE(sim_exists("C:\\CONFIG.SYS")) << c.what;
      EXPECT_EQ(sim_read_file("C:\\CONFIG.QZN"), edited) << c.what;
      EXPECT_EQ(sim_attributes("C:\\CONFIG.QZN"), c.attributes | DOS_ATTR_ARCHIVE)
          << c.what;
    } else {
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), original) << c.what;
      EXPECT_EQ(sim_attributes("C:\\CONFIG.SYS"), c.attributes) << c.what;
      EXPECT_EQ(sim_exists("C:\\CONFIG.QZN"), c.leftover != nullptr) << c.what;
    }
    EXPECT_EQ(sim_read_file("C:\\CONFIG.QZ5"), original) << c.what;
    EXPECT_EQ(sim_open_files(), 0) << c.what;
    EXPECT_EQ(sim_allocated_bytes(), 0u) << c.what;
  }

  // A CONFIG.SYS made where there was none is written whole under its own
  // name first.
  standard_machine();
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), RC_OK);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), "\r\nDEVICE = C:\\QZDEVICE.SYS /B\r\n");
  EXPECT_FALSE(sim_exists("C:\\CONFIG.QZC"));
  int renames = 0;
  for (const SimLogEntry& e : sim_log())
    renames += e.kind == SIM_RENAME && e.path == "C:\\CONFIG.QZC";
  EXPECT_EQ(renames, 1);
}

TEST(UpdateConfigSys, NothingIsEditedWithoutABackup) {
  const std::string original = "FILES=20\r\n";
  // Read-only: no backup, neither open works, not created anew.
  standard_machine();
  sim_write_file("C:\\CONFIG.SYS", original, 0x01);
  sim_write_file("C:\\CONFIG.QZ5", "old backup");
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON),
            RC_CONFIG_FAILED);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), original);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.QZ5"), "old backup");

  // The backup could not open it, yet it opens now: not even its trailing
  // Ctrl-Z is cut.
  standard_machine();
  sim_write_file("C:\\CONFIG.SYS", original + "\x1a");
  sim_fail_call(SIM_OPEN, 1, DOSERR_ACCESS_DENIED);
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON),
            RC_CONFIG_FAILED);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), original + "\x1a");
  EXPECT_EQ(sim_open_files(), 0);

  // Backed up, but the open for the update fails: not emptied as if new.
  standard_machine();
  sim_write_file("C:\\CONFIG.SYS", original);
  sim_fail_call(SIM_OPEN, 3, DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON),
            RC_CONFIG_FAILED);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), original);

  // Every open answers "not found" for a file that is there: creating it
  // anew would truncate it. A hidden or system one is there all the same,
  // though a search for normal files does not see it.
  for (int attributes : {0x20, 0x22, 0x24}) {
    SCOPED_TRACE(attributes);
    standard_machine();
    sim_write_file("C:\\CONFIG.SYS", original, (uint8_t)attributes);
    sim_fail_call(SIM_OPEN, 1, DOSERR_FILE_NOT_FOUND, true);
    EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON),
              RC_CONFIG_FAILED);
    EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), original);
    EXPECT_EQ(sim_count(SIM_CREATE), 0);
  }

  // A backup that cannot be written is told as a CONFIG.SYS failure.
  standard_machine();
  sim_write_file("C:\\CONFIG.SYS", original);
  sim_write_file("C:\\CONFIG.QZ5", "locked", 0x01);
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON),
            RC_CONFIG_FAILED);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), original);

  // Lack of disk space for the backup keeps its own code.
  standard_machine();
  sim_write_file("C:\\CONFIG.SYS", original);
  sim_set_drive_free('C', 0);
  EXPECT_EQ(update_config_sys("C:\\CONFIG.SYS", ON_LINE, Activation::ON), RC_DISK_FULL);
  EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), original);
  EXPECT_FALSE(sim_exists("C:\\CONFIG.QZ5"));

  // A drive that is not there: nothing is created.
  standard_machine();
  size_t entries = sim_list_all().size();
  EXPECT_EQ(update_config_sys("Q:\\CONFIG.SYS", ON_LINE, Activation::ON),
            RC_CONFIG_FAILED);
  EXPECT_EQ(sim_list_all().size(), entries);
}

TEST(UpdateConfigSys, ScanHelpers) {
  const struct {
    const char* data;
    bool device_line;
    bool has_switch;
    int switch_at;
  } cases[] = {
      {"DEVICE=QZDEVICE.SYS /B", true, true, 20},
      {"x\r  devicehigh QZDEVICE.SYS/b", true, true, 27},
      {"QZDEVICE.SYS /B", false, true, 13},
      {"REM DEVICE=QZDEVICE.SYS", false, false, 23},
      {"DEVICE=QZDEVICE.SYS\n/B", true, false, 19},
      {"DEVICE=QZDEVICE.SYS /", true, false, 19},
  };
  for (const auto& c : cases) {
    const char* match = std::strstr(c.data, "QZDEVICE.SYS");
    uint16_t at = (uint16_t)(match - c.data), position = 0;
    EXPECT_EQ(is_device_line(c.data, at, kernel_rules_for(0xFF)), c.device_line)
        << c.data;
    EXPECT_EQ(find_b_switch(c.data, at, (uint16_t)std::strlen(c.data), &position),
              c.has_switch)
        << c.data;
    EXPECT_EQ(position, c.switch_at) << c.data;
  }
}

// Which lines the kernels start the driver from: all of them skip blanks
// before the keyword; FreeDOS and Enhanced DR-DOS each read prefixes of
// their own, and the latter HIDEVICE.
TEST(UpdateConfigSys, DeviceLineAsEachKernelReadsIt) {
  const struct {
    const char* data;
    bool msdos;
    bool freedos;
    bool edrdos;
  } cases[] = {
      {"DEVICE=C:\\QZDEVICE.SYS", true, true, true},
      {"\tDEVICE=C:\\QZDEVICE.SYS", true, true, true},
      {" \t DEVICE=C:\\QZDEVICE.SYS", true, true, true},
      {"FILES=20\r\n\t\tdevicehigh=QZDEVICE.SYS", true, true, true},
      {"REM DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {";DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {",DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"=DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"\vDEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {":DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"1?DEVICE=C:\\QZDEVICE.SYS", false, true, false},
      {"12?DEVICE=C:\\QZDEVICE.SYS", false, true, false},
      {"0? DEVICE=C:\\QZDEVICE.SYS", false, true, false},
      {"1?  device=QZDEVICE.SYS", false, true, false},
      {" \t12?\tDEVICEHIGH=QZDEVICE.SYS", false, true, false},
      {"!DEVICE=C:\\QZDEVICE.SYS", false, true, false},
      {"\t! DEVICE=C:\\QZDEVICE.SYS", false, true, false},
      {"?DEVICE=C:\\QZDEVICE.SYS", false, true, true},
      {"? DEVICE=C:\\QZDEVICE.SYS", false, true, true},
      {" ?DEVICE=C:\\QZDEVICE.SYS", false, true, true},
      // Enhanced DR-DOS: HIDEVICE, and a question text behind the "?".
      {"HIDEVICE=C:\\QZDEVICE.SYS", false, false, true},
      {"hidevice SIZE=100 QZDEVICE.SYS", false, false, true},
      {"?HIDEVICE=C:\\QZDEVICE.SYS", false, false, true},
      {"?\"Load it\"DEVICE=C:\\QZDEVICE.SYS", false, false, true},
      {"?\"Load it\" DEVICE=C:\\QZDEVICE.SYS", false, false, true},
      {"? \"Load it\"HIDEVICE=C:\\QZDEVICE.SYS", false, false, true},
      {"?\"Load QZDEVICE.SYS\"", false, false, false},
      {"?\"DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"\"Load it\"DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"HI DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      // One prefix, of one kind, standing before the keyword.
      {"1 ?DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"1DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"!!DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"!1?DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"1?!DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"??DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"A?DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      {"REM 1?DEVICE=C:\\QZDEVICE.SYS", false, false, false},
      // A prefix ends where the line ends: the name on the next line does
      // not stand behind it.
      {"1?\r\nQZDEVICE.SYS", false, false, false},
      {"!\nDEVICE\rQZDEVICE.SYS", false, false, false},
      {"?\"x\"\nDEVICE\rQZDEVICE.SYS", false, false, false},
      {"1?QZDEVICE.SYS", false, false, false},
      {"!", false, false, false},
  };
  for (const auto& c : cases) {
    const char* match = std::strstr(c.data, "QZDEVICE.SYS");
    if (match == nullptr) match = c.data + std::strlen(c.data);
    uint16_t at = (uint16_t)(match - c.data);
    EXPECT_EQ(is_device_line(c.data, at, kernel_rules_for(0xFF)), c.msdos) << c.data;
    EXPECT_EQ(is_device_line(c.data, at, kernel_rules_for(DOS_OEM_FREEDOS)), c.freedos)
        << c.data;
    EXPECT_EQ(is_device_line(c.data, at, kernel_rules_for(DOS_OEM_EDRDOS)), c.edrdos)
        << c.data;
  }
}

TEST(LocateConfigSys, CandidatesThenTheQuestions) {
  const char drive_q[] = "\r\nWhat drive is your CONFIG.SYS located on? [C,D,etc.] ";
  const char invalid[] = "\r\nInvalid drive!\r\n";
  const struct {
    const char* what;
    const char* comspec;  // nullptr: unset
    bool config_on_c;
    bool config_on_d;
    std::string keys;
    ResultCode result;
    const char* config_path;
    std::string console;
  } cases[] = {
      {"destination drive", "D:\\COMMAND.COM", true, true, "", RC_OK, "C:\\CONFIG.SYS",
       ""},
      {"COMSPEC drive", "D:\\COMMAND.COM", false, true, "", RC_OK, "D:\\CONFIG.SYS", ""},
      {"COMSPEC on the destination drive", "C:\\COMMAND.COM", false, true, "d", RC_OK,
       "d:\\CONFIG.SYS", std::string(drive_q) + "d\r\n"},
      {"COMSPEC unset", nullptr, false, true, "D", RC_OK, "D:\\CONFIG.SYS",
       std::string(drive_q) + "D\r\n"},
      {"digit, Escape, cursor up (H), N, then D", "", false, true,
       std::string("1\x1b\0\x48ND", 6), RC_OK, "D:\\CONFIG.SYS",
       std::string(drive_q) + "1\r\n" + invalid + drive_q + "\x1b\r\n" + invalid +
           drive_q + std::string("\0", 1) + "\r\n" + invalid + drive_q + "H\r\n" +
           "\r\nConfig.sys was not found on drive 'H'\r\n'Y' Create Config.sys, 'N' "
           "Change "
           "Drive, 'ESC' QuitN\r\n" +
           drive_q + "D\r\n"},
      {"create", nullptr, false, false, "Ey", RC_OK, "E:\\CONFIG.SYS",
       std::string(drive_q) +
           "E\r\n\r\nConfig.sys was not found on drive 'E'\r\n'Y' Create "
           "Config.sys, 'N' Change Drive, 'ESC' Quit" +
           "y\r\n"},
      {"escape at create", nullptr, false, false, "C\x1b", RC_ABORTED, "",
       std::string(drive_q) +
           "C\r\n\r\nConfig.sys was not found on drive 'C'\r\n'Y' Create "
           "Config.sys, 'N' Change Drive, 'ESC' Quit" +
           "\x1b\r\n"},
      {"input runs out", nullptr, false, false, "", RC_ABORTED, "",
       std::string(drive_q) + "\r\n"},
      {"input runs out at create", nullptr, false, false, "C", RC_ABORTED, "",
       std::string(drive_q) +
           "C\r\n\r\nConfig.sys was not found on drive 'C'\r\n'Y' Create "
           "Config.sys, 'N' Change Drive, 'ESC' Quit\r\n"},
  };
  for (const auto& c : cases) {
    standard_machine(c.keys);
    sim_add_drive('D', 100000);
    if (c.comspec)
      sim_set_env({std::string("COMSPEC=") + c.comspec});
    else
      sim_set_env({});
    if (c.config_on_c) sim_write_file("C:\\CONFIG.SYS", "C");
    if (c.config_on_d) sim_write_file("D:\\CONFIG.SYS", "D");
    char config_path[PATH_SIZE] = "";
    EXPECT_EQ(locate_config_sys("C:\\DRIVERS\\QZDEVICE.SYS", config_path), c.result)
        << c.what;
    if (c.result == RC_OK) {
      EXPECT_STREQ(config_path, c.config_path) << c.what;
    }
    EXPECT_EQ(console_text(), c.console) << c.what;
  }
}

// COMSPEC's drive letter is compared with the destination's as a byte: c:
// differs from C:, so the same drive is searched a second time under its
// lower-case name before the question.
TEST(LocateConfigSys, ComspecDriveComparedByteForByte) {
  standard_machine("");
  sim_set_env({"COMSPEC=c:\\COMMAND.COM"});
  char config_path[PATH_SIZE];
  EXPECT_EQ(locate_config_sys("C:\\DRIVERS\\QZDEVICE.SYS", config_path), RC_ABORTED);
  std::vector<std::string> searched;
  for (const SimLogEntry& entry : sim_log())
    if (entry.kind == SIM_FIND_FIRST) searched.push_back(entry.path);
  // Each drive: the file, any entry of its name, and a replacement's new file.
  EXPECT_EQ(searched, (std::vector<std::string>{"C:\\CONFIG.SYS", "C:\\CONFIG.SYS",
                                                "C:\\CONFIG.QZN", "c:\\CONFIG.SYS",
                                                "c:\\CONFIG.SYS", "c:\\CONFIG.QZN"}));
}

TEST(LocateConfigSys, HiddenConfigSysIsNotFound) {
  standard_machine("C\x1b");
  sim_write_file("C:\\CONFIG.SYS", "FILES=20\r\n", 0x02);
  char config_path[PATH_SIZE];
  EXPECT_EQ(locate_config_sys("C:\\QZDEVICE.SYS", config_path), RC_ABORTED);
}

// A start-up file missing beside a replacement's new file was cut between
// the old one's delete and the rename: the new file, whole, is put in its
// place first, with its bits, and never a CONFIG.SYS made anew there. A
// made file's leftover (.QZC) may be cut short and is never put back.
TEST(LocateConfigSys, ACutReplacementIsFinishedFirst) {
  const struct {
    const char* what;
    uint8_t oem;
    const char* left;  // the file the cut left
    uint8_t attributes;
    const char* config;  // there too, or nullptr
    bool rename_fails;
    ResultCode result;
    const char* config_path;  // what must hold "NEW" afterwards, or nullptr
  } cases[] = {
      {"CONFIG.SYS", 0xFF, "C:\\CONFIG.QZN", DOS_ATTR_ARCHIVE, nullptr, false, RC_OK,
       "C:\\CONFIG.SYS"},
      {"hidden FDCONFIG.SYS", 0xFD, "C:\\FDCONFIG.QZN",
       DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE, nullptr, false, RC_OK, "C:\\FDCONFIG.SYS"},
      {"DCONFIG.SYS", 0xEE, "C:\\DCONFIG.QZN", DOS_ATTR_SYSTEM, nullptr, false, RC_OK,
       "C:\\DCONFIG.SYS"},
      {"rename refused", 0xFF, "C:\\CONFIG.QZN", DOS_ATTR_ARCHIVE, nullptr, true,
       RC_CONFIG_FAILED, nullptr},
      {"hidden CONFIG.SYS still there", 0xFF, "C:\\CONFIG.QZN", DOS_ATTR_ARCHIVE,
       "C:\\CONFIG.SYS", false, RC_ABORTED, nullptr},
      {"a made file's leftover", 0xFF, "C:\\CONFIG.QZC", DOS_ATTR_ARCHIVE, nullptr, false,
       RC_ABORTED, nullptr},
  };
  for (const auto& c : cases) {
    standard_machine("");
    sim_set_oem(c.oem);
    sim_write_file(c.left, "NEW", c.attributes);
    if (c.config != nullptr) sim_write_file(c.config, "OLD", DOS_ATTR_HIDDEN);
    if (c.rename_fails) sim_fail_call(SIM_RENAME, 1, DOSERR_ACCESS_DENIED);
    char config_path[PATH_SIZE] = "";
    EXPECT_EQ(locate_config_sys("C:\\DRIVERS\\QZDEVICE.SYS", config_path), c.result)
        << c.what;
    if (c.config_path != nullptr) {
      EXPECT_STREQ(config_path, c.config_path) << c.what;
      EXPECT_EQ(sim_read_file(c.config_path), "NEW") << c.what;
      EXPECT_EQ(sim_attributes(c.config_path), c.attributes) << c.what;
      EXPECT_FALSE(sim_exists(c.left)) << c.what;
    } else {
      EXPECT_EQ(sim_read_file(c.left), "NEW") << c.what;
    }
  }
}

}  // namespace
