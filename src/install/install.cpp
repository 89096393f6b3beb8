// The install's run: the five steps in their order, and the outcome's texts.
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
  Activation activation;
  ResultCode result;
};

// Which field a failure text is followed by.
enum : uint8_t { SHOW_NOTHING, SHOW_DEST, SHOW_SOURCE };

struct FailureText {
  const char* head;
  uint8_t show;
  const char* tail;
};

const char ABORTED[] = "\nInstall aborted!\n";

// Indexed by result code; row 0 serves every code outside 1 to 11. Each
// text stands whole, as the user reads it: sharing their common endings
// would save some bytes but hide the texts from anyone searching for them.
const FailureText FAILURE_TEXTS[] = {
    {"\nInstall aborted!", SHOW_NOTHING, ""},
    {"\nUnable to open device driver - install aborted!\n", SHOW_NOTHING, ""},
    {"\nUnable to copy device driver to\n", SHOW_DEST, ABORTED},
    {"\nNot enough memory - install aborted!\n", SHOW_NOTHING, ""},
    {"\nNot enough disk space is available - install aborted!\n", SHOW_NOTHING, ""},
    {"\nUnable to copy device driver to\n", SHOW_DEST, ABORTED},
    {"\nUnable to read file:\n", SHOW_SOURCE, ABORTED},
    {"\nUnable to locate device driver - install aborted!\n", SHOW_NOTHING, ""},
    {"\nInstall aborted!", SHOW_NOTHING, ""},
    {"\nInvalid destination path - install aborted!\n", SHOW_NOTHING, ""},
    {"\nUnable to modify the CONFIG.SYS file - install aborted!\n", SHOW_NOTHING, ""},
    {"\nMissing parameter - example: QZSETUP C:\\\n", SHOW_NOTHING, "Install aborted!"},
};

const int32_t FAILURE_ROWS = sizeof FAILURE_TEXTS / sizeof FAILURE_TEXTS[0];
static_assert(FAILURE_ROWS == RC_CODE_COUNT,
              "FAILURE_TEXTS needs one row per result code");

}  // namespace

void report_failure(ResultCode code, const char* source_path, const char* dest_path) {
  const FailureText& row = FAILURE_TEXTS[code > 0 && code < FAILURE_ROWS ? code : 0];
  con_print(row.head);
  if (row.show == SHOW_DEST) con_printf("%s\n", dest_path);
  if (row.show == SHOW_SOURCE) con_printf("%s\n", source_path);
  con_print(row.tail);
}

namespace {

// Runs the steps in their fixed order, reports the outcome and ends the
// process with status 0.
[[noreturn]] void run_install(int32_t argc, char** argv) {
  InstallContext context;
  context.activation = Activation::UNSET;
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
