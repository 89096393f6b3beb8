// CONFIG.SYS backed up as CONFIG.QZ5, then given a device line for the
// driver whose "/B" switch matches the activation choice.
#ifndef QZ_CONFIG_UPDATE_CONFIG_H
#define QZ_CONFIG_UPDATE_CONFIG_H

#include "common/install_types.h"
#include "common/kernel_rules.h"

// RC_OK, RC_CONFIG_FAILED, RC_NO_MEMORY, or RC_DISK_FULL from the backup.
// The switch is wanted where activation is ON. Under a kernel whose reading can
// end inside the file (Enhanced DR-DOS: EXIT, CHAIN=, GOTO...), a new line
// goes in front of the first line where it can; a CHAIN line naming a
// file that is there gives RC_CONFIG_FAILED, as that kernel then starts
// no driver from this file. Under a kernel that comes back from a CHAIN=
// file (FreeDOS from 2043 on), such a file holding the driver's line, or
// chaining back to this one, gives RC_CONFIG_FAILED: the driver would start
// twice.
ResultCode update_config_sys(const char* config_path, const char* device_line,
                             Activation activation);

// Whether the driver's name at data[match] stands on a device line as the
// kernel of `rules` reads it: between the line's start and the name, spaces
// and tabs, then DEVICE (any case), or HIDEVICE where that kernel starts
// it. Under FreeDOS the blanks may hold one prefix "!", "?" or digits and
// "?"; under Enhanced DR-DOS a "?", alone or with a quoted question text;
// blanks may stand on either side of a prefix.
bool is_device_line(const char* data, uint16_t match, const KernelRules* rules);
// The "/B" behind the name at data[match] on its line: true with its
// position, or false with the position just behind the name.
bool find_b_switch(const char* data, uint16_t match, uint16_t count, uint16_t* position);

#endif
