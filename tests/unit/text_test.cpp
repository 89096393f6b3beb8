// The byte-string helpers: copies, comparisons, case and the formatter.
#include "system/text.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// The result of a format into a field of `size` bytes, with the bytes just
// past the field checked for an overrun.
struct Formatted {
  int32_t length;
  std::string text;
};

Formatted format_into(int32_t size, const char* format, ...) {
  char field[300];
  memset(field, '#', sizeof field);
  field[sizeof field - 1] = '\0';
  va_list args;
  va_start(args, format);
  int32_t length = txt_vformat(field, size, format, args);
  va_end(args);
  EXPECT_EQ(field[size], '#') << format << ": wrote past the field";
  return {length, size > 0 ? std::string(field) : std::string("#")};
}

TEST(TextFormat, Conversions) {
  struct Case {
    Formatted got;
    int32_t length;
    const char* text;
  };
  const Case cases[] = {
      {format_into(100, "%s\\%s", "C:\\DRIVERS", "QZDEVICE.SYS"), 23,
       "C:\\DRIVERS\\QZDEVICE.SYS"},
      {format_into(100, "%c:\\%s", 'c', "CONFIG.SYS"), 13, "c:\\CONFIG.SYS"},
      {format_into(100, "%s%s %s\n", "DEVICE = ", "C:\\QZDEVICE.SYS", "/B"), 28,
       "DEVICE = C:\\QZDEVICE.SYS /B\n"},
      {format_into(100, "[%s]", ""), 2, "[]"},
      // Only %s and %c convert: anything else after a '%' stands as written,
      // and a '%' at the very end is dropped.
      {format_into(100, "%d %%s %c%", 'x'), 8, "%d %%s x"},
      {format_into(100, "%s", "\xE4\x1A\r\n"), 4, "\xE4\x1A\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.length, c.length) << c.text;
    EXPECT_EQ(c.got.text, c.text);
  }
}

TEST(TextFormat, ResultMustFitWithItsTerminator) {
  struct Case {
    Formatted got;
    int32_t length;
    const char* text;
  };
  const Case cases[] = {
      {format_into(6, "%s.%s", "AB", "SYS"), -1, ""},
      {format_into(7, "%s.%s", "AB", "SYS"), 6, "AB.SYS"},
      {format_into(3, "%s", "-10"), -1, ""},
      {format_into(4, "%s", "-10"), 3, "-10"},
      {format_into(2, "%c%c", 'a', 'b'), -1, ""},
      {format_into(1, "%s", ""), 0, ""},
      {format_into(1, "x"), -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.length, c.length) << c.text;
    EXPECT_EQ(c.got.text, c.text);
  }
  char untouched[2] = "u";
  EXPECT_EQ(txt_format(untouched, 0, "x"), -1);
  EXPECT_STREQ(untouched, "u");
}

TEST(TextCopy, BoundedAndEmptyWhenTooLong) {
  char field[8];
  memset(field, '#', sizeof field);
  EXPECT_EQ(txt_copy(field, 5, "ABCD"), 0);
  EXPECT_STREQ(field, "ABCD");
  EXPECT_EQ(txt_copy(field, 5, "ABCDE"), -1);
  EXPECT_STREQ(field, "");
  EXPECT_EQ(field[5], '#');
  EXPECT_EQ(txt_copy(field, 1, ""), 0);
  EXPECT_EQ(txt_copy(field, 0, ""), -1);
}

TEST(TextCase, OnlyAsciiLettersFold) {
  // '@' '[' '`' '{' and bytes above 7Fh differ from a letter by 20h or sit
  // right next to the letters: none of them may fold.
  EXPECT_EQ(txt_icompare("DEVICE=C:\\x", "device=c:\\X"), 0);
  EXPECT_LT(txt_icompare("ab", "ABC"), 0);
  EXPECT_GT(txt_icompare("b", "A"), 0);
  EXPECT_NE(txt_icompare("@", "`"), 0);
  EXPECT_NE(txt_icompare("[", "{"), 0);
  EXPECT_NE(txt_icompare("\xC4", "\xE4"), 0);
  // Folding goes onto lower case: '_' (5Fh) sorts after 'A' but before 'a'.
  EXPECT_GT(txt_icompare("A", "_"), 0);
  // Bytes compare unsigned.
  EXPECT_GT(txt_icompare("\x80", "a"), 0);

  EXPECT_TRUE(txt_iequal("/b", "/B"));
  EXPECT_FALSE(txt_iequal("/B", "/BX"));
  EXPECT_FALSE(txt_iequal("/BX", "/B"));
  EXPECT_FALSE(txt_iequal("/[", "/{"));

  EXPECT_TRUE(txt_iequal_n("DEVICEHIGH", "device", 6));
  EXPECT_TRUE(txt_iequal_n("QzDeViCe.SyS", "QZDEVICE.SYS", 12));
  EXPECT_FALSE(txt_iequal_n("QZDEVICE@SYS", "QZDEVICE`SYS", 12));
  EXPECT_FALSE(txt_iequal_n("/[", "/{", 2));
  EXPECT_TRUE(txt_iequal_n("x", "y", 0));

  char text[] = "c:\\dir\xE4_z@`{AZ";
  txt_upper(text);
  EXPECT_STREQ(text, "C:\\DIR\xE4_Z@`{AZ");
}

TEST(TextSearch, LastContainsAndClear) {
  char path[] = "C:\\DEV\\SUB\\QZ.SYS";
  EXPECT_EQ(txt_last(path, '\\'), path + 10);
  EXPECT_EQ(txt_last(path, '/'), nullptr);
  EXPECT_TRUE(txt_contains(path, ':'));
  EXPECT_FALSE(txt_contains(path, '/'));
  EXPECT_EQ(txt_length(path), 17);

  char field[6] = "abcde";
  txt_clear(field, 5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(field[i], '\0') << i;
}

}  // namespace
