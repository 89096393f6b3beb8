// The file layer: handles in binary or text mode over the raw services,
// with create-or-empty, the final Ctrl-Z cut and CR LF translation.
#include "system/files.h"

#include "system/layer_reset.h"
#include "system/services.h"

namespace {

enum : uint8_t {
  CR = 0x0D,
  LF = 0x0A,
};

// Per-handle state, one byte each. MS-DOS gives a process 20 handles unless
// it asks for more, so 32 covers every handle this program can get.
enum : uint8_t {
  HANDLE_TEXT = 0x01,
  HANDLE_AT_END = 0x02,  // a text read met a Ctrl-Z; cleared by a seek
  HANDLE_CREATED = 0x04,
  HANDLE_WRITTEN = 0x08,  // a write went to the file since its open
};
enum { TRACKED_HANDLES = 32 };
// A handle's state starts as the open's text bit.
static_assert((int)HANDLE_TEXT == (int)FILE_MODE_TEXT, "the text bit is the open mode's");

uint8_t handle_state[TRACKED_HANDLES];
uint16_t last_error;

// A text write is translated through a stack buffer of this size, in pieces.
enum { TEXT_PIECE = 128 };

bool tracked(int32_t handle) { return handle >= 0 && handle < TRACKED_HANDLES; }

uint8_t state_of(int32_t handle) { return tracked(handle) ? handle_state[handle] : 0; }

int32_t fail(uint16_t error) {
  last_error = error;
  return -1;
}

int32_t fail_from_dos() { return fail(sys_last_error()); }

// Closes a handle the open could not finish with; the open's error stays.
int32_t abandon(int32_t handle, uint16_t error) {
  sys_close(handle);
  return fail(error);
}

// A text file that ends in Ctrl-Z is cut before it, so that text appended
// later is not hidden behind an end-of-file mark.
int32_t cut_final_ctrl_z(int32_t handle) {
  // One seek reaches the last byte. Before the start of an empty file there
  // is none: MS-DOS then answers the position FFFFFFFFh, which reads as a
  // failure here, and another kernel may refuse the seek; the size tells
  // the two apart.
  int32_t last_byte = sys_seek(handle, -1, DOS_SEEK_END);
  if (last_byte < 0) {
    // Empty, or the seek failed: then its error stays the last one.
    int32_t size = sys_seek(handle, 0, DOS_SEEK_END);
    return size == 0 ? 0 : -1;
  }
  uint8_t last = 0;
  int32_t got = sys_read(handle, &last, 1);
  if (got < 0) return -1;
  if (got == 1 && last == CTRL_Z) {
    if (sys_seek(handle, last_byte, DOS_SEEK_SET) < 0) return -1;
    // A zero-byte write sets the file's end at the position.
    if (sys_write(handle, &last, 0) < 0) return -1;
  }
  return sys_seek(handle, 0, DOS_SEEK_SET);
}

// The attributes a file made anew takes over from the one it replaces.
enum : uint8_t {
  KEPT_ATTRIBUTES =
      DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE,
};

// Empties an existing file open in `handle`: the handle to go on with, or
// -1 with the handle closed and the file as it was or gone. A zero-byte
// write at the start cuts the file and, unlike 3Ch, keeps its directory
// entry and with it a hidden or system attribute. Where that write leaves
// the file as it was (DOSBox's disk images), the file is made anew with the
// attributes it had: deleted first, since 3Ch over it leaves its old
// clusters lost there.
int32_t empty_file(int32_t handle, const char* path) {
  uint8_t none = 0;
  if (sys_write(handle, &none, 0) < 0) return abandon(handle, sys_last_error());
  int32_t size = sys_seek(handle, 0, DOS_SEEK_END);
  if (size < 0) {
    // Whether the write cut the file is not known: it may be empty now, and
    // a file cut short must not pass for the old one, so it goes, as a copy
    // that fails with its target open removes the target.
    uint16_t error = sys_last_error();
    sys_close(handle);
    sys_delete(path);
    return fail(error);
  }
  if (size == 0) return handle;
  // Still holding its bytes, the file is as it was until the delete.
  int32_t attributes = sys_get_attributes(path);
  if (attributes < 0) return abandon(handle, sys_last_error());
  // Closed before the delete: MS-DOS writes an open file's directory entry
  // back when it is closed, over whatever took the deleted entry's place.
  if (sys_close(handle) < 0 || sys_delete(path) < 0) return fail_from_dos();
  handle = sys_create(path, (uint8_t)(attributes & KEPT_ATTRIBUTES));
  if (handle < 0) return fail_from_dos();
  // MS-DOS hands out the lowest free handle, so the new one is never above
  // the one just closed; checked all the same.
  if (!tracked(handle)) return abandon(handle, DOSERR_TOO_MANY_OPEN);
  return handle;
}

// A replacement given up while the old file is still there: the new one
// goes, and the failed call's error stays the one reported.
int32_t drop_new_file(const char* temp) {
  uint16_t error = sys_last_error();
  sys_delete(temp);
  return fail(error);
}

// Drops every CR that directly precedes an LF in the first `count` bytes.
// `next` is the byte that follows them, or -1 when unknown or not an LF. Returns the
// count kept.
int32_t drop_cr_before_lf(uint8_t* bytes, int32_t count, int32_t next) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (bytes[i] == CR && (i + 1 < count ? bytes[i + 1] : next) == LF) continue;
    bytes[kept++] = bytes[i];
  }
  return kept;
}

