// The install sequence and the one place where result codes become text.
#ifndef QZ_INSTALL_INSTALL_H
#define QZ_INSTALL_INSTALL_H

#include "common/install_types.h"

// The sequence itself (run_install) is the program's entry, program_main.

// Prints the failure texts of `code`; a code outside 1 to 11 gets the
// fallback text.
void report_failure(ResultCode code, const char* source_path, const char* dest_path);

#endif
