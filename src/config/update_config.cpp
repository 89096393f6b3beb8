// update_config_sys: the backup of CONFIG.SYS, then the driver's line found
// and its /B switch set or cleared, or the line appended.
#include "config/update_config.h"

#include "driver/copy_file.h"
#include "system/directory.h"
#include "system/file_slot.h"
#include "system/files.h"
#include "system/memory.h"
#include "system/runtime.h"
#include "system/text.h"

namespace {

const char DEVICE_KEYWORD[] = "DEVICE";
const char SWITCH[] = "/B";
enum : uint16_t {
  NAME_LENGTH = sizeof DRIVER_FILE_NAME - 1,
  KEYWORD_LENGTH = sizeof DEVICE_KEYWORD - 1,
  // An inserted " /B" must still fit behind the data.
  INSERT_ROOM = 3,
};

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

const char* skip_blanks(const char* at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t')) at++;
  return at;
}

// The FreeDOS kernel reads a line behind "!" (started without asking), "?"
// (asked at boot) or a run of digits and "?" (only under those menu
// choices) as it reads the line without it: the place behind such a prefix
// at `at`, else `at` itself.
const char* behind_prefix(const char* at, const char* end) {
  const char* digits = at;
  while (digits < end && *digits >= '0' && *digits <= '9') digits++;
  if (digits < end && *digits == '?') return digits + 1;
  if (at < end && *at == '!') return at + 1;
  return at;
}

struct UpdateState {
  FileSlot config;
  char* buffer;
};

ResultCode finish(UpdateState* state, ResultCode result) {
  close_slot(&state->config);
  mem_release(state->buffer);
  return result;
}

// A write that stores less than asked leaves CONFIG.SYS half-written: it is a
// failure like one MS-DOS reports.
bool write_all(FileSlot file, const char* data, uint16_t count) {
  return count == 0 || file_write(file, data, count) == (int32_t)count;
}

// The backup copy's failures, told as what they are: CONFIG.SYS could not be
// modified. Lack of memory and of disk space keep their own texts.
ResultCode backup_failure(ResultCode copy_result) {
  return copy_result == RC_NO_MEMORY || copy_result == RC_DISK_FULL ? copy_result
                                                                    : RC_CONFIG_FAILED;
}

// 1 when the old Ctrl-Z stands right behind what was just written back: an
// edit that did not lengthen the data leaves it, and the bytes behind it, in
// place. 0 when the rewrite went over it, with the position back at the end
// of the rewrite; -1 when the file could not be read or positioned.
int32_t ctrl_z_kept(FileSlot file) {
  int32_t end = file_seek(file, 0, DOS_SEEK_CUR);
  if (end < 0) return -1;
  char next = 0;
  int32_t got = file_read(file, &next, 1);
  if (got < 0) return -1;
  if (got == 0 && file_end_mark(file)) return 1;
  return file_seek(file, end, DOS_SEEK_SET) < 0 ? -1 : 0;
}

}  // namespace

bool is_device_line(const char* data, uint16_t match, bool menu_prefixes) {
  const char* name = data + match;
  const char* line = name;
  while (line > data && !is_line_end(line[-1])) line--;
  // Both kernels skip spaces and tabs before a keyword, so such a line is
  // started at boot like any other; REM or a comma before it is not.
  const char* keyword = skip_blanks(line, name);
  if (menu_prefixes) keyword = skip_blanks(behind_prefix(keyword, name), name);
  return keyword < name && txt_iequal_n(keyword, DEVICE_KEYWORD, KEYWORD_LENGTH);
}

bool find_b_switch(const char* data, uint16_t match, uint16_t count, uint16_t* position) {
  uint16_t behind_name = (uint16_t)(match + NAME_LENGTH);
  for (uint16_t at = behind_name; at < count && !is_line_end(data[at]); at++) {
    if (at + 2u <= count && txt_iequal_n(data + at, SWITCH, 2)) {
      *position = at;
      return true;
    }
  }
  *position = behind_name;
  return false;
}

