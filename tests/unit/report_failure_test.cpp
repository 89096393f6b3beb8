// The texts of every result code.
#include <gtest/gtest.h>

#include <string>

#include "install/install.h"
#include "machine.h"

namespace {

// Each code is reported with the same two paths and the console bytes are compared whole, so a CR
// LF missing at the end counts as much as a wrong word.
TEST(ReportFailure, EachCodeItsTexts) {
  // Codes 2 and 5 share this text, which names the destination path; code 6 names the source path
  // instead.
  const std::string copy =
      "\r\nUnable to copy device driver to\r\nC:\\D\\QZDEVICE.SYS\r\n"
      "\r\nInstall aborted!\r\n";
  // Codes 0, 12 and -1 expect the same bare text as 8, with no closing CR LF.
  const struct {
    ResultCode code;
    std::string text;
  } cases[] = {
      {1, "\r\nUnable to open device driver - install aborted!\r\n"},
      {2, copy},
      {3, "\r\nNot enough memory - install aborted!\r\n"},
      {4, "\r\nNot enough disk space is available - install aborted!\r\n"},
      {5, copy},
      {6, "\r\nUnable to read file:\r\nA:\\QZDEVICE.SYS\r\n\r\nInstall aborted!\r\n"},
      {7, "\r\nUnable to locate device driver - install aborted!\r\n"},
      {8, "\r\nInstall aborted!"},
      {9, "\r\nInvalid destination path - install aborted!\r\n"},
      {10, "\r\nUnable to modify the CONFIG.SYS file - install aborted!\r\n"},
      {11, "\r\nMissing parameter - example: QZSETUP C:\\\r\nInstall aborted!"},
      {0, "\r\nInstall aborted!"},
      {12, "\r\nInstall aborted!"},
      {-1, "\r\nInstall aborted!"},
  };
  for (const auto& c : cases) {
    // A fresh machine for each code keeps the previous code's text out of the comparison.
    standard_machine();
    report_failure(c.code, "A:\\QZDEVICE.SYS", "C:\\D\\QZDEVICE.SYS");
    EXPECT_EQ(console_text(), c.text) << c.code;
  }
}

}  // namespace
