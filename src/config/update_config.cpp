// update_config_sys: the backup of CONFIG.SYS, then the driver's line found
// and its /B switch set or cleared, or the line appended, in a new file that
// then takes CONFIG.SYS's place whole.
#include "config/update_config.h"

#include "common/kernel_rules.h"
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
// file that is not there is passed over), jump (GOTO, GOSUB, SWITCH, ONERROR)
// or land (a ":" label, which a later jump can reach). ONERROR jumps on a
// condition (measured: "ONERROR=1 GOTO SKIP", "ONERROR 1 GOTO SKIP" and
// "ONERROR>0 GOTO SKIP" jump under ERROR=1, not under ERROR=2; "ONERROR GOTO
// SKIP" without a condition does not jump), so a line behind it may be passed
// over.
// Its keywords are matched by their first letters (EXITX ends the reading too), except
// that SWITCHES is a keyword of its own. RETURN is no such line: outside a subroutine it
// is passed over (measured), and no subroutine begins before the first label.
const char* const READING_STOPS[] = {"EXIT",  CHAIN_KEYWORD, "GOTO",
                                     "GOSUB", "SWITCH",      "ONERROR"};
const char SWITCHES_KEYWORD[] = "SWITCHES";
// Behind these the kernel reads no line on until a label, which a jump may
// reach: EXIT ends the reading, and GOTO always jumps (a label before it
// loops back, one behind it skips the lines between; measured: GOTO END
// ... :END starts no driver between them).
const char* const READING_ENDS[] = {"EXIT", "GOTO"};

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

// Whether the line is an EXIT or a GOTO that the kernel always obeys: one
// behind a "?" is asked at boot, and may be passed over.
bool ends_reading(const char* line, const char* end, const KernelRules* rules) {
  const char* keyword = keyword_at(line, end, rules);
  if (keyword != skip_blanks(line, end)) return false;
  for (const char* word : READING_ENDS)
    if (starts_with(keyword, end, word)) return true;
  return false;
}

// Whether the kernel's reading reaches the line that holds `at` on some way
// through the file: not where an EXIT or a GOTO stands before it with no
// label between. Only for a kernel with reading stops.
bool is_reached(const char* data, uint16_t at, const KernelRules* rules) {
  const char* target = data + at;
  while (target > data && !is_line_end(target[-1])) target--;
  bool reached = true;
  for (const char* line = data; line < target;) {
    const char* line_end = line_end_from(line, target);
    const char* keyword = keyword_at(line, line_end, rules);
    if (keyword < line_end && *keyword == ':')
      reached = true;
    else if (ends_reading(line, line_end, rules))
      reached = false;
    line = line_end < target ? line_end + 1 : target;
  }
  return reached;
}