ResultCode update_config_sys(const char* config_path, const char* device_line,
                             int8_t activation) {
  char stem[PATH_SIZE];
  char backup_path[PATH_SIZE];
  if (txt_copy(stem, PATH_SIZE, config_path) < 0) return RC_CONFIG_FAILED;
  char* stop = txt_last(stem, '.');
  if (stop == nullptr) return RC_CONFIG_FAILED;
  stop[1] = '\0';
  if (txt_format(backup_path, PATH_SIZE, "%s" BACKUP_EXTENSION, stem) < 0)
    return RC_CONFIG_FAILED;

  // 1 means CONFIG.SYS could not be opened, normally because it is not there
  // yet; anything else failed half-way and nothing of CONFIG.SYS is changed.
  ResultCode backup = copy_file(config_path, backup_path);
  if (backup != RC_OK && backup != RC_OPEN_SOURCE) return backup_failure(backup);

  UpdateState state = {SLOT_EMPTY, nullptr};
  bool created = false;
  if (backup == RC_OK) {
    // A CONFIG.SYS that was just backed up and now fails to open must not be
    // created anew: that would empty it.
    if (open_slot(&state.config, config_path, FILE_MODE_TEXT) < 0)
      return RC_CONFIG_FAILED;
  } else {
    // Without a backup CONFIG.SYS may only be created, never changed. A
    // binary open tells whether it is there without cutting a Ctrl-Z as a
    // text open would; creating truncates, so a hidden or system one counts.
    if (open_slot(&state.config, config_path, FILE_MODE_BINARY) == 0)
      return finish(&state, RC_CONFIG_FAILED);
    if (dir_find_first(config_path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM))
      return RC_CONFIG_FAILED;
    if (open_slot(&state.config, config_path,
                  FILE_MODE_TEXT | FILE_MODE_CREATE_OR_EMPTY) < 0)
      return RC_CONFIG_FAILED;
    created = true;
  }

  uint16_t size = mem_free();
  if (size <= INSERT_ROOM) return finish(&state, RC_NO_MEMORY);
  state.buffer = (char*)mem_alloc_zeroed(size);
  if (state.buffer == nullptr) return finish(&state, RC_NO_MEMORY);
  char* data = state.buffer;

  file_seek(state.config, 0, DOS_SEEK_SET);

  // The data must fit with room for an inserted switch. A file that fits is
  // taken by the first read; the next one confirms its end.
  uint16_t limit = (uint16_t)(size - INSERT_ROOM);
  uint16_t count = 0;
  while (!created) {
    uint16_t room = (uint16_t)(limit - count);
    int32_t got = file_read(state.config, data + count, room > 0 ? room : 1);
    // Unread, the file may hold the device line already: appending as if it
    // were empty would register the driver twice.
    if (got < 0) return finish(&state, RC_CONFIG_FAILED);
    if (got == 0) break;
    // Rewriting the front of a file would cut it: leave it as it is, with
    // the final Ctrl-Z that the text open took off put back.
    if (room == 0) {
      bool restored = file_restore_ctrl_z(state.config) == 0;
      return finish(&state, restored ? RC_NO_MEMORY : RC_CONFIG_FAILED);
    }
    count = (uint16_t)(count + got);
  }
  // Behind a Ctrl-Z that ends the data MS-DOS reads nothing more: whatever is
  // written must end before it, and must not let the bytes behind it in.
  bool cut_at_ctrl_z = !created && file_end_mark(state.config);

  bool menu_prefixes = rt_kernel_is_freedos();
  bool found = false;
  bool ends_with_line_end = false;
  uint16_t match = 0;
  for (uint16_t at = 0; at < count; at++) {
    if (is_line_end(data[at])) {
      ends_with_line_end = true;
      continue;
    }
    ends_with_line_end = false;
    if (at + NAME_LENGTH <= count &&
        txt_iequal_n(data + at, DRIVER_FILE_NAME, NAME_LENGTH) &&
        is_device_line(data, at, menu_prefixes)) {
      found = true;
      match = at;
      break;
    }
  }

  bool modified = false;
  if (found) {
    uint16_t place;
    bool wanted = (activation & ACTIVATION_ON) != 0;
    bool has_switch = find_b_switch(data, match, count, &place);
    bool add_switch = wanted && !has_switch;
    bool clear_switch = has_switch && !wanted;
    if (add_switch) {
      __builtin_memmove(data + place + INSERT_ROOM, data + place, count - place);
      __builtin_memcpy(data + place, " /B", INSERT_ROOM);
      count = (uint16_t)(count + INSERT_ROOM);
    } else if (clear_switch) {
      data[place] = ' ';
      data[place + 1] = ' ';
    }
    modified = add_switch || clear_switch;
  }
  bool needs_append = !found;

  bool rewrite = modified || (needs_append && cut_at_ctrl_z);
  if (rewrite) {
    if (file_seek(state.config, 0, DOS_SEEK_SET) < 0)
      return finish(&state, RC_CONFIG_FAILED);
    if (!write_all(state.config, data, count)) return finish(&state, RC_CONFIG_FAILED);
  }
  if (needs_append) {
    if (!rewrite && file_seek(state.config, 0, DOS_SEEK_END) < 0)
      return finish(&state, RC_CONFIG_FAILED);
    if (!ends_with_line_end && !write_all(state.config, "\n", 1))
      return finish(&state, RC_CONFIG_FAILED);
    if (!write_all(state.config, device_line, (uint16_t)txt_length(device_line)))
      return finish(&state, RC_CONFIG_FAILED);
  }
  if (rewrite && cut_at_ctrl_z && !needs_append) {
    int32_t kept = ctrl_z_kept(state.config);
    if (kept < 0) return finish(&state, RC_CONFIG_FAILED);
    if (kept == 1) return finish(&state, RC_OK);
  }
  if (rewrite && cut_at_ctrl_z) {
    // The rewrite went over the Ctrl-Z. A Ctrl-Z of our own ends what MS-DOS
    // reads; the zero-byte write then drops the old tail where MS-DOS
    // truncates (the backup keeps it).
    const char end_mark = CTRL_Z;
    if (!write_all(state.config, &end_mark, 1) || file_write(state.config, "", 0) < 0)
      return finish(&state, RC_CONFIG_FAILED);
  }
  return finish(&state, RC_OK);
}