int32_t read_text(int32_t handle, uint8_t* bytes, uint16_t count) {
  // A read that drops every byte it obtained (a lone CR of a CR LF pair) is
  // not the end of the file: read again.
  for (;;) {
    if (handle_state[handle] & HANDLE_AT_END) return 0;
    int32_t got = sys_read(handle, bytes, count);
    if (got < 0) return fail_from_dos();
    if (got == 0) return 0;

    int32_t data = got;
    for (int32_t i = 0; i < got; ++i) {
      if (bytes[i] == CTRL_Z) {
        // The position stays behind the bytes obtained; callers seek before
        // they write, and every further read delivers nothing until then.
        handle_state[handle] |= HANDLE_AT_END;
        data = i;
        break;
      }
    }

    int32_t next = -1;
    if (data == got && bytes[got - 1] == CR) {
      // The LF of this CR may lie beyond what this read obtained: look at the
      // next byte and leave it for the next read.
      uint8_t peek = 0;
      int32_t more = sys_read(handle, &peek, 1);
      // A failed look is a failed read, not the end of the file: taken for
      // the end, the CR would be delivered and its LF read as a line of its
      // own.
      if (more < 0) return fail_from_dos();
      if (more == 1) {
        if (sys_seek(handle, -1, DOS_SEEK_CUR) < 0) return fail_from_dos();
        next = peek;
      }
    }

    int32_t kept = drop_cr_before_lf(bytes, data, next);
    if (kept > 0 || data == 0) return kept;
  }
}

}  // namespace

int32_t file_open(const char* path, uint8_t mode) {
  bool created = false;
  int32_t handle =
      sys_open(path, (mode & FILE_MODE_READ_ONLY) ? DOS_OPEN_READ : DOS_OPEN_READ_WRITE);
  if (handle < 0) {
    bool may_create =
        (mode & (FILE_MODE_CREATE_OR_EMPTY | FILE_MODE_OPEN_OR_CREATE)) != 0;
    if (!may_create || sys_last_error() != DOSERR_FILE_NOT_FOUND) return fail_from_dos();
    handle = sys_create(path, DOS_ATTR_NORMAL);
    if (handle < 0) return fail_from_dos();
    created = true;
  }
  // Checked before the file is changed, so that a refused open leaves it be.
  if (!tracked(handle)) return abandon(handle, DOSERR_TOO_MANY_OPEN);
  // A file just created is empty already and holds no Ctrl-Z.
  if (!created && (mode & FILE_MODE_CREATE_OR_EMPTY)) {
    handle = empty_file(handle, path);
    if (handle < 0) return -1;
  } else if (!created && (mode & FILE_MODE_TEXT) && cut_final_ctrl_z(handle) < 0) {
    return abandon(handle, sys_last_error());
  }
  handle_state[handle] =
      (uint8_t)((mode & FILE_MODE_TEXT) | (created ? HANDLE_CREATED : 0));
  return handle;
}