// The first place of the driver's name on one of its lines, the kernel's
// way: true with its position. A line the kernel's reading never reaches
// is not the driver's: it starts nothing, so the driver is not registered.
bool find_driver_line(const char* data, uint16_t count, const KernelRules* rules,
                      uint16_t* match) {
  for (uint16_t at = 0; at + NAME_LENGTH <= count; at++) {
    if (txt_iequal_n(data + at, DRIVER_FILE_NAME, NAME_LENGTH) &&
        is_device_line(data, at, rules) &&
        (!rules->reading_stops || is_reached(data, at, rules))) {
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

// Whether the line whose keyword stands at `keyword` is a CHAIN to a file
// that is there, hidden and system ones too, as the kernel finds it; its
// path in `path` (PATH_SIZE bytes).
bool chains_to_a_file(const char* keyword, const char* end, char drive, char* path) {
  return starts_with(keyword, end, CHAIN_KEYWORD) &&
         chain_target(keyword, end, drive, path) &&
         dir_find_first(path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
}

// The step's files, buffer and data, handed from one part of the edit to
// the next. The edit is made in the new file (`new_path`), a copy of
// CONFIG.SYS made for it, or the file that will be CONFIG.SYS where there
// was none; CONFIG.SYS itself is only ever replaced whole.
struct UpdateState {
  FileSlot config;
  char new_path[PATH_SIZE];
  char* buffer;
  uint16_t size;   // of the buffer
  uint16_t count;  // bytes of data in it
  // CONFIG.SYS is made by this step: there is nothing to read.
  bool created;
  // A Ctrl-Z ended the data before the end of the file.
  bool cut_at_ctrl_z;
  // The edit wrote into the new file.
  bool changed;
};

// A write that stores less than asked leaves the file half-written: it is a
// failure like one MS-DOS reports; one that stores nothing is a full disk.
ResultCode write_all(FileSlot file, const char* data, uint16_t count) {
  if (count == 0 || file_write(file, data, count) == (int32_t)count) return RC_OK;
  return file_last_error() == DOSERR_DISK_FULL ? RC_DISK_FULL : RC_CONFIG_FAILED;
}

// The backup copy's failures, told as what they are: CONFIG.SYS could not be
// modified. Lack of memory and of disk space keep their own texts.
ResultCode backup_failure(ResultCode copy_result) {
  return copy_result == RC_NO_MEMORY || copy_result == RC_DISK_FULL ? copy_result
                                                                    : RC_CONFIG_FAILED;
}

// Where the old Ctrl-Z that ended the data stands after a rewrite.
enum class OldEndMark {
  // Right behind what was written back: an edit that did not lengthen the
  // data leaves it, and the bytes behind it, in place.
  KEPT,
  // The rewrite went over it; the position is back at the rewrite's end.
  WRITTEN_OVER,
  // The file could not be read or positioned.
  UNKNOWN,
};

OldEndMark old_end_mark(FileSlot file) {
  int32_t end = file_seek(file, 0, DOS_SEEK_CUR);
  if (end < 0) return OldEndMark::UNKNOWN;
  char next = 0;
  int32_t got = file_read(file, &next, 1);
  if (got < 0) return OldEndMark::UNKNOWN;
  if (got == 0 && file_end_mark(file)) return OldEndMark::KEPT;
  return file_seek(file, end, DOS_SEEK_SET) < 0 ? OldEndMark::UNKNOWN
                                                : OldEndMark::WRITTEN_OVER;
}

// A rewrite went over the Ctrl-Z that ended the data. A Ctrl-Z of our own
// ends what the kernel reads; the zero-byte write then drops the old tail
// where MS-DOS truncates (the backup keeps it).
ResultCode end_with_ctrl_z(FileSlot file) {
  const char end_mark = CTRL_Z;
  ResultCode written = write_all(file, &end_mark, 1);
  if (written != RC_OK) return written;
  return file_write(file, "", 0) >= 0 ? RC_OK : RC_CONFIG_FAILED;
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
    if (chains_to_a_file(keyword, line_end, drive, path)) return RC_CONFIG_FAILED;
    line = line_end < end ? line_end + 1 : end;
  }
  return RC_OK;
}

// A file a CHAIN line names, taken into `scratch` (`room` bytes) as FreeDOS
// 2043 reads a chained file: a Ctrl-Z ends a line there, not the file, and
// a last line without a line end is dropped (measured: a DEVICE line behind
// "FILES=20" and a Ctrl-Z starts its driver; one that ends the file without
// CR or LF starts none). The bytes kept, or a failure: RC_NO_MEMORY when it
// does not fit, RC_CONFIG_FAILED when it cannot be read.
ResultCode load_chained(const char* path, char* scratch, uint16_t room, uint16_t* kept) {
  FileSlot chained = SLOT_EMPTY;
  if (open_slot(&chained, path, FILE_MODE_BINARY | FILE_MODE_READ_ONLY) < 0)
    return RC_CONFIG_FAILED;
  uint16_t count = 0;
  ResultCode result = RC_OK;
  for (;;) {
    // With no room left, one byte into `probe` tells whether the file
    // goes on.
    char probe = 0;
    uint16_t left = (uint16_t)(room - count);
    int32_t got = left > 0 ? file_read(chained, scratch + count, left)
                           : file_read(chained, &probe, 1);
    if (got <= 0) {
      if (got < 0) result = RC_CONFIG_FAILED;
      break;
    }
    if (left == 0) {
      result = RC_NO_MEMORY;
      break;
    }
    count = (uint16_t)(count + got);
  }
  close_slot(&chained);
  if (result != RC_OK) return result;
  *kept = 0;
  for (uint16_t at = 0; at < count; at++) {
    if (scratch[at] == CTRL_Z) scratch[at] = '\n';
    if (is_line_end(scratch[at])) *kept = (uint16_t)(at + 1);
  }
  return RC_OK;
}

// FreeDOS 2043 reads the file a CHAIN line names (a name without a drive:
// in the boot drive's root; hidden and system files too) and then comes back
// to the line after the CHAIN, so a driver's line in a chained file starts
// as well as one in this file, and a chain back to the start-up file reads
// it again (measured: a file chaining to itself starts its drivers 4 times).
// RC_CONFIG_FAILED when the data's chains, as far as the kernel follows
// them (`depth` is the data's own level, the start-up file's is 0), reach a
// driver's line or the start-up file: writing the line in this file would
// then start the driver twice. The name and the bytes of every such file go
// into `scratch`, not onto the stack, which three levels would take too much
// of.
ResultCode check_returning_chains(const char* data, uint16_t count,
                                  const char* config_path, char* scratch, uint16_t room,
                                  uint8_t depth, const KernelRules* rules) {
  if (room < PATH_SIZE) return RC_NO_MEMORY;
  char* path = scratch;
  char* chained = scratch + PATH_SIZE;
  room = (uint16_t)(room - PATH_SIZE);
  const char* end = data + count;
  for (const char* line = data; line < end;) {
    const char* line_end = line_end_from(line, end);
    const char* keyword = keyword_at(line, line_end, rules);
    line = line_end < end ? line_end + 1 : end;
    // A CHAIN the kernel may not follow (behind a menu choice, or with
    // words behind the name) is taken as followed: a refused run is the
    // cheaper mistake.
    if (!chains_to_a_file(keyword, line_end, config_path[0], path)) continue;
    if (dir_same_file(path, config_path)) return RC_CONFIG_FAILED;
    uint16_t kept = 0;
    ResultCode loaded = load_chained(path, chained, room, &kept);
    if (loaded != RC_OK) return loaded;
    uint16_t match = 0;
    if (find_driver_line(chained, kept, rules, &match)) return RC_CONFIG_FAILED;
    if (depth + 1 < FREEDOS_CHAIN_DEPTH) {
      ResultCode inner =
          check_returning_chains(chained, kept, config_path, chained + kept,
                                 (uint16_t)(room - kept), (uint8_t)(depth + 1), rules);
      if (inner != RC_OK) return inner;
    }
  }
  return RC_OK;
}

// The device line put in front of the line at `at`: the bytes before it
// stay as they are in the file, the line and the rest of the data are
// written from there. No room for the line, and behind it for finding its
// place in the file: RC_NO_MEMORY, nothing written.
ResultCode insert_line(UpdateState* state, uint16_t at, const char* device_line) {
  char* data = state->buffer;
  uint16_t count = state->count;
  uint16_t length = (uint16_t)txt_length(device_line);
  if ((uint32_t)count + length >= state->size) return RC_NO_MEMORY;
  uint16_t grown = (uint16_t)(count + length);
  if (file_text_offset(state->config, at, (uint8_t*)data + grown,
                       (uint16_t)(state->size - grown)) < 0)
    return RC_CONFIG_FAILED;
  __builtin_memmove(data + at + length, data + at, count - at);
  __builtin_memcpy(data + at, device_line, length);
  state->changed = true;
  ResultCode written = write_all(state->config, data + at, (uint16_t)(grown - at));
  if (written != RC_OK) return written;
  // Longer than what stood there: the file only grows, and only a Ctrl-Z
  // that ended the data early has been written over.
  return state->cut_at_ctrl_z ? end_with_ctrl_z(state->config) : RC_OK;
}

// The new file open in text mode: a byte-exact copy of CONFIG.SYS where the
// backup found it, else an empty file that will become CONFIG.SYS. A
// leftover of an earlier run goes first (3Ch would refuse a hidden one).
// A failure leaves the slot empty and CONFIG.SYS as it was.
ResultCode open_new_file(UpdateState* state, const char* config_path, bool backed_up) {
  if (!path_with_extension(config_path,
                           backed_up ? NEW_FILE_EXTENSION : MADE_FILE_EXTENSION,
                           state->new_path))
    return RC_CONFIG_FAILED;
  if (backed_up) {
    ResultCode copied = copy_to_new(config_path, state->new_path);
    if (copied != RC_OK) return backup_failure(copied);
    // The text open cuts a final Ctrl-Z, as it would have cut CONFIG.SYS's.
    return open_slot(&state->config, state->new_path, FILE_MODE_TEXT) < 0
               ? RC_CONFIG_FAILED
               : RC_OK;
  }
  // Without a backup CONFIG.SYS may only be made, never changed. A binary
  // open tells whether it is there without cutting a Ctrl-Z as a text open
  // would; a hidden or system one counts, and so does a directory.
  if (open_slot(&state->config, config_path, FILE_MODE_BINARY) == 0) {
    close_slot(&state->config);
    return RC_CONFIG_FAILED;
  }
  if (dir_find_first(config_path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY))
    return RC_CONFIG_FAILED;
  if (create_new_slot(&state->config, state->new_path, config_path, FILE_MODE_TEXT) < 0)
    return RC_CONFIG_FAILED;
  state->created = true;
  return RC_OK;
}

// The work buffer: as large as the free memory, with room for a switch.
ResultCode take_buffer(UpdateState* state) {
  state->size = mem_free();
  if (state->size <= INSERT_ROOM) return RC_NO_MEMORY;
  state->buffer = (char*)mem_alloc_zeroed(state->size);
  return state->buffer == nullptr ? RC_NO_MEMORY : RC_OK;
}

// The whole data into the buffer, with room for an inserted switch: a file
// that fits is taken by the first read, and the next one confirms its end.
ResultCode read_config(UpdateState* state) {
  file_seek(state->config, 0, DOS_SEEK_SET);
  uint16_t limit = (uint16_t)(state->size - INSERT_ROOM);
  while (!state->created) {
    uint16_t room = (uint16_t)(limit - state->count);
    int32_t got =
        file_read(state->config, state->buffer + state->count, room > 0 ? room : 1);
    // Unread, the file may hold the device line already: appending as if it
    // were empty would register the driver twice.
    if (got < 0) return RC_CONFIG_FAILED;
    if (got == 0) break;
    // Rewriting the front of a file would cut it: it is left as it is.
    if (room == 0) return RC_NO_MEMORY;
    state->count = (uint16_t)(state->count + got);
  }
  // Behind a Ctrl-Z that ends the data MS-DOS reads nothing more: whatever
  // is written must end before it, and must not let the bytes behind it in.
  state->cut_at_ctrl_z = !state->created && file_end_mark(state->config);
  return RC_OK;
}

// The switch of the driver's line at `match` set or cleared as `activation`
// wants it, in the buffer: whether the data changed.
bool set_switch(UpdateState* state, uint16_t match, Activation activation) {
  char* data = state->buffer;
  uint16_t place;
  bool wanted = activation == Activation::ON;
  bool has_switch = find_b_switch(data, match, state->count, &place);
  if (wanted && !has_switch) {
    __builtin_memmove(data + place + INSERT_ROOM, data + place, state->count - place);
    __builtin_memcpy(data + place, " /B", INSERT_ROOM);
    state->count = (uint16_t)(state->count + INSERT_ROOM);
    return true;
  }
  if (has_switch && !wanted) {
    data[place] = ' ';
    data[place + 1] = ' ';
    return true;
  }
  return false;
}

// The edited data written back over the file from its start. The file is
// not shortened: where a Ctrl-Z ended the data, the rewrite ends at that old
// one when it did not reach past it, else at a new one.
ResultCode write_back(UpdateState* state) {
  if (file_seek(state->config, 0, DOS_SEEK_SET) < 0) return RC_CONFIG_FAILED;
  state->changed = true;
  ResultCode written = write_all(state->config, state->buffer, state->count);
  if (written != RC_OK || !state->cut_at_ctrl_z) return written;
  OldEndMark mark = old_end_mark(state->config);
  if (mark == OldEndMark::UNKNOWN) return RC_CONFIG_FAILED;
  if (mark == OldEndMark::KEPT) return RC_OK;
  return end_with_ctrl_z(state->config);
}

// The device line at the end of the data, on a line of its own. Behind a
// Ctrl-Z that ended the data early the data is written again first, so that
// the line stands before the end mark.
ResultCode append_line(UpdateState* state, const char* device_line) {
  bool ends_with_line_end =
      state->count > 0 && is_line_end(state->buffer[state->count - 1]);
  state->changed = true;
  ResultCode written = RC_OK;
  if (state->cut_at_ctrl_z) {
    if (file_seek(state->config, 0, DOS_SEEK_SET) < 0) return RC_CONFIG_FAILED;
    written = write_all(state->config, state->buffer, state->count);
  } else if (file_seek(state->config, 0, DOS_SEEK_END) < 0) {
    return RC_CONFIG_FAILED;
  }
  if (written == RC_OK && !ends_with_line_end)
    written = write_all(state->config, "\n", 1);
  if (written == RC_OK)
    written = write_all(state->config, device_line, (uint16_t)txt_length(device_line));
  if (written == RC_OK && state->cut_at_ctrl_z) written = end_with_ctrl_z(state->config);
  return written;
}

// The edit of the data read: the driver's line has its switch set or
// cleared, or a new line goes where the kernel reads it.
ResultCode edit_config(UpdateState* state, const char* config_path,
                       const char* device_line, Activation activation) {
  const KernelRules* rules = kernel_rules();
  uint16_t match = 0;
  bool found = find_driver_line(state->buffer, state->count, rules, &match);
  if (rules->reading_stops) {
    ResultCode chains = check_chains(state->buffer, state->count, config_path[0], rules);
    if (chains != RC_OK) return chains;
  }
  if (rules->chain_returns) {
    // The chained files go behind the data and the room a switch needs.
    uint16_t used = (uint16_t)(state->count + INSERT_ROOM);
    ResultCode chains = check_returning_chains(state->buffer, state->count, config_path,
                                               state->buffer + used,
                                               (uint16_t)(state->size - used), 0, rules);
    if (chains != RC_OK) return chains;
  }
  if (found) return set_switch(state, match, activation) ? write_back(state) : RC_OK;
  // Where the kernel's reading may end inside the file, the line goes
  // where it is read on every way through it.
  if (rules->reading_stops) {
    uint16_t stop_at = first_reading_stop(state->buffer, state->count, rules);
    if (stop_at < state->count) return insert_line(state, stop_at, device_line);
  }
  return append_line(state, device_line);
}

// The new file, closed, takes CONFIG.SYS's place whole where the edit
// wrote into it; else it goes, and CONFIG.SYS loses only a final Ctrl-Z, as
// its own text open cuts one (the one zero-byte write of an edit that
// changes nothing else). A failure leaves CONFIG.SYS as it was, but for a
// failed rename: then the new file stays, whole, where the next run finds
// it.
ResultCode finish_update(UpdateState* state, const char* config_path, ResultCode result) {
  mem_release(state->buffer);
  state->buffer = nullptr;
  bool closed = state->config == SLOT_EMPTY || file_close(state->config) == 0;
  state->config = SLOT_EMPTY;
  if (result == RC_OK && !closed) result = RC_CONFIG_FAILED;
  if (result != RC_OK || !state->changed) {
    if (state->new_path[0] != '\0') file_delete(state->new_path);
    if (result != RC_OK) return result;
    if (open_slot(&state->config, config_path, FILE_MODE_TEXT) < 0)
      return RC_CONFIG_FAILED;
    close_slot(&state->config);
    return RC_OK;
  }
  return file_replace(state->new_path, config_path) < 0 ? RC_CONFIG_FAILED : RC_OK;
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
                             Activation activation) {
  char backup_path[PATH_SIZE];
  if (!path_with_extension(config_path, BACKUP_EXTENSION, backup_path))
    return RC_CONFIG_FAILED;
  // 1 means CONFIG.SYS could not be opened, normally because it is not there
  // yet; anything else failed half-way and nothing of CONFIG.SYS is changed.
  ResultCode backup = copy_in_place(config_path, backup_path);
  if (backup != RC_OK && backup != RC_OPEN_SOURCE) return backup_failure(backup);

  UpdateState state = {SLOT_EMPTY, "", nullptr, 0, 0, false, false, false};
  ResultCode result = open_new_file(&state, config_path, backup == RC_OK);
  if (result == RC_OK) result = take_buffer(&state);
  if (result == RC_OK) result = read_config(&state);
  if (result == RC_OK) result = edit_config(&state, config_path, device_line, activation);
  return finish_update(&state, config_path, result);
}
