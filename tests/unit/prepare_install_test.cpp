// The paths, the activation choice and the DEVICE line from the command line.
#include "cmdline/prepare_install.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/kernel_rules.h"
#include "machine.h"

namespace {

struct Prepared {
  ResultCode result;
  std::string source_path;
  std::string dest_path;
  std::string device_line;
  int activation;
  std::string console;
};

// prepare_install on a fresh machine, with argument 0 as MS-DOS would give it.
Prepared prepare(std::vector<std::string> args, const std::string& keys = "",
                 std::string program = "A:\\QZSETUP.EXE", void (*setup)() = nullptr) {
  standard_machine(keys);
  if (setup != nullptr) setup();
  std::vector<char*> argv;
  args.insert(args.begin(), program);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char source[PATH_SIZE], dest[PATH_SIZE], line[DEVICE_LINE_SIZE];
  std::memset(line, 0, sizeof line);
  int8_t activation = ACTIVATION_UNSET;
  ResultCode rc =
      prepare_install((int32_t)args.size(), argv.data(), source, dest, line, &activation);
  return {rc, source, dest, line, activation, console_text()};
}

struct ArgumentCase {
  std::vector<std::string> args;
  ResultCode result;
  const char* dest_path;
  int activation;
  const char* device_line;
};

TEST(PrepareInstall, ArgumentsGiveDestinationActivationAndLine) {
  const ArgumentCase cases[] = {
      {{"C:\\", "/B"}, RC_OK, "C:\\QZDEVICE.SYS", 1, "DEVICE = C:\\QZDEVICE.SYS /B\n"},
      {{"c:\\drivers\\", "/-b"},
       RC_OK,
       "C:\\DRIVERS\\QZDEVICE.SYS",
       2,
       "DEVICE = C:\\DRIVERS\\QZDEVICE.SYS\n"},
      {{"C:\\DEV\\SUB", "/B", "/-B"},
       RC_OK,
       "C:\\DEV\\SUB\\QZDEVICE.SYS",
       2,
       "DEVICE = C:\\DEV\\SUB\\QZDEVICE.SYS\n"},
      {{"C:", "/B"}, RC_MISSING_PARAMETER, "", 1, ""},
      {{}, RC_MISSING_PARAMETER, "", 0, ""},
      {{"C:\\DEV\\", "/B"},
       RC_OK,
       "C:\\DEV\\QZDEVICE.SYS",
       1,
       "DEVICE = C:\\DEV\\QZDEVICE.SYS /B\n"},
      {{"C:\\DEV\\\\", "/B"},
       RC_OK,
       "C:\\DEV\\\\QZDEVICE.SYS",
       1,
       "DEVICE = C:\\DEV\\\\QZDEVICE.SYS /B\n"},
      // The last destination and the last option win; anything else is ignored.
      {{"D:\\ONE", "/-B", "C:\\TWO", "/BX", "-B", "/B", "C:", "junk"},
       RC_OK,
       "C:\\TWO\\QZDEVICE.SYS",
       1,
       "DEVICE = C:\\TWO\\QZDEVICE.SYS /B\n"},
  };
  for (const ArgumentCase& c : cases) {
    Prepared p = prepare(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(p.result, c.result) << label;
    EXPECT_EQ(p.activation, c.activation) << label;
    if (c.result != RC_OK) continue;
    EXPECT_EQ(p.source_path, "A:\\QZDEVICE.SYS") << label;
    EXPECT_EQ(p.dest_path, c.dest_path) << label;
    EXPECT_EQ(p.device_line, c.device_line) << label;
    EXPECT_EQ(p.console, "") << label;
  }
}

TEST(PrepareInstall, SourceDirectoryFromProgramPathOrCurrentDirectory) {
  EXPECT_EQ(prepare({"C:\\", "/B"}, "", "c:\\tools\\qzsetup.exe").source_path,
            "C:\\TOOLS\\QZDEVICE.SYS");
  // A program path without a backslash is taken whole.
  EXPECT_EQ(prepare({"C:\\", "/B"}, "", "QZSETUP.EXE").source_path,
            "QZSETUP.EXE\\QZDEVICE.SYS");

  standard_machine();
  sim_set_version(2, 11);
  sim_mkdir("A:\\SETUP");
  sim_set_current('A', "\\SETUP");
  char source[PATH_SIZE], dest[PATH_SIZE], line[DEVICE_LINE_SIZE];
  char arg0[] = "A:\\IGNORED.EXE", arg1[] = "C:\\", arg2[] = "/B";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  int8_t activation = 0;
  ASSERT_EQ(prepare_install(3, argv, source, dest, line, &activation), RC_OK);
  EXPECT_STREQ(source, "A:\\SETUP\\QZDEVICE.SYS");

  sim_set_current('A', "\\");
  ASSERT_EQ(prepare_install(3, argv, source, dest, line, &activation), RC_OK);
  EXPECT_STREQ(source, "A:\\QZDEVICE.SYS");

  // A current directory that does not fit 52 bytes leaves the drive's root.
  std::string deep = "A:";
  std::string rel;
  for (int i = 0; i < 7; i++) {
    deep += "\\DIRECTRY";
    sim_mkdir(deep);
    rel += "\\DIRECTRY";
  }
  sim_set_current('A', rel);
  ASSERT_EQ(prepare_install(3, argv, source, dest, line, &activation), RC_OK);
  EXPECT_STREQ(source, "\\QZDEVICE.SYS");
}

struct KeyCase {
  std::string keys;
  ResultCode result;
  int activation;
  int questions;
};

TEST(PrepareInstall, QuestionRepeatsUntilYesNoOrQuit) {
  const char question[] = "\nDo you wish to activate security? [Y,N,Q] ";
  const KeyCase cases[] = {
      {"Y", RC_OK, 1, 1},
      {"n", RC_OK, 2, 1},
      {"q", RC_ABORTED, 0, 1},
      {"x\r\x1bN", RC_OK, 2, 4},
      // An extended key is two keys: its 0 asks again, its scan code (31h: '1')
      // asks again too, and so on.
      {std::string("\0\x31y", 3), RC_OK, 1, 3},
      // The scan code of Alt-Q... is 10h; cursor up 48h is 'H': both ask again.
      {std::string("\0\x48Q", 3), RC_ABORTED, 0, 3},
      // Input that runs out counts as quitting.
      {"", RC_ABORTED, 0, 1},
      {"zz", RC_ABORTED, 0, 3},
  };
  for (const KeyCase& c : cases) {
    Prepared p = prepare({"C:\\"}, c.keys);
    EXPECT_EQ(p.result, c.result) << c.keys;
    EXPECT_EQ(p.activation, c.activation) << c.keys;
    std::string expected;
    size_t key = 0;
    for (int i = 0; i < c.questions; i++) {
      expected += question;
      if (key < c.keys.size()) expected += c.keys[key++];  // the echo of 01h
      expected += "\r\n";
    }
    // Console text goes out with CR LF.
    std::string want;
    for (char ch : expected) {
      if (ch == '\n' && (want.empty() || want.back() != '\r')) want += '\r';
      want += ch;
    }
    EXPECT_EQ(p.console, want) << c.keys;
  }
}

TEST(PrepareInstall, FieldsThatWouldOverflowAreRefusedBeforeAsking) {
  std::string long_dir = "C:\\" + std::string(84, 'D');  // 87 characters
  EXPECT_EQ(prepare({long_dir}, "Y").result, RC_BAD_DESTINATION);
  EXPECT_EQ(console_text(), "");
  std::string fits = "C:\\" + std::string(83, 'D');  // 86: exactly fills dest_path
  Prepared p = prepare({fits, "/B"});
  EXPECT_EQ(p.result, RC_OK);
  EXPECT_EQ(p.dest_path.size(), 99u);
  EXPECT_EQ(prepare({"C:\\" + std::string(120, 'E')}, "Y").result, RC_BAD_DESTINATION);

  // An argument with a colon and no backslash is ignored at any length.
  p = prepare({"C:\\DRIVERS", "C:" + std::string(100, 'X'), "/B"});
  EXPECT_EQ(p.result, RC_OK);
  EXPECT_EQ(p.dest_path, "C:\\DRIVERS\\QZDEVICE.SYS");

  std::string long_program = "A:\\" + std::string(84, 'P') + "\\QZSETUP.EXE";
  EXPECT_EQ(prepare({"C:\\", "/B"}, "", long_program).result, RC_NO_DRIVER);
  EXPECT_EQ(prepare({"C:\\", "/B"}, "", "A:\\" + std::string(130, 'P')).result,
            RC_NO_DRIVER);
}

// E: stands for C:\\DRIVERS. Where 60h names it on C:, as for a drive SUBST
// made, the kernel would not find E: at boot: the destination becomes 60h's
// name, for the line, the copy and the search for CONFIG.SYS. A drive that
// 60h names by its own letter, MS-DOS 2 (no 60h) and a name too long for the
// field keep or refuse as before.
TEST(PrepareInstall, DestinationOnADriveThatStandsForADirectory) {
  const struct {
    const char* what;
    void (*setup)();
    ResultCode result;
    const char* dest_path;
  } cases[] = {
      {"seen through", [] { sim_add_alias_drive('E', "C:\\DRIVERS", SIM_ALIAS_SUBST); },
       RC_OK, "C:\\DRIVERS\\QZDEVICE.SYS"},
      {"named by its own letter",
       [] { sim_add_alias_drive('E', "C:\\DRIVERS", SIM_ALIAS_MOUNT); }, RC_OK,
       "E:\\QZDEVICE.SYS"},
      {"MS-DOS 2",
       [] {
         sim_set_version(2, 11);
         sim_add_alias_drive('E', "C:\\DRIVERS", SIM_ALIAS_SUBST);
       },
       RC_OK, "E:\\QZDEVICE.SYS"},
      {"a network name",
       [] {
         sim_add_alias_drive('E', "C:\\DRIVERS", SIM_ALIAS_MOUNT);
         sim_set_network_name('E', "\\\\SERVER\\DRIVERS");
       },
       RC_OK, "\\\\SERVER\\DRIVERS\\QZDEVICE.SYS"},
      // Ten parts of 9 characters below C:: 60h's name is 105 characters.
      {"too long for the field",
       [] {
         std::string deep = "C:";
         for (int i = 0; i < 10; i++) {
           deep += "\\DEEPPART";
           sim_mkdir(deep);
         }
         sim_add_alias_drive('E', deep, SIM_ALIAS_SUBST);
       },
       RC_BAD_DESTINATION, ""},
  };
  for (const auto& c : cases) {
    Prepared p = prepare({"e:\\", "/B"}, "", "A:\\QZSETUP.EXE", c.setup);
    EXPECT_EQ(p.result, c.result) << c.what;
    if (c.result != RC_OK) continue;
    EXPECT_EQ(p.dest_path, c.dest_path) << c.what;
    EXPECT_EQ(p.device_line, std::string("DEVICE = ") + c.dest_path + " /B\n") << c.what;
  }
}

// Enhanced DR-DOS starts no driver from a path of more than 79 characters:
// such a destination is refused before the question, as one too long for
// the field is; other kernels take it.
TEST(PrepareInstall, DestinationTheKernelCannotStartFromIsRefused) {
  const std::string at_limit = "C:\\" + std::string(63, 'D');  // 79 with \QZDEVICE.SYS
  const std::string past_limit = at_limit + "E";
  const struct {
    void (*kernel)();
    const std::string& destination;
    ResultCode result;
  } cases[] = {
      {[] { sim_set_oem(DOS_OEM_EDRDOS); }, at_limit, RC_OK},
      {[] { sim_set_oem(DOS_OEM_EDRDOS); }, past_limit, RC_BAD_DESTINATION},
      {[] { sim_set_oem(DOS_OEM_FREEDOS); }, past_limit, RC_OK},
      {nullptr, past_limit, RC_OK},
  };
  for (const auto& c : cases) {
    Prepared p = prepare({c.destination}, "Y", "A:\\QZSETUP.EXE", c.kernel);
    EXPECT_EQ(p.result, c.result) << c.destination.size();
    if (c.result == RC_OK) {
      EXPECT_EQ(p.dest_path.size(), c.destination.size() + 13);
    }
    EXPECT_EQ(p.console.empty(), c.result != RC_OK);
  }
}

}  // namespace
