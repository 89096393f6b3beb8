"""Disk images for the DOS runners: FAT floppies and hard disks (mkfs.fat,
an MBR, mtools), the files a scenario puts on them, and a snapshot of every
file read back. The only place of the tree that makes disk images or writes
onto one (write_file), and the one home of their sizes and of the attribute
bits.

A hard disk is CYLINDERS x 16 heads x 63 sectors with one primary partition
from sector 63 to the end; mtools reaches its volume as `IMAGE@@32256`.
"""

import os
import re
import subprocess

ATTR_BITS = {"R": 0x01, "H": 0x02, "S": 0x04, "A": 0x20}
ATTR_MASK = 0x27  # every bit but the directory's, which the kind of entry tells
DIR_BIT = 0x10
FLOPPY_SIZES_KB = (160, 180, 320, 360, 720, 1200, 1440, 2880)
DEFAULT_FLOPPY_KB = 1440
HDD_CYLINDERS = 20
HDD_CYLINDER_RANGE = (6, 1024)
HDD_OFFSET = 63 * 512
# Fills a disk up to the free space a row asks for; hidden and system, so no
# search with attribute 0 sees it, and left out of every snapshot.
FILLER_NAME = "QZFILL.$$$"
# mtools shows a short name's bytes as text through a DOS code page (850
# unless a configuration says otherwise) and the locale's character set:
# with both fixed, a byte of 80h or more in a row's path reaches the image
# as that byte (mtools_name, dos_name).
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1", LC_ALL="C.UTF-8")
MTOOLS_CODE_PAGE = "cp850"


class DiskError(Exception):
    pass


def tool(*args, data=None):
    r = subprocess.run(args, input=data, capture_output=True, env=MTOOLS_ENV)
    if r.returncode != 0:
        raise DiskError(f"{' '.join(args)}: {r.stderr.decode(errors='replace').strip()}")
    return r.stdout


def make_floppy(path, kb=DEFAULT_FLOPPY_KB):
    if os.path.exists(path):
        os.remove(path)
    tool("mkfs.fat", "-C", path, str(kb))
    return path


def make_hdd(path, cylinders=HDD_CYLINDERS, fat=None):
    """A hard-disk image with an MBR; returns the mtools target of its volume.
    fat: 12 or 16, else mkfs.fat's choice for the size."""
    with open(path, "wb") as f:
        f.truncate(cylinders * 16 * 63 * 512)
    # The volume must carry the MBR's geometry: FreeDOS reads it with what the
    # boot sector says.
    tool("mkfs.fat", "--offset", "63", "-h", "63", "-g", "16/63",
         *(["-F", str(fat)] if fat else []), path)
    target = f"{path}@@{HDD_OFFSET}"
    write_partition_table(path, cylinders, target)
    return target


def write_partition_table(image, cylinders, target):
    """One primary partition from sector 63 to the end, as FDISK leaves it:
    without it DOSBox guesses (and gives up on small disks) and FreeDOS sees
    no disk at all."""
    info = tool("minfo", "-i", target, "::").decode()
    sectors = cylinders * 16 * 63
    kind = 0x01 if "FAT12" in info else 0x04 if sectors - 63 < 65536 else 0x06
    end_cyl = cylinders - 1
    entry = bytes([0x80, 1, 1, 0, kind, 15, 63 | (end_cyl >> 8 & 3) << 6, end_cyl & 0xFF])
    entry += (63).to_bytes(4, "little") + (sectors - 63).to_bytes(4, "little")
    with open(image, "r+b") as f:
        f.seek(0x1BE)
        f.write(entry)
        f.seek(0x1FE)
        f.write(b"\x55\xaa")


def mtools_name(name):
    """A DOS name (one character per byte) as mtools takes it. mtools stores
    a lower-case letter of the code page as its capital, so such a byte
    cannot be written onto an image this way."""
    text = name.encode("latin-1").decode(MTOOLS_CODE_PAGE)
    for byte, char in zip(name, text):
        if ord(byte) >= 0x80 and char.upper() != char:
            raise DiskError(f"{name!r}: mtools would store byte {ord(byte):02X}h as its "
                            "capital")
    return text


def dos_name(text):
    """The DOS name (one character per byte) of a name mtools shows."""
    return text.encode(MTOOLS_CODE_PAGE).decode("latin-1")


