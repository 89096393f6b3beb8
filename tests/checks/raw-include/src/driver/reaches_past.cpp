// A feature file that calls MS-DOS directly: what the sealed-services check
// must refuse.
#include "system/services.h"

int32_t remove_target(const char* path) { return sys_delete(path); }
