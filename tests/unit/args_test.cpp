// The command tail's split into arguments, and the environment lookup.
#include "system/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reset_machine.h"
#include "system/runtime.h"
#include "system/sim/sim_control.h"

namespace {

std::vector<std::string> split(const std::string& tail, const char* program = "P") {
  ArgList list;
  args_split(program, tail.c_str(), &list);
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.count; ++i) out.push_back(list.values[i]);
  EXPECT_EQ(list.values[list.count], nullptr) << tail;
  return out;
}

TEST(ArgsSplit, SeparatorsQuotesAndBackslashRuns) {
  struct Case {
    const char* tail;
    std::vector<std::string> args;  // behind argument 0
  };
  const Case cases[] = {
      {"", {}},
      {" \t  ", {}},
      {" C:\\DRIVERS /B", {"C:\\DRIVERS", "/B"}},
      {"a \t\t b\t", {"a", "b"}},
      // Quotes group and vanish, also in the middle of an argument.
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a \tb\"y z", {"xa \tby", "z"}},
      {"\"a\"\"b\"", {"ab"}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"\"", {""}},
      // An unterminated stretch runs to the end of the tail, spaces kept.
      {"\"a b  ", {"a b  "}},
      // Backslashes not before a quote are ordinary, however many.
      {"C:\\ C:\\DEV\\\\ a\\\\\\b", {"C:\\", "C:\\DEV\\\\", "a\\\\\\b"}},
      // Before a quote: each pair is one backslash; an odd one out makes the
      // quote ordinary.
      {"\\\"a b", {"\"a", "b"}},
      {"\\\\\"a b\"", {"\\a b"}},
      {"\\\\\\\"a b", {"\\\"a", "b"}},
      {"\\\\\\\\\"a b\"", {"\\\\a b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      // A quoted directory ending in a backslash escapes its closing quote.
      {"\"C:\\DIR\\\" /B", {"C:\\DIR\" /B"}},
      // An escaped quote inside a stretch does not end it.
      {"\"a \\\" b\" c", {"a \" b", "c"}},
      // No wildcard expansion.
      {"*.SYS ?", {"*.SYS", "?"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = {"P"};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(split(c.tail), expected) << "tail: [" << c.tail << "]";
  }
}

TEST(ArgsSplit, ProgramIsArgumentZeroEvenWhenEmpty) {
  EXPECT_EQ(split("x", "A:\\QZSETUP.EXE"),
            (std::vector<std::string>{"A:\\QZSETUP.EXE", "x"}));
  EXPECT_EQ(split("x", ""), (std::vector<std::string>{"", "x"}));
}

TEST(ArgsSplit, StopsAtArgumentLimit) {
  std::string tail;
  for (int i = 0; i < ARGS_MAX + 10; ++i) tail += "a ";
  std::vector<std::string> args = split(tail);
  ASSERT_EQ((int)args.size(), ARGS_MAX);
  for (size_t i = 1; i < args.size(); ++i) EXPECT_EQ(args[i], "a");
}

TEST(ArgsSplit, AnArgumentThatDoesNotFitIsDroppedWhole) {
  // A tail far beyond the 126 characters of a real command line must neither
  // overrun the text nor hand on a cut argument.
  const std::string program(120, 'p');
  const std::string fits(100, 'f');
  const std::string too_long(100, 'x');
  std::vector<std::string> args = split(fits + " " + too_long + " y", program.c_str());
  EXPECT_EQ(args, (std::vector<std::string>{program, fits}));

  std::vector<std::string> one = split(std::string(1000, 'z'), program.c_str());
  EXPECT_EQ(one, std::vector<std::string>{program});
}

TEST(ArgsSplit, ExactlyFullTextIsKept) {
  // Argument 0 and its terminator, then one argument that ends on the last
  // byte of the text.
  const std::string program(9, 'p');
  const std::string last(ARGS_TEXT_SIZE - 10 - 1, 'q');
  EXPECT_EQ(split(last, program.c_str()), (std::vector<std::string>{program, last}));
  EXPECT_EQ(split(last + "q", program.c_str()), std::vector<std::string>{program});
}

class ArgsEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_machine();
    sim_set_env({"PATH=C:\\DOS", "COMSPECX=wrong", "comspec=lower",
                 "COMSPEC=C:\\COMMAND.COM", "EMPTY=", "LONG=" + std::string(150, 'v')});
  }
};

TEST_F(ArgsEnvironment, NameMatchesExactlyUpToEquals) {
  struct Case {
    const char* name;
    int32_t length;
    const char* value;
  };
  const Case cases[] = {
      {"COMSPEC", 14, "C:\\COMMAND.COM"},
      {"comspec", 5, "lower"},
      {"PATH", 6, "C:\\DOS"},
      {"EMPTY", 0, ""},
      {"COMSPE", -1, "untouched"},
      {"Comspec", -1, "untouched"},
      {"TEMP", -1, "untouched"},
  };
  for (const Case& c : cases) {
    char field[100] = "untouched";
    EXPECT_EQ(rt_getenv(c.name, field, sizeof field), c.length) << c.name;
    EXPECT_STREQ(field, c.value) << c.name;
  }
}

TEST_F(ArgsEnvironment, LongValueIsCutToTheFieldAndReportsItsLength) {
  char field[12];
  field[11] = 'G';
  EXPECT_EQ(rt_getenv("LONG", field, 11), 150);
  EXPECT_STREQ(field, std::string(10, 'v').c_str());
  EXPECT_EQ(field[11], 'G');

  char first[2];
  EXPECT_EQ(rt_getenv("COMSPEC", first, sizeof first), 14);
  EXPECT_STREQ(first, "C");
}

TEST(ArgsEnvironmentEmpty, NoEnvironmentGivesNothing) {
  reset_machine();
  char field[8] = "x";
  EXPECT_EQ(rt_getenv("COMSPEC", field, sizeof field), -1);
}

}  // namespace
