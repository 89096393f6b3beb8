#include "install/install.h"

#include "cmdline/prepare_install.h"
#include "config/locate_config.h"
#include "config/update_config.h"
#include "driver/checks.h"
#include "driver/copy_file.h"
#include "system/console.h"
#include "system/runtime.h"

namespace {

struct InstallContext {
  char source_path[PATH_SIZE];
  char dest_path[PATH_SIZE];
  char device_line[DEVICE_LINE_SIZE];
  char config_path[PATH_SIZE];
  int8_t activation;
  ResultCode result;
};

// How a failure's head text goes on: the field shown behind it, the common
// ending that completes it, and which closing text (FAILURE_TAILS) follows.
enum : uint8_t {
  TAIL_NONE = 0,
  TAIL_ABORTED = 1,
  TAIL_ABORTED_BARE = 2,
  TAIL_MASK = 0x03,
  SHOW_DEST = 0x04,
  SHOW_SOURCE = 0x08,
  ENDS_ABORTED = 0x10,
};

const char* const FAILURE_TAILS[] = {"", "\nInstall aborted!\n", "Install aborted!"};

// Indexed by result code; row 0 serves every code outside 1 to 11.
const char* const FAILURE_HEADS[] = {
    "\nInstall aborted!",
    "\nUnable to open device driver",
    "\nUnable to copy device driver to\n",
    "\nNot enough memory",
    "\nNot enough disk space is available",
    "\nUnable to copy device driver to\n",
    "\nUnable to read file:\n",
    "\nUnable to locate device driver",
    "\nInstall aborted!",
    "\nInvalid destination path",
    "\nUnable to modify the CONFIG.SYS file",
    "\nMissing parameter - example: QZSETUP C:\\\n",
};
const uint8_t FAILURE_FORMS[] = {
    TAIL_NONE,
    ENDS_ABORTED,
    SHOW_DEST | TAIL_ABORTED,
    ENDS_ABORTED,
    ENDS_ABORTED,
    SHOW_DEST | TAIL_ABORTED,
    SHOW_SOURCE | TAIL_ABORTED,
    ENDS_ABORTED,
    TAIL_NONE,
    ENDS_ABORTED,
    ENDS_ABORTED,
    TAIL_ABORTED_BARE,
};

static_assert(sizeof FAILURE_HEADS / sizeof FAILURE_HEADS[0] == RC_CODE_COUNT,
              "FAILURE_HEADS needs one row per result code");
static_assert(sizeof FAILURE_FORMS == RC_CODE_COUNT,
              "FAILURE_FORMS needs one row per result code");

}  // namespace

void report_failure(ResultCode code, const char* source_path, const char* dest_path) {
  int32_t row = code > 0 && code < RC_CODE_COUNT ? code : 0;
  uint8_t form = FAILURE_FORMS[row];
  con_printf("%s%s", FAILURE_HEADS[row],
             form & ENDS_ABORTED ? " - install aborted!\n" : "");
  if (form & (SHOW_DEST | SHOW_SOURCE))
    con_printf("%s\n", form & SHOW_DEST ? dest_path : source_path);
  con_print(FAILURE_TAILS[form & TAIL_MASK]);
}

namespace {

// Runs the steps in their fixed order, reports the outcome and ends the
// process with status 0.
[[noreturn]] void run_install(int32_t argc, char** argv) {
  InstallContext context;
  context.activation = ACTIVATION_UNSET;
  context.result = prepare_install(argc, argv, context.source_path, context.dest_path,
                                   context.device_line, &context.activation);
  if (context.result == RC_OK)
    context.result = check_driver_paths(context.source_path, context.dest_path);
  if (context.result == RC_OK)
    context.result = copy_file(context.source_path, context.dest_path);
  if (context.result == RC_OK)
    context.result = locate_config_sys(context.dest_path, context.config_path);
  if (context.result == RC_OK)
    context.result =
        update_config_sys(context.config_path, context.device_line, context.activation);

  if (context.result != RC_OK) {
    report_failure(context.result, context.source_path, context.dest_path);
  } else {
    con_print("\nDevice driver has been successfully installed.\n");
    con_print("You must reboot your computer to activate the device driver!\n");
  }
  rt_exit(0);
}

}  // namespace

void program_main(int32_t argc, char** argv) { run_install(argc, argv); }