int32_t file_empty(int32_t handle, const char* path) {
  uint8_t text = state_of(handle) & HANDLE_TEXT;
  if (sys_seek(handle, 0, DOS_SEEK_SET) < 0) return abandon(handle, sys_last_error());
  handle = empty_file(handle, path);
  if (handle >= 0) handle_state[handle] = text;
  return handle;
}

bool file_created(int32_t handle) { return (state_of(handle) & HANDLE_CREATED) != 0; }

int32_t file_read(int32_t handle, void* buffer, uint16_t count) {
  if (count == 0) return 0;
  if (state_of(handle) & HANDLE_TEXT)
    return read_text(handle, static_cast<uint8_t*>(buffer), count);
  int32_t got = sys_read(handle, buffer, count);
  return got < 0 ? fail_from_dos() : got;
}

int32_t file_write(int32_t handle, const void* buffer, uint16_t count) {
  if (tracked(handle)) handle_state[handle] |= HANDLE_WRITTEN;
  if (count == 0 || !(state_of(handle) & HANDLE_TEXT)) {
    // A zero-byte write is passed on: MS-DOS sets the file's end there.
    int32_t stored = sys_write(handle, buffer, count);
    if (stored < 0) return fail_from_dos();
    // MS-DOS reports a full disk only as a short count.
    if (stored == 0 && count != 0) return fail(DOSERR_DISK_FULL);
    return stored;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    // Each LF goes out as CR LF, in pieces that never split the pair.
    uint8_t piece[TEXT_PIECE];
    int32_t length = 0;
    int32_t taken = done;
    while (taken < count && length + (bytes[taken] == LF) < TEXT_PIECE) {
      if (bytes[taken] == LF) piece[length++] = CR;
      piece[length++] = bytes[taken++];
    }
    int32_t stored = sys_write(handle, piece, (uint16_t)length);
    if (stored < 0) return fail_from_dos();
    if (stored == 0) return fail(DOSERR_DISK_FULL);
    if (stored < length) {
      // Short: only the caller's bytes whose whole translation was stored
      // count; a CR stored without its LF leaves that LF unconsumed.
      for (int32_t out = 0; (out += bytes[done] == LF ? 2 : 1) <= stored;) ++done;
      break;
    }
    done = taken;
  }
  // Nothing of the caller's stored (at most a CR without its LF): to the
  // caller that is a write that stored nothing.
  if (done == 0) return fail(DOSERR_DISK_FULL);
  return done;
}

int32_t file_text_offset(int32_t handle, uint16_t data_offset, uint8_t* scratch,
                         uint16_t scratch_size) {
  if (file_seek(handle, 0, DOS_SEEK_SET) < 0 || scratch_size == 0) return -1;
  int32_t raw = 0;        // the file offset of the byte looked at
  int32_t delivered = 0;  // the data bytes the text reads gave before it
  // A CR ending a piece is held until the next byte tells whether the text
  // read dropped it (before an LF) or delivered it.
  bool held_cr = false;
  for (;;) {
    int32_t got = sys_read(handle, scratch, scratch_size);
    // The end of the file before the byte: no MS-DOS error to tell.
    if (got <= 0) return got < 0 ? fail_from_dos() : fail(DOSERR_NONE);
    for (int32_t i = 0; i < got; ++i, ++raw) {
      if (held_cr) {
        held_cr = false;
        if (scratch[i] != LF) delivered++;
      }
      // A CR LF pair, one byte to the text reads, is found at its CR.
      if (delivered == data_offset) return file_seek(handle, raw, DOS_SEEK_SET);
      if (scratch[i] == CR && i + 1 == got) {
        held_cr = true;
      } else if (!(scratch[i] == CR && scratch[i + 1] == LF)) {
        delivered++;
      }
    }
  }
}

