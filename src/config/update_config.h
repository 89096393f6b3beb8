// CONFIG.SYS backed up as CONFIG.QZ5, then given a device line for the
// driver whose "/B" switch matches the activation choice.
#ifndef QZ_CONFIG_UPDATE_CONFIG_H
#define QZ_CONFIG_UPDATE_CONFIG_H

#include "common/install_types.h"

// RC_OK, RC_CONFIG_FAILED, RC_NO_MEMORY, or RC_DISK_FULL from the backup.
// Only bit 0 of activation is looked at.
ResultCode update_config_sys(const char* config_path, const char* device_line,
                             int8_t activation);

// Whether the driver's name at data[match] stands on a device line: between
// the line's start and the name, spaces and tabs, then DEVICE (any case).
// With menu_prefixes (the FreeDOS kernel's reading) the blanks may hold one
// prefix "!", "?" or digits and "?", with blanks on either side.
bool is_device_line(const char* data, uint16_t match, bool menu_prefixes);
// The "/B" behind the name at data[match] on its line: true with its
// position, or false with the position just behind the name.
bool find_b_switch(const char* data, uint16_t match, uint16_t count, uint16_t* position);

#endif
