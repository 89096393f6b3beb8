// The install sequence and the one place where result codes become text.
#ifndef QZ_INSTALL_INSTALL_H
#define QZ_INSTALL_INSTALL_H

#include "install/result_codes.h"

// Runs the steps in their fixed order, reports the outcome and ends the
// process with status 0.
[[noreturn]] void run_install(int32_t argc, char** argv);
void report_failure(ResultCode code, const char* source_path, const char* dest_path);

#endif
