// Console output, the buffer of a redirected output, and keys.
#include "system/console.h"

#include <gtest/gtest.h>

#include <string>

#include "reset_machine.h"
#include "system/sim/sim_control.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { reset_machine(); }
};

TEST_F(Console, DeviceGetsEachTextBeforeTheCallReturns) {
  con_print("\nInstall aborted!");
  EXPECT_EQ(sim_stdout(), "\r\nInstall aborted!");
  con_printf("%s\n", "C:\\QZDEVICE.SYS");
  EXPECT_EQ(sim_stdout(), "\r\nInstall aborted!C:\\QZDEVICE.SYS\r\n");
}

TEST_F(Console, FileOutputWaitsForFullBufferOrFlush) {
  sim_set_stdout_is_file(true);
  con_print("line\n");
  con_printf("%s%c\n", "50", '%');
  EXPECT_EQ(sim_stdout(), "");
  con_flush();
  EXPECT_EQ(sim_stdout(), "line\r\n50%\r\n");

  // 511 bytes and the CR of an LF fill the buffer; the LF waits.
  reset_machine();
  sim_set_stdout_is_file(true);
  con_print(std::string(511, 'x').c_str());
  EXPECT_EQ(sim_stdout(), "");
  con_print("\nmore");
  EXPECT_EQ(sim_stdout(), std::string(511, 'x') + "\r");
  con_flush();
  EXPECT_EQ(sim_stdout(), std::string(511, 'x') + "\r\nmore");
}

// Output to a file waits, but only when 44h says it is a file: without an
// answer each text is written through at once.
TEST_F(Console, FailedDeviceQueryWritesThrough) {
  sim_set_stdout_is_file(true);
  sim_fail_call(SIM_DEVICE_INFO, 1, DOSERR_INVALID_HANDLE, true);
  con_print("\nInstall aborted!");
  EXPECT_EQ(sim_stdout(), "\r\nInstall aborted!");
  con_printf("%s\n", "C:\\QZDEVICE.SYS");
  EXPECT_EQ(sim_stdout(), "\r\nInstall aborted!C:\\QZDEVICE.SYS\r\n");
}

TEST_F(Console, KeyReadFlushesTheQuestionFirst) {
  sim_set_stdout_is_file(true);
  sim_set_stdin(SIM_STDIN_CONSOLE, "y");
  con_print("\nDo you wish to activate security? [Y,N,Q] ");
  EXPECT_EQ(con_read_key(), 'y');
  EXPECT_EQ(sim_stdout(), "\r\nDo you wish to activate security? [Y,N,Q] y");
}

// What a standard handle is connected to cannot change during a run: 44h/00h
// once for each. Whether a redirected input has run out is asked before
// every key, since 01h at its end may never return.
TEST_F(Console, EachHandlesKindIsAskedOnceTheInputStatusBeforeEveryKey) {
  sim_set_stdout_is_file(true);
  sim_set_stdin(SIM_STDIN_FILE, "ab");
  con_print("one");
  con_flush();
  con_print("two");
  EXPECT_EQ(con_read_key(), 'a');
  EXPECT_EQ(con_read_key(), 'b');
  EXPECT_EQ(con_read_key(), KEY_END_OF_INPUT);
  EXPECT_EQ(sim_count(SIM_DEVICE_INFO), 2);
  EXPECT_EQ(sim_count(SIM_INPUT_STATUS), 3);
}

// A reset starts the program's console afresh: what waited for the old
// machine's redirected output is dropped, and the new machine's output is
// asked what it is.
TEST_F(Console, ResetDropsHeldBackOutputAndTheHandlesKinds) {
  sim_set_stdout_is_file(true);
  con_print("for the old machine");
  reset_machine();
  con_print("new");
  EXPECT_EQ(sim_stdout(), "new");
  EXPECT_EQ(sim_count(SIM_DEVICE_INFO), 1);
}

TEST_F(Console, EndOfInputComesFromTheDeviceBitsAndInputStatus) {
  sim_set_stdin(SIM_STDIN_FILE, std::string("Y\0H", 3));
  EXPECT_EQ(con_read_key(), 'Y');
  EXPECT_EQ(con_read_key(), 0);
  EXPECT_EQ(con_read_key(), 'H');
  EXPECT_EQ(con_read_key(), KEY_END_OF_INPUT);
  EXPECT_EQ(con_read_key(), KEY_END_OF_INPUT);
  EXPECT_EQ(sim_count(SIM_KEY_ECHO), 3);

  // NUL reports ready and reads 0 for ever: it must never be read.
  reset_machine();
  sim_set_stdin(SIM_STDIN_NUL, "");
  EXPECT_EQ(con_read_key(), KEY_END_OF_INPUT);
  EXPECT_EQ(sim_count(SIM_KEY_ECHO), 0);
}

}  // namespace