def mpath(path):
    """C:\\DIR\\NAME as mtools names it on the drive's own image."""
    return "::/" + mtools_name(path[3:]).replace("\\", "/")


def attr_flags(attr):
    return [("+" if attr & bit else "-") + ch.lower() for ch, bit in ATTR_BITS.items()]


def write_file(target, name, data, attr=ATTR_BITS["A"], replace=False):
    """Writes `data` as `name` (an mtools name, ::/DIR/NAME) on an image or
    mtools target and gives it `attr`; replace: a file that may be there is
    replaced whatever its attributes."""
    if replace:
        # mcopy refuses to replace a hidden, system or read-only file.
        subprocess.run(["mattrib", "-i", target, "-h", "-s", "-r", name],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=MTOOLS_ENV)
    tool("mcopy", "-o", "-i", target, "-", name, data=data)
    tool("mattrib", "-i", target, *attr_flags(attr), name)


def read_file(target, name):
    """The bytes of `name` (an mtools name) on an image or target, or None."""
    r = subprocess.run(["mcopy", "-n", "-i", target, name, "-"], capture_output=True,
                       env=MTOOLS_ENV)
    return r.stdout if r.returncode == 0 else None


def read_attr(target, name):
    """The attribute bits (of ATTR_MASK) of `name` (an mtools name)."""
    line = tool("mattrib", "-i", target, name).decode("latin-1")
    return sum(bit for ch, bit in ATTR_BITS.items() if line[MATTRIB_COLUMNS[ch]] == ch)


def remove_file(target, name):
    """Deletes `name` (an mtools name) whatever its attributes, when it is there."""
    for args in (["mattrib", "-i", target, "-h", "-s", "-r", name], ["mdel", "-i", target, name]):
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=MTOOLS_ENV)


def make_dirs(target, name):
    """Makes the directory `name` (an mtools name) and its parents where
    they are missing."""
    parts = [p for p in name[2:].split("/") if p]
    for depth in range(1, len(parts) + 1):
        subprocess.run(["mmd", "-i", target, "::/" + "/".join(parts[:depth])],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=MTOOLS_ENV)