int32_t file_seek(int32_t handle, int32_t offset, uint8_t origin) {
  if (tracked(handle)) handle_state[handle] &= (uint8_t)~HANDLE_AT_END;
  int32_t position = sys_seek(handle, offset, origin);
  return position < 0 ? fail_from_dos() : position;
}

int32_t file_close(int32_t handle) {
  bool written = (state_of(handle) & HANDLE_WRITTEN) != 0;
  if (tracked(handle)) handle_state[handle] = 0;
  // FreeDOS and EDR-DOS write a written file's directory entry, its new
  // size in it, at the close and its FAT copies only later (measured with
  // qemu's write log): the FAT goes to the disk first, so that no moment
  // leaves a size that its cluster chain does not hold.
  if (written) sys_disk_reset();
  int32_t result = sys_close(handle);
  return result < 0 ? fail_from_dos() : result;
}

int32_t file_delete(const char* path) {
  return sys_delete(path) < 0 ? fail_from_dos() : 0;
}

int32_t file_remove(const char* path) {
  if (sys_delete(path) == 0) return 0;
  return sys_last_error() == DOSERR_FILE_NOT_FOUND ? 0 : fail_from_dos();
}

int32_t file_create_new(const char* path, const char* old, uint8_t mode) {
  int32_t bits = sys_get_attributes(old);
  if (bits < 0 && sys_last_error() != DOSERR_FILE_NOT_FOUND) return fail_from_dos();
  // With `old` gone, a leftover made to replace it holds its bits: a run cut
  // between the old file's delete and the rename leaves it so. Where there
  // is none, there is nothing to delete either.
  bool leftover = true;
  if (bits < 0) {
    bits = sys_get_attributes(path);
    if (bits < 0 && sys_last_error() != DOSERR_FILE_NOT_FOUND) return fail_from_dos();
    leftover = bits >= 0;
  }
  if (leftover && file_remove(path) < 0) return -1;
  // A read-only `old` is refused before it could be replaced, but where
  // read-only is not enforced (DOSBox's disk images) it stays read-only.
  uint8_t kept = bits < 0 ? 0 : (uint8_t)(bits & (KEPT_ATTRIBUTES & ~DOS_ATTR_ARCHIVE));
  int32_t handle = sys_create(path, (uint8_t)(kept | DOS_ATTR_ARCHIVE));
  if (handle < 0) return fail_from_dos();
  if (!tracked(handle)) return abandon(handle, DOSERR_TOO_MANY_OPEN);
  handle_state[handle] = (uint8_t)((mode & FILE_MODE_TEXT) | HANDLE_CREATED);
  return handle;
}

int32_t file_replace(const char* temp, const char* target) {
  // The new file's data, FAT and directory entry are on the disk before the
  // old file or its name changes: FreeDOS and EDR-DOS may still hold the
  // FAT and the last data sector after the close.
  sys_disk_reset();
  if (sys_delete(target) < 0 && sys_last_error() != DOSERR_FILE_NOT_FOUND)
    return drop_new_file(temp);
  // From here the new file, whole, may be the only copy (of the old file's
  // replacement, or of one a cut run left): it is never removed.
  if (sys_rename(temp, target) < 0) return fail_from_dos();
  sys_disk_reset();
  return 0;
}

uint16_t file_last_error() { return last_error; }

bool file_end_mark(int32_t handle) { return (state_of(handle) & HANDLE_AT_END) != 0; }

void file_reset() {
  for (uint8_t& state : handle_state) state = 0;
  last_error = DOSERR_NONE;
}
