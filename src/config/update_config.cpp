// update_config_sys: the backup of CONFIG.SYS, then the driver's line found
// and its /B switch set or cleared, or the line appended.
#include "config/update_config.h"

#include "config/kernel_rules.h"
#include "driver/copy_file.h"
#include "system/directory.h"
#include "system/file_slot.h"
#include "system/files.h"
#include "system/memory.h"
#include "system/text.h"

namespace {

const char DEVICE_KEYWORD[] = "DEVICE";
const char HIDEVICE_KEYWORD[] = "HIDEVICE";
const char CHAIN_KEYWORD[] = "CHAIN";
const char SWITCH[] = "/B";
enum : uint16_t {
  NAME_LENGTH = sizeof DRIVER_FILE_NAME - 1,
  KEYWORD_LENGTH = sizeof DEVICE_KEYWORD - 1,
  HIDEVICE_LENGTH = sizeof HIDEVICE_KEYWORD - 1,
  // An inserted " /B" must still fit behind the data.
  INSERT_ROOM = 3,
};

// Where Enhanced DR-DOS's reading of the file can end (EXIT; a CHAIN= to a
// file that is not there is passed over), jump (GOTO, GOSUB, SWITCH; ONERROR, whose use
// was not measured, is taken as one) or land (a ":" label, which a later jump can reach).
// Its keywords are matched by their first letters (EXITX ends the reading too), except
// that SWITCHES is a keyword of its own. RETURN is no such line: outside a subroutine it
// is passed over (measured), and no subroutine begins before the first label.
const char* const READING_STOPS[] = {"EXIT",  CHAIN_KEYWORD, "GOTO",
                                     "GOSUB", "SWITCH",      "ONERROR"};
const char SWITCHES_KEYWORD[] = "SWITCHES";

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

const char* skip_blanks(const char* at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t')) at++;
  return at;
}

// The FreeDOS kernel reads a line behind "!" (started without asking), "?"
// (asked at boot) or a run of digits and "?" (only under those menu
// choices) as it reads the line without it: the place behind such a prefix
// at `at`, else `at` itself.
const char* behind_freedos_prefix(const char* at, const char* end) {
  const char* digits = at;
  while (digits < end && *digits >= '0' && *digits <= '9') digits++;
  if (digits < end && *digits == '?') return digits + 1;
  if (at < end && *at == '!') return at + 1;
  return at;
}

// Enhanced DR-DOS asks at boot for a line behind "?", or prints the text of
// a "?"TEXT"" behind it and asks, then reads the line as it reads it
// without (measured for "?DEVICE=", "? DEVICE=", "?"T"DEVICE=", "?"T"
// DEVICE=" and "? "T"DEVICE="): the place behind such a prefix, `end` when
// its text is not closed before `end`, else `at` itself.
const char* behind_edr_prefix(const char* at, const char* end) {
  if (at >= end || *at != '?') return at;
  at = skip_blanks(at + 1, end);
  if (at >= end || *at != '"') return at;
  for (const char* text = at + 1; text < end; text++)
    if (*text == '"') return text + 1;
  return end;
}

// The place of a line's keyword as the kernel reads it: behind the blanks
// that every kernel skips there, and behind the kernel's own prefix.
const char* keyword_at(const char* line, const char* end, const KernelRules* rules) {
  const char* at = skip_blanks(line, end);
  if (rules->prefixes == PREFIX_FREEDOS_MENU)
    return skip_blanks(behind_freedos_prefix(at, end), end);
  if (rules->prefixes == PREFIX_EDR_ASK)
    return skip_blanks(behind_edr_prefix(at, end), end);
  return at;
}

bool starts_with(const char* at, const char* end, const char* word) {
  int32_t length = txt_length(word);
  return end - at >= length && txt_iequal_n(at, word, length);
}

const char* line_end_from(const char* at, const char* end) {
  while (at < end && !is_line_end(*at)) at++;
  return at;
}

bool is_reading_stop(const char* keyword, const char* end) {
  if (keyword < end && *keyword == ':') return true;
  if (starts_with(keyword, end, SWITCHES_KEYWORD)) return false;
  for (const char* stop : READING_STOPS)
    if (starts_with(keyword, end, stop)) return true;
  return false;
}

// The start of the first line at which the kernel's reading can end, jump
// or land, or `count` when there is none: every line before it is read once
// on every way through the file.
uint16_t first_reading_stop(const char* data, uint16_t count, const KernelRules* rules) {
  const char* end = data + count;
  for (const char* line = data; line < end;) {
    const char* line_end = line_end_from(line, end);
    if (is_reading_stop(keyword_at(line, line_end, rules), line_end))
      return (uint16_t)(line - data);
    line = line_end < end ? line_end + 1 : end;
  }
  return count;
}

// The first place of the driver's name on one of its lines, the kernel's
// way: true with its position.
bool find_driver_line(const char* data, uint16_t count, const KernelRules* rules,
                      uint16_t* match) {
  for (uint16_t at = 0; at + NAME_LENGTH <= count; at++) {
    if (txt_iequal_n(data + at, DRIVER_FILE_NAME, NAME_LENGTH) &&
        is_device_line(data, at, rules)) {
      *match = at;
      return true;
    }
  }
  return false;
}

// The file a CHAIN line names, as the kernel looks for it: a name without a
// drive on the start-up file's drive, from its root. False when the line
// names none or the path does not fit.
bool chain_target(const char* keyword, const char* end, char drive, char* path) {
  const char* name = skip_blanks(keyword + (sizeof CHAIN_KEYWORD - 1), end);
  if (name < end && *name == '=') name = skip_blanks(name + 1, end);
  const char* name_end = name;
  while (name_end < end && *name_end != ' ' && *name_end != '\t') name_end++;
  int32_t length = (int32_t)(name_end - name);
  if (length == 0) return false;
  int32_t written = 0;
  if (length < 2 || name[1] != ':') {
    path[written++] = drive;
    path[written++] = ':';
    if (name[0] != '\\') path[written++] = '\\';
  }
  // A name that does not fit, or holds a NUL, is none the kernel finds.
  int32_t room = PATH_SIZE - written;
  return length < room &&
         txt_copy_cut(path + written, room, name, length, '\0') == length;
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

// Leaves the file as it was found: the final Ctrl-Z that the text open took
// off is put back.
ResultCode unchanged(UpdateState* state, ResultCode result) {
  bool restored = file_restore_ctrl_z(state->config) == 0;
  return finish(state, restored ? result : RC_CONFIG_FAILED);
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

// A rewrite went over the Ctrl-Z that ended the data. A Ctrl-Z of our own
// ends what the kernel reads; the zero-byte write then drops the old tail
// where MS-DOS truncates (the backup keeps it).
bool end_with_ctrl_z(FileSlot file) {
  const char end_mark = CTRL_Z;
  return write_all(file, &end_mark, 1) && file_write(file, "", 0) >= 0;
}

// Enhanced DR-DOS follows a CHAIN to a file that is there before it starts
// any driver, and starts drivers only from the file it ends in: a driver's
// line in this file, or one put in, would not be started wherever it
// stands (measured: DEVICE= then CHAIN= to a file without the driver's
// line starts nothing; a CHAIN to a file that is not there is passed
// over). RC_CONFIG_FAILED when a CHAIN line names a file that is there.
ResultCode check_chains(const char* data, uint16_t count, char drive,
                        const KernelRules* rules) {
  const char* end = data + count;
  for (const char* line = data; line < end;) {
    const char* line_end = line_end_from(line, end);
    const char* keyword = keyword_at(line, line_end, rules);
    char path[PATH_SIZE];
    if (starts_with(keyword, line_end, CHAIN_KEYWORD) &&
        chain_target(keyword, line_end, drive, path) &&
        dir_find_first(path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM))
      return RC_CONFIG_FAILED;
    line = line_end < end ? line_end + 1 : end;
  }
  return RC_OK;
}

// The device line put in front of the line at `at`: the bytes before it
// stay as they are in the file, the line and the rest of the data are
// written from there. No room for the line, and behind it for finding its
// place in the file: RC_NO_MEMORY, the file unchanged.
ResultCode insert_line(UpdateState* state, uint16_t count, uint16_t size, uint16_t at,
                       const char* device_line, bool cut_at_ctrl_z) {
  char* data = state->buffer;
  uint16_t length = (uint16_t)txt_length(device_line);
  if ((uint32_t)count + length >= size) return unchanged(state, RC_NO_MEMORY);
  uint16_t grown = (uint16_t)(count + length);
  if (file_text_offset(state->config, at, (uint8_t*)data + grown,
                       (uint16_t)(size - grown)) < 0)
    return unchanged(state, RC_CONFIG_FAILED);
  __builtin_memmove(data + at + length, data + at, count - at);
  __builtin_memcpy(data + at, device_line, length);
  if (!write_all(state->config, data + at, (uint16_t)(grown - at)))
    return finish(state, RC_CONFIG_FAILED);
  // Longer than what stood there: the file only grows, and only a Ctrl-Z
  // that ended the data early has been written over.
  if (cut_at_ctrl_z && !end_with_ctrl_z(state->config))
    return finish(state, RC_CONFIG_FAILED);
  return finish(state, RC_OK);
}

}  // namespace

bool is_device_line(const char* data, uint16_t match, const KernelRules* rules) {
  const char* name = data + match;
  const char* line = name;
  while (line > data && !is_line_end(line[-1])) line--;
  // Every kernel skips spaces and tabs before a keyword, so such a line is
  // started at boot like any other; REM or a comma before it is not.
  const char* keyword = keyword_at(line, name, rules);
  if (keyword >= name) return false;
  if (txt_iequal_n(keyword, DEVICE_KEYWORD, KEYWORD_LENGTH)) return true;
  return rules->hidevice && starts_with(keyword, name, HIDEVICE_KEYWORD);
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
    if (room == 0) return unchanged(&state, RC_NO_MEMORY);
    count = (uint16_t)(count + got);
  }
  // Behind a Ctrl-Z that ends the data MS-DOS reads nothing more: whatever is
  // written must end before it, and must not let the bytes behind it in.
  bool cut_at_ctrl_z = !created && file_end_mark(state.config);

  const KernelRules* rules = kernel_rules();
  uint16_t match = 0;
  bool found = find_driver_line(data, count, rules, &match);
  bool ends_with_line_end = count > 0 && is_line_end(data[count - 1]);
  if (rules->reading_stops) {
    ResultCode chains = check_chains(data, count, config_path[0], rules);
    if (chains != RC_OK) return unchanged(&state, chains);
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

  // Where the kernel's reading may end inside the file, the line goes
  // where it is read on every way through it.
  if (needs_append && rules->reading_stops) {
    uint16_t stop_at = first_reading_stop(data, count, rules);
    if (stop_at < count)
      return insert_line(&state, count, size, stop_at, device_line, cut_at_ctrl_z);
  }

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
  if (rewrite && cut_at_ctrl_z && !end_with_ctrl_z(state.config))
    return finish(&state, RC_CONFIG_FAILED);
  return finish(&state, RC_OK);
}