class Drive:
    """One drive of a run: a FAT image reached through mtools, or (kind
    "host") a host directory that DOSBox mounts.

    layout: dict(kind=floppy|hdd|host, size=KB or cylinders or None).
    image: a ready image to use instead of a fresh one (the FreeDOS boot
    floppy, the copies a boot check boots); hidden_names: root entries of it that belong to
    the runner, left out of snapshots."""

    def __init__(self, letter, layout, folder, image=None, hidden_names=()):
        self.letter, self.kind = letter, layout["kind"]
        self.hidden = {FILLER_NAME, *hidden_names}
        if self.kind == "host":
            self.root = os.path.join(folder, letter)
            os.makedirs(self.root)
            return
        self.image = image or os.path.join(folder, f"{letter}.img")
        if self.kind == "floppy":
            self.size = layout.get("size") or DEFAULT_FLOPPY_KB
            if image is None:
                make_floppy(self.image, self.size)
            self.target = self.image
        else:
            self.size = layout.get("size") or HDD_CYLINDERS
            self.target = (f"{image}@@{HDD_OFFSET}" if image
                           else make_hdd(self.image, self.size))

    def host(self, path):
        if not path.isascii():
            raise DiskError(f"{path!r}: a host directory's names are ASCII here")
        return os.path.join(self.root, *path[3:].split("\\"))

    def make_dir(self, path, attr):
        if self.kind == "host":
            if attr:
                raise DiskError(f"{path}: a host directory has no attributes")
            os.makedirs(self.host(path), exist_ok=True)
            return
        tool("mmd", "-i", self.target, mpath(path))
        self.set_attr(path, attr)

    def write_file(self, path, data, attr=ATTR_BITS["A"]):
        if self.kind == "host":
            if attr != ATTR_BITS["A"]:
                raise DiskError(f"{path}: DOSBox shows every host file as A only")
            with open(self.host(path), "wb") as f:
                f.write(data)
            return
        write_file(self.target, mpath(path), data, attr)

    def set_attr(self, path, attr):
        tool("mattrib", "-i", self.target, *attr_flags(attr), mpath(path))

    def read_file(self, path):
        """The file's bytes, or None when it is not there."""
        if self.kind == "host":
            try:
                with open(self.host(path), "rb") as f:
                    return f.read()
            except OSError:
                return None
        return read_file(self.target, mpath(path))

    def free_bytes(self):
        text = tool("mdir", "-i", self.target, "::").decode(errors="replace")
        m = re.search(r"([\d ]+) bytes free", text)
        return int(m.group(1).replace(" ", ""))

    def leave_free(self, wanted):
        """Fills the disk with a hidden system file until `wanted` bytes,
        rounded up to a cluster, stay free."""
        if self.kind == "host":
            raise DiskError("DOSBox's free space on a host directory is not real")
        info = tool("minfo", "-i", self.target, "::").decode()
        sector = int(re.search(r"sector size: (\d+)", info).group(1))
        cluster = sector * int(re.search(r"cluster size: (\d+)", info).group(1))
        fill = (self.free_bytes() - wanted) // cluster * cluster
        if fill < 0:
            raise DiskError(f"{self.letter}: less than {wanted} bytes free already")
        self.write_file(f"{self.letter}:\\{FILLER_NAME}", b"\xf6" * fill,
                        ATTR_BITS["H"] | ATTR_BITS["S"])

    def snapshot(self):
        """path -> (attr, bytes, or None for a directory); a directory's path
        ends in a backslash."""
        entries = {}
        if self.kind == "host":
            for top, dirs, files in os.walk(self.root):
                rel = os.path.relpath(top, self.root)
                base = f"{self.letter}:\\" + ("" if rel == "." else rel.replace("/", "\\") + "\\")
                for d in dirs:
                    entries[(base + d).upper() + "\\"] = (0, None)
                for name in files:
                    with open(os.path.join(top, name), "rb") as f:
                        entries[(base + name).upper()] = (ATTR_BITS["A"], f.read())
            return entries
        try:
            listing = tool("mdir", "-/", "-a", "-b", "-i", self.target, "::").decode()
        except DiskError as e:
            # mtools reports an empty volume as a missing file.
            if 'File "::" not found' in str(e):
                return entries
            raise
        dirs = {line.strip().rstrip("/") for line in listing.splitlines()
                if line.strip().endswith("/")}
        for line in tool("mattrib", "-/", "-i", self.target, "::").decode().splitlines():
            if len(line) < 14 or not line[13:].startswith("::/") or line[13:] == "::/":
                continue
            attr = sum(bit for ch, bit in ATTR_BITS.items()
                       if line[MATTRIB_COLUMNS[ch]] == ch)
            mp = line[13:]
            path = f"{self.letter}:\\" + dos_name(mp[3:]).replace("/", "\\")
            if mp in dirs:
                entries[path + "\\"] = (attr, None)
            elif dos_name(mp[3:]) not in self.hidden:
                entries[path] = (attr, tool("mcopy", "-n", "-i", self.target, mp, "-"))
        return entries

    def fsck(self):
        """None when fsck.fat finds the volume sound, else its complaint."""
        if self.kind == "host":
            return None
        if self.kind == "hdd":
            # fsck.fat cannot take the @@offset: check a copy of the volume.
            volume = self.image + ".volume"
            with open(self.image, "rb") as src, open(volume, "wb") as dst:
                src.seek(HDD_OFFSET)
                dst.write(src.read())
        else:
            volume = self.image
        r = subprocess.run(["fsck.fat", "-n", volume], capture_output=True)
        if volume != self.image:
            os.remove(volume)
        return None if r.returncode == 0 else r.stdout.decode(errors="replace").strip()


# Where mattrib's listing shows each attribute letter.
MATTRIB_COLUMNS = {"A": 2, "S": 5, "H": 6, "R": 7}


def fsck_faults(drives):
    """One problem line per drive whose volume fsck.fat finds unsound."""
    faults = []
    for letter, drive in drives.items():
        complaint = drive.fsck()
        if complaint:
            faults.append(f"{letter}: fsck.fat finds faults: {complaint[:300]}")
    return faults


def snapshot(drives):
    entries = {}
    for d in drives.values():
        entries.update(d.snapshot())
    return entries
