// copy_file: one file to another through one work buffer; an existing
// target is written only once its bytes show that it is not the source, and
// then replaced whole through a new file beside it.
#include "driver/copy_file.h"

#include "system/directory.h"
#include "system/file_slot.h"
#include "system/files.h"
#include "system/memory.h"
#include "system/text.h"

namespace {

struct CopyState {
  FileSlot source;
  FileSlot target;
  uint8_t* buffer;
  uint16_t size;
  // The file being written: the target itself, or the new file that will
  // take its place.
  const char* written;
  // Set once `written` was created or emptied: from then on a failure
  // removes what was written of it. Before, the target is as it was.
  bool target_changed;
};

// Every way out closes both files and releases the buffer.
ResultCode end_copy(CopyState* state, ResultCode result) {
  close_slot(&state->source);
  close_slot(&state->target);
  if (result != RC_OK && state->target_changed) file_delete(state->written);
  mem_release(state->buffer);
  return result;
}

bool equal_bytes(const uint8_t* a, const uint8_t* b, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// What the comparison of the target with the source found.
enum : ResultCode { BYTES_SAME = -1, BYTES_DIFFER = -2 };

// Reads both files from their starts, in the two halves of the buffer, up to
// their ends: BYTES_SAME, BYTES_DIFFER, or the code of a failed call.
ResultCode compare_bytes(CopyState* state) {
  uint16_t half = state->size / 2;
  // Halves of 0 bytes would read nothing and find any two files alike.
  if (half == 0) return RC_NO_MEMORY;
  if (file_seek(state->source, 0, DOS_SEEK_SET) < 0) return RC_READ_FAILED;
  if (file_seek(state->target, 0, DOS_SEEK_SET) < 0) return RC_OPEN_TARGET;
  for (;;) {
    int32_t from_source = file_read(state->source, state->buffer, half);
    if (from_source < 0) return RC_READ_FAILED;
    int32_t from_target = file_read(state->target, state->buffer + half, half);
    if (from_target < 0) return RC_OPEN_TARGET;
    if (from_source != from_target ||
        !equal_bytes(state->buffer, state->buffer + half, from_source))
      return BYTES_DIFFER;
    if (from_source == 0) return BYTES_SAME;
  }
}

// For a target that exists, open in the state: BYTES_SAME when it already
// holds the source's bytes (it may be the source itself under another name,
// which writing would destroy, or an earlier copy), else BYTES_DIFFER with
// the buffer holding the source's first `*got` bytes again; or a failure
// code, with both files as they were. `*got` is the count of the
// buffer-full read before.
ResultCode compare_with_source(CopyState* state, const char* source, const char* target,
                               int32_t* got) {
  // Names that MS-DOS resolves to one file need no comparison.
  if (dir_same_file(source, target)) return BYTES_SAME;
  int32_t length = file_seek(state->target, 0, DOS_SEEK_END);
  if (length < 0) return RC_OPEN_TARGET;
  // A count short of the buffer is the end of the source, as MS-DOS reads.
  bool source_whole = *got < state->size;
  bool other_length = source_whole ? length != *got : length < *got;
  if (other_length) return BYTES_DIFFER;
  ResultCode compared = compare_bytes(state);
  if (compared != BYTES_DIFFER) return compared;
  if (file_seek(state->source, 0, DOS_SEEK_SET) < 0) return RC_READ_FAILED;
  *got = file_read(state->source, state->buffer, state->size);
  if (*got < 0) return RC_READ_FAILED;
  return BYTES_DIFFER;
}

// The source opened, the buffer taken and its first buffer-full read:
// RC_OK with `*got` bytes in it, or a failure code with nothing changed.
// The source is opened for writing too, as the target will be: a read-only
// driver is refused here rather than half-way.
ResultCode start_copy(CopyState* state, const char* source, int32_t* got) {
  if (open_slot(&state->source, source, FILE_MODE_BINARY) < 0) return RC_OPEN_SOURCE;
  state->size = mem_free();
  state->buffer = (uint8_t*)mem_alloc_zeroed(state->size);
  if (state->buffer == nullptr) return RC_NO_MEMORY;
  *got = file_read(state->source, state->buffer, state->size);
  return *got < 0 ? RC_READ_FAILED : RC_OK;
}

// The rest of the source written into the open target from the `got`
// bytes in the buffer on.
ResultCode write_rest(CopyState* state, int32_t got) {
  state->target_changed = true;
  while (got > 0) {
    int32_t put = file_write(state->target, state->buffer, (uint16_t)got);
    if (put != got) {
      bool stored_nothing = put < 0 && file_last_error() == DOSERR_DISK_FULL;
      return stored_nothing ? RC_DISK_FULL : RC_WRITE_FAILED;
    }
    got = file_read(state->source, state->buffer, state->size);
    if (got < 0) return RC_READ_FAILED;
  }
  return RC_OK;
}

// The rest of the source written into the new file `new_path`, made with
// the bits of `old` (file_create_new), and closed: RC_OK, or a failure code
// with the new file removed (by end_copy) and nothing else changed.
ResultCode write_new_file(CopyState* state, const char* new_path, const char* old,
                          int32_t got) {
  if (create_new_slot(&state->target, new_path, old, FILE_MODE_BINARY) < 0)
    return RC_OPEN_TARGET;
  state->written = new_path;
  ResultCode written = write_rest(state, got);
  if (written != RC_OK) return written;
  bool closed = file_close(state->target) == 0;
  state->target = SLOT_EMPTY;
  if (!closed) return RC_WRITE_FAILED;
  // Whole and closed: from here the caller decides what becomes of it.
  state->target_changed = false;
  return RC_OK;
}

}  // namespace

bool path_with_extension(const char* path, const char* extension, char* field) {
  char stem[PATH_SIZE];
  if (txt_copy(stem, PATH_SIZE, path) < 0) return false;
  char* stop = txt_last(stem, '.');
  if (stop == nullptr || txt_last(stop, '\\') != nullptr) return false;
  stop[1] = '\0';
  return txt_format(field, PATH_SIZE, "%s%s", stem, extension) >= 0;
}

ResultCode copy_file(const char* source, const char* target) {
  CopyState state = {SLOT_EMPTY, SLOT_EMPTY, nullptr, 0, target, false};
  int32_t got = 0;
  ResultCode started = start_copy(&state, source, &got);
  if (started != RC_OK) return end_copy(&state, started);

  // Opened for writing as it is, so that a read-only target is refused
  // before anything is written; compared only when it is there.
  if (open_slot(&state.target, target, FILE_MODE_BINARY) == 0) {
    ResultCode compared = compare_with_source(&state, source, target, &got);
    if (compared == BYTES_SAME) return end_copy(&state, RC_OK);
    if (compared != BYTES_DIFFER) return end_copy(&state, compared);
    close_slot(&state.target);
  } else if (file_last_error() != DOSERR_FILE_NOT_FOUND) {
    return end_copy(&state, RC_OPEN_TARGET);
  }

  // The new file, beside the target, is written whole and closed before the
  // target is touched.
  char new_path[PATH_SIZE];
  if (!path_with_extension(target, NEW_FILE_EXTENSION, new_path))
    return end_copy(&state, RC_OPEN_TARGET);
  ResultCode written = write_new_file(&state, new_path, target, got);
  if (written != RC_OK) return end_copy(&state, written);
  close_slot(&state.source);
  if (file_replace(new_path, target) < 0) return end_copy(&state, RC_OPEN_TARGET);
  return end_copy(&state, RC_OK);
}

ResultCode copy_to_new(const char* source, const char* new_path) {
  CopyState state = {SLOT_EMPTY, SLOT_EMPTY, nullptr, 0, new_path, false};
  int32_t got = 0;
  ResultCode started = start_copy(&state, source, &got);
  if (started == RC_OK) started = write_new_file(&state, new_path, source, got);
  return end_copy(&state, started);
}

ResultCode copy_in_place(const char* source, const char* target) {
  CopyState state = {SLOT_EMPTY, SLOT_EMPTY, nullptr, 0, target, false};
  int32_t got = 0;
  ResultCode started = start_copy(&state, source, &got);
  if (started != RC_OK) return end_copy(&state, started);

  // Opened as it is: a target that already exists is emptied only once it
  // is known not to be the source. One that had to be created cannot be.
  if (open_slot(&state.target, target, FILE_MODE_BINARY | FILE_MODE_OPEN_OR_CREATE) < 0)
    return end_copy(&state, RC_OPEN_TARGET);
  if (!file_created(state.target)) {
    ResultCode compared = compare_with_source(&state, source, target, &got);
    if (compared == BYTES_SAME) return end_copy(&state, RC_OK);
    if (compared != BYTES_DIFFER) return end_copy(&state, compared);
    if (empty_slot(&state.target, target) < 0) return end_copy(&state, RC_OPEN_TARGET);
  }
  return end_copy(&state, write_rest(&state, got));
}
