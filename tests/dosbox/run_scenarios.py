#!/usr/bin/env python3
"""Runs the scenario tables (tests/scenarios/*.scn) against the real
QZSETUP.EXE in DOSBox, all of them in one headless DOSBox process.

    tests/dosbox/run_scenarios.py [EXE] [FILTER]

EXE defaults to build/dos/QZSETUP.EXE. FILTER picks scenarios by name: a
substring, or a shell pattern when it holds * or ?. Work files stay under
build/dosbox/ so that images, key files and transcripts can be looked at.

Per scenario: FAT images (mkfs.fat, mtools) or host directories for its
drives, a keys file and a stdout file on the runner's own drive Y:, a status
recovered through a descending IF ERRORLEVEL chain; then the transcript and
every file on its drives are read back and compared with the table. Prints
one PASS/FAIL/SKIP line per scenario and ends with `N passed, N failed`
(`, N skipped` when the table leaves scenarios out of DOSBox). Exit status 1
on any failure.
"""

import fnmatch
import os
import re
import shutil
import subprocess
import sys

RUNNER = "dosbox"
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The tables come from QZ_SOURCE_DIR when it is set, as for the sim runner.
SCENARIO_DIR = os.path.join(os.environ.get("QZ_SOURCE_DIR") or REPO, "tests", "scenarios")
WORK = os.path.join(REPO, "build", "dosbox")
IO_DRIVE = "Y"
FILLER_NAME = "QZFILL.$$$"
HDD_CYLINDERS = 20
ATTR_BITS = {"R": 0x01, "H": 0x02, "S": 0x04, "A": 0x20}
ATTR_MASK = 0x27  # what the tables can state; the directory bit is implied
DEFAULT_SIM_FREE = 1000000


class TableError(Exception):
    pass


# ---------------------------------------------------------------- parsing
# Kept in step with the parser of tests/unit/scenario_test.cpp.

REST_OF_LINE = {"about", "why", "run", "env"}


def tokenize(text, where):
    tokens, i = [], 0
    while i < len(text):
        c = text[i]
        if c in " \t":
            i += 1
        elif c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            if j >= len(text):
                raise TableError(f"{where}: unterminated string")
            tokens.append(text[i : j + 1])
            i = j + 1
        else:
            j = i
            while j < len(text) and text[j] not in " \t":
                j += 1
            tokens.append(text[i:j])
            i = j
    return tokens


def unescape(raw, where, echo=None):
    """The bytes of a quoted token. echo: None (braces are plain), "keep"
    (key echo kept, braces dropped) or "drop" (key echo left out)."""
    if len(raw) < 2 or raw[0] != '"' or raw[-1] != '"':
        raise TableError(f"{where}: expected a quoted string, got {raw!r}")
    s, out, i, in_echo = raw[1:-1], bytearray(), 0, False
    simple = {"r": 13, "n": 10, "t": 9, "0": 0, "\\": 92, '"': 34, "{": 123, "}": 125}
    while i < len(s):
        c = s[i]
        if c == "\\":
            if i + 1 >= len(s):
                raise TableError(f"{where}: lone backslash at the end of a string")
            e = s[i + 1]
            if e in simple:
                b, i = simple[e], i + 2
            elif e == "x" and re.fullmatch(r"[0-9A-Fa-f]{2}", s[i + 2 : i + 4]):
                b, i = int(s[i + 2 : i + 4], 16), i + 4
            else:
                raise TableError(f"{where}: unknown escape \\{e}")
        elif echo and c in "{}":
            if (c == "{") == in_echo:
                raise TableError(f"{where}: unbalanced key echo braces")
            in_echo = c == "{"
            i += 1
            continue
        else:
            if ord(c) > 126:
                raise TableError(f"{where}: non-ASCII character; use \\xHH")
            b, i = ord(c), i + 1
        if not (in_echo and echo == "drop"):
            out.append(b)
    if in_echo:
        raise TableError(f"{where}: unbalanced key echo braces")
    return bytes(out)


def norm_path(p, where):
    p = p.upper()
    if not re.fullmatch(r"[A-Z]:\\.*", p):
        raise TableError(f"{where}: path must start with a drive and a backslash: {p}")
    if p.endswith("\\") and len(p) > 3:
        p = p[:-1]
    return p


def parse_attr(tokens, where):
    """Takes `attr LETTERS` off the front of tokens: ((value, mask) or None,
    rest). The letters are the bits that are set, every other bit is clear;
    a letter followed by ? is not checked."""
    if len(tokens) >= 2 and tokens[0] == "attr":
        letters, value, mask = tokens[1].upper(), 0, ATTR_MASK
        if letters != "-":
            if not re.fullmatch(r"([RHSA]\??)+", letters) or len(set(letters) - {"?"}) != len(
                    letters.replace("?", "")):
                raise TableError(f"{where}: attr takes R H S A, each once, or -")
            for k, ch in enumerate(letters):
                if ch == "?":
                    continue
                if letters[k + 1 : k + 2] == "?":
                    mask &= ~ATTR_BITS[ch]
                else:
                    value |= ATTR_BITS[ch]
        return (value, mask), tokens[2:]
    return None, tokens


def seed_attr(attr, default, where):
    if attr is None:
        return default
    if attr[1] != ATTR_MASK:
        raise TableError(f"{where}: a ? belongs to results only")
    return attr[0]


def parse_content(tokens, where):
    """One content form: a list of parts ("bytes", b) / ("installer",) /
    ("was", PATH)."""
    if not tokens:
        raise TableError(f"{where}: missing contents")
    head = tokens[0]
    if head.startswith('"'):
        # "text" xCOUNT: the text that many times, for files too large to spell out.
        repeated = len(tokens) == 2 and re.fullmatch(r"x\d+", tokens[1])
        if len(tokens) != 1 and not repeated:
            raise TableError(f'{where}: one string per line (or "..." xCOUNT); continue with +')
        return [("bytes", unescape(head, where) * (int(tokens[1][1:]) if repeated else 1))]
    if head == "empty" and len(tokens) == 1:
        return [("bytes", b"")]
    if head == "hex":
        try:
            return [("bytes", bytes(int(t, 16) for t in tokens[1:]))]
        except ValueError:
            raise TableError(f"{where}: bad hex byte") from None
    if head == "bytes":
        m = re.fullmatch(r"(\d+)-(\d+)", tokens[1] if len(tokens) > 1 else "")
        reps = 1
        if len(tokens) == 3 and re.fullmatch(r"x\d+", tokens[2]):
            reps = int(tokens[2][1:])
        elif len(tokens) != 2:
            m = None
        if not m or int(m.group(1)) > int(m.group(2)) or int(m.group(2)) > 255:
            raise TableError(f"{where}: expected bytes FIRST-LAST [xCOUNT]")
        run = bytes(range(int(m.group(1)), int(m.group(2)) + 1))
        return [("bytes", run * reps)]
    if head == "fixture" and len(tokens) == 2:
        path = os.path.join(SCENARIO_DIR, "fixtures", tokens[1])
        try:
            with open(path, "rb") as f:
                return [("bytes", f.read())]
        except OSError:
            raise TableError(f"{where}: no fixture {tokens[1]}") from None
    if head == "installer" and len(tokens) == 1:
        return [("installer",)]
    if head == "was" and len(tokens) == 2:
        return [("was", norm_path(tokens[1], where))]
    raise TableError(f"{where}: unknown contents {' '.join(tokens)}")


class Scenario:
    def __init__(self, name, source):
        self.name, self.source = name, source
        self.about = ""
        self.runners = {"sim", "dosbox"}
        self.why = ""
        self.qualified = False  # has a [sim] or [dosbox] line
        self.version = (5, 0)
        self.env = []
        self.drives = {}  # letter -> dict(kind, size, free)
        self.current = None
        self.seeds = []  # dict(path, dir, attr, parts)
        self.run = None
        self.keys = b""
        self.out = b""
        self.status = 0
        self.results = []  # dict(path, attr, parts) or dict(path, absent)


def read_blocks(path):
    """(kind, name, [(lineno, text)], lineno) for each setup and scenario."""
    blocks, current = [], None
    with open(path, encoding="ascii") as f:
        for n, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            words = text.split()
            where = f"{os.path.basename(path)}:{n}"
            if current is None:
                if len(words) == 2 and words[0] in ("setup", "scenario"):
                    if not re.fullmatch(r"[a-z0-9][a-z0-9-]*", words[1]):
                        raise TableError(f"{where}: names are lower case, digits and -")
                    current = (words[0], words[1], [], n)
                else:
                    raise TableError(f"{where}: expected setup or scenario")
            elif text == "end":
                blocks.append(current)
                current = None
            elif words[0] in ("setup", "scenario"):
                raise TableError(f"{where}: missing end before this line")
            else:
                current[2].append((n, text))
    if current is not None:
        raise TableError(f"{os.path.basename(path)}:{current[3]}: missing end")
    return blocks


def expand(lines, setups, fname, depth=0):
    out = []
    for n, text in lines:
        words = text.split()
        if words[0] == "use":
            if len(words) != 2 or words[1] not in setups:
                raise TableError(f"{fname}:{n}: no setup named {words[1:]}")
            if depth > 8:
                raise TableError(f"{fname}:{n}: setups use each other in a loop")
            out += expand(setups[words[1]], setups, fname, depth + 1)
        else:
            out.append((n, text))
    return out


def build_scenario(name, fname, lines, runner):
    sc = Scenario(name, fname)
    last = None  # the parts list a `+` line continues, or False when filtered
    for n, text in lines:
        where = f"{fname}:{n}"
        qual = None
        m = re.match(r"\[(sim|dosbox)\]\s+(.*)", text)
        if m:
            qual, text = m.group(1), m.group(2)
            sc.qualified = True
        elif text.startswith("["):
            raise TableError(f"{where}: a qualifier is [sim] or [dosbox]")
        key, _, rest = text.partition(" ")
        rest = rest.strip()
        if key == "+":
            if qual:
                raise TableError(f"{where}: a + line takes the qualifier of its line")
            if last is None:
                raise TableError(f"{where}: + continues only file and result contents")
            if last is not False:
                last += parse_content(tokenize(rest, where), where)
            continue
        last = None
        if qual and qual != runner:
            if key in ("file", "result"):
                last = False
            continue
        tokens = [] if key in REST_OF_LINE else tokenize(rest, where)
        if key == "about":
            sc.about = rest
        elif key == "why":
            sc.why = rest
        elif key == "runners":
            if not tokens or any(t not in ("sim", "dosbox") for t in tokens):
                raise TableError(f"{where}: runners are sim and/or dosbox")
            sc.runners = set(tokens)
        elif key == "dos":
            m = re.fullmatch(r"(\d+)\.(\d+)", rest)
            if not m or not 2 <= int(m.group(1)) <= 9 or int(m.group(2)) > 99:
                raise TableError(f"{where}: dos MAJOR.MINOR (2.0 and later)")
            sc.version = (int(m.group(1)), int(m.group(2)))
        elif key == "env":
            if not re.fullmatch(r"[^=\s]+=.*", rest):
                raise TableError(f"{where}: env NAME=value")
            sc.env.append(rest)
        elif key == "drive":
            parse_drive(sc, tokens, where)
        elif key == "current":
            if len(tokens) != 1:
                raise TableError(f"{where}: current PATH")
            sc.current = norm_path(tokens[0], where)
        elif key == "dir":
            attr, tail = parse_attr(tokens[1:], where) if tokens else (None, [])
            if not tokens or tail:
                raise TableError(f"{where}: dir PATH [attr LETTERS]")
            path = norm_path(tokens[0], where)
            sc.seeds.append({"path": path, "dir": True, "attr": seed_attr(attr, 0, where),
                             "parts": []})
        elif key == "file":
            if not tokens:
                raise TableError(f"{where}: file PATH [attr LETTERS] CONTENTS")
            attr, tail = parse_attr(tokens[1:], where)
            parts = parse_content(tail, where)
            if any(p[0] == "was" for p in parts):
                raise TableError(f"{where}: `was` belongs to results")
            seed = {"path": norm_path(tokens[0], where), "dir": False,
                    "attr": seed_attr(attr, ATTR_BITS["A"], where), "parts": parts}
            sc.seeds.append(seed)
            last = parts
        elif key == "run":
            if not rest:
                raise TableError(f"{where}: run COMMAND LINE")
            sc.run = rest
        elif key == "keys":
            if len(tokens) != 1:
                raise TableError(f"{where}: keys \"...\"")
            sc.keys = unescape(tokens[0], where)
        elif key == "out":
            if len(tokens) != 1:
                raise TableError(f"{where}: out \"...\"")
            sc.out += unescape(tokens[0], where, "keep" if runner == "sim" else "drop")
        elif key == "status":
            if len(tokens) != 1 or not tokens[0].isdigit() or int(tokens[0]) > 255:
                raise TableError(f"{where}: status 0-255")
            sc.status = int(tokens[0])
        elif key == "result":
            if not tokens:
                raise TableError(f"{where}: result PATH [attr LETTERS] CONTENTS")
            attr, tail = parse_attr(tokens[1:], where)
            parts = parse_content(tail, where)
            sc.results.append({"path": norm_path(tokens[0], where), "attr": attr,
                               "parts": parts})
            last = parts
        elif key == "absent":
            if len(tokens) != 1:
                raise TableError(f"{where}: absent PATH")
            sc.results.append({"path": norm_path(tokens[0], where), "absent": True})
        else:
            raise TableError(f"{where}: unknown line {key}")
    where = f"{fname}: scenario {name}"
    if (sc.runners != {"sim", "dosbox"} or sc.qualified) and not sc.why:
        raise TableError(f"{where}: a why line must say why the runners differ")
    if sc.run is None or sc.current is None or not sc.drives:
        raise TableError(f"{where}: needs drive, current and run lines")
    if sc.current[0] not in sc.drives:
        raise TableError(f"{where}: the current drive is not set up")
    for item in sc.seeds + sc.results:
        if item["path"][0] not in sc.drives:
            raise TableError(f"{where}: {item['path']} is on no drive")
    return sc


def parse_drive(sc, tokens, where):
    if len(tokens) < 2 or not re.fullmatch(r"[A-Za-z]:?", tokens[0]):
        raise TableError(f"{where}: drive LETTER floppy|hdd|host [SIZE] [free BYTES]")
    letter, kind, rest = tokens[0][0].upper(), tokens[1], tokens[2:]
    if letter in (IO_DRIVE, "Z"):
        raise TableError(f"{where}: drives {IO_DRIVE}: and Z: belong to the runner")
    if kind not in ("floppy", "hdd", "host"):
        raise TableError(f"{where}: a drive is floppy, hdd or host")
    drive = {"kind": kind, "size": None, "free": None}
    if rest and rest[0].isdigit() and kind != "host":
        drive["size"] = int(rest.pop(0))
    if len(rest) == 2 and rest[0] == "free" and rest[1].isdigit():
        drive["free"] = int(rest[1])
        rest = []
    if rest:
        raise TableError(f"{where}: unexpected {' '.join(rest)}")
    if kind == "hdd" and drive["size"] is not None and not 6 <= drive["size"] <= 1024:
        # DOSBox takes an image of up to 2880 KB for a floppy, whatever it is told.
        raise TableError(f"{where}: a hard disk has 6 to 1024 cylinders")
    if kind == "floppy" and drive["size"] not in (None, 160, 180, 320, 360, 720, 1200, 1440, 2880):
        raise TableError(f"{where}: a floppy is 160, 180, 320, 360, 720, 1200, 1440 or 2880 KB")
    sc.drives[letter] = drive


def load_tables(runner):
    scenarios, names = [], set()
    for fname in sorted(os.listdir(SCENARIO_DIR)):
        if not fname.endswith(".scn"):
            continue
        blocks = read_blocks(os.path.join(SCENARIO_DIR, fname))
        setups = {}
        for kind, name, lines, n in blocks:
            if kind == "setup":
                setups[name] = lines
                continue
            full = f"{fname[:-4]}.{name}"
            if full in names:
                raise TableError(f"{fname}:{n}: a second scenario named {name}")
            names.add(full)
            sc = build_scenario(name, fname, expand(lines, setups, fname), runner)
            sc.full_name = full
            scenarios.append(sc)
    return scenarios


# ------------------------------------------------------- disks and mtools

MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")


def tool(*args, data=None):
    r = subprocess.run(args, input=data, capture_output=True, env=MTOOLS_ENV)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: {r.stderr.decode(errors='replace').strip()}")
    return r.stdout


def write_partition_table(image, cylinders, target):
    """One primary partition from sector 63 to the end, as FDISK leaves it:
    without it DOSBox guesses, and gives up on small disks."""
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


class Drive:
    """One of a scenario's drives: a FAT image reached through mtools, or a
    host directory that DOSBox mounts."""

    def __init__(self, letter, layout, folder):
        self.letter, self.kind = letter, layout["kind"]
        if self.kind == "host":
            self.root = os.path.join(folder, letter)
            os.makedirs(self.root)
            return
        self.image = os.path.join(folder, f"{letter}.img")
        if self.kind == "floppy":
            self.size = layout["size"] or 1440
            tool("mkfs.fat", "-C", self.image, str(self.size))
            self.target = self.image
        else:
            self.size = layout["size"] or HDD_CYLINDERS
            with open(self.image, "wb") as f:
                f.truncate(self.size * 16 * 63 * 512)
            tool("mkfs.fat", "--offset", "63", "-h", "63", self.image)
            self.target = self.image + "@@32256"
            write_partition_table(self.image, self.size, self.target)

    def mount_line(self):
        if self.kind == "host":
            return f'mount {self.letter} "{self.root}"'
        if self.kind == "floppy":
            return f'imgmount {self.letter} "{self.image}" -t floppy'
        return f'imgmount {self.letter} "{self.image}" -t hdd -size 512,63,16,{self.size}'

    def unmount_line(self):
        return f"{'mount' if self.kind == 'host' else 'imgmount'} -u {self.letter}"

    @staticmethod
    def mpath(path):
        return "::/" + path[3:].replace("\\", "/")

    def host(self, path):
        return os.path.join(self.root, *path[3:].split("\\"))

    def make_dir(self, path, attr):
        if self.kind == "host":
            if attr:
                raise TableError(f"{path}: a host directory has no attributes")
            os.makedirs(self.host(path), exist_ok=True)
            return
        tool("mmd", "-i", self.target, self.mpath(path))
        self.set_attr(path, attr)

    def write_file(self, path, data, attr):
        if self.kind == "host":
            if attr != ATTR_BITS["A"]:
                raise TableError(f"{path}: DOSBox shows every host file as A only")
            with open(self.host(path), "wb") as f:
                f.write(data)
            return
        tool("mcopy", "-o", "-i", self.target, "-", self.mpath(path), data=data)
        self.set_attr(path, attr)

    def set_attr(self, path, attr):
        flags = [("+" if attr & bit else "-") + ch.lower() for ch, bit in ATTR_BITS.items()]
        tool("mattrib", "-i", self.target, *flags, self.mpath(path))

    def free_bytes(self):
        text = tool("mdir", "-i", self.target, "::").decode(errors="replace")
        m = re.search(r"([\d ]+) bytes free", text)
        return int(m.group(1).replace(" ", ""))

    def leave_free(self, wanted):
        """Fills the disk with a hidden system file (no search with mask 0
        finds it) until `wanted` bytes, rounded up to a cluster, stay free."""
        if self.kind == "host":
            raise TableError("DOSBox's free space on a host directory is not real")
        info = tool("minfo", "-i", self.target, "::").decode()
        sector = int(re.search(r"sector size: (\d+)", info).group(1))
        cluster = sector * int(re.search(r"cluster size: (\d+)", info).group(1))
        fill = (self.free_bytes() - wanted) // cluster * cluster
        if fill < 0:
            raise TableError(f"{self.letter}: less than {wanted} bytes free already")
        path = f"{self.letter}:\\{FILLER_NAME}"
        self.write_file(path, b"\xf6" * fill, ATTR_BITS["H"] | ATTR_BITS["S"])

    def snapshot(self):
        """path -> (attr or None, bytes or None for a directory)."""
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
        dirs = {line.strip().rstrip("/") for line in
                tool("mdir", "-/", "-a", "-b", "-i", self.target, "::").decode().splitlines()
                if line.strip().endswith("/")}
        for line in tool("mattrib", "-/", "-i", self.target, "::").decode().splitlines():
            if len(line) < 14 or not line[13:].startswith("::/") or line[13:] == "::/":
                continue
            attr = sum(bit for ch, bit in (("A", 0x20), ("S", 0x04), ("H", 0x02), ("R", 0x01))
                       if line[{"A": 2, "S": 5, "H": 6, "R": 7}[ch]] == ch)
            mp = line[13:]
            path = f"{self.letter}:\\" + mp[3:].replace("/", "\\")
            if mp in dirs:
                entries[path + "\\"] = (attr, None)
            elif mp[3:] != FILLER_NAME:
                entries[path] = (attr, tool("mcopy", "-n", "-i", self.target, mp, "-"))
        return entries


def snapshot(drives):
    entries = {}
    for d in drives.values():
        entries.update(d.snapshot())
    return entries


# ------------------------------------------------------------ one scenario

def resolve(parts, installer, before):
    data = b""
    for p in parts:
        if p[0] == "bytes":
            data += p[1]
        elif p[0] == "installer":
            data += installer
        else:
            if p[1] not in before or before[p[1]][1] is None:
                raise TableError(f"was {p[1]}: no such file before the run")
            data += before[p[1]][1]
    return data


def show(data, limit=160):
    text = repr(bytes(data))[2:-1]
    return text if len(text) <= limit else text[:limit] + "..."


def short_diff(expected, actual):
    i = 0
    while i < min(len(expected), len(actual)) and expected[i] == actual[i]:
        i += 1
    start = max(0, i - 40)
    return (f"first difference at byte {i}\n"
            f"      expected: {show(expected[start:i + 60])}\n"
            f"      actual:   {show(actual[start:i + 60])}")


def attr_text(attr, mask=ATTR_MASK):
    text = "".join(ch + ("" if mask & bit else "?") for ch, bit in ATTR_BITS.items()
                   if attr & bit or not mask & bit)
    return text or "-"


def batch_text(line):
    if any(c in line for c in "<>|"):
        raise TableError(f"run line {line!r}: < > | belong to the runner")
    return line.replace("%", "%%")


class Case:
    def __init__(self, index, sc, exe_bytes):
        self.sc, self.tag = sc, f"S{index:03d}"
        self.folder = os.path.join(WORK, f"{self.tag}-{sc.name}")[:200]
        os.makedirs(self.folder)
        self.drives = {}
        for letter, layout in sorted(sc.drives.items()):
            self.drives[letter] = Drive(letter, layout, self.folder)
        made = set()
        for seed in sc.seeds:
            drive = self.drives[seed["path"][0]]
            parts = seed["path"][3:].split("\\")
            for k in range(1, len(parts)):
                parent = seed["path"][:3] + "\\".join(parts[:k])
                if parent not in made:
                    drive.make_dir(parent, 0)
                    made.add(parent)
            if seed["dir"]:
                if seed["path"] in made:
                    raise TableError(f"{seed['path']}: list a directory before what it holds")
                drive.make_dir(seed["path"], seed["attr"])
                made.add(seed["path"])
            else:
                drive.write_file(seed["path"], resolve(seed["parts"], exe_bytes, {}),
                                 seed["attr"])
        for letter, layout in sc.drives.items():
            if layout["free"] is not None:
                self.drives[letter].leave_free(layout["free"])
        self.before = snapshot(self.drives)
        self.exe = exe_bytes
        with open(os.path.join(WORK, "io", f"{self.tag}.KEY"), "wb") as f:
            f.write(sc.keys)

    def batch(self):
        sc, io = self.sc, f"{IO_DRIVE}:\\{self.tag}"
        lines = [f"echo {self.tag} {sc.name}"]
        lines += [d.mount_line() for d in self.drives.values()]
        lines.append(f"ver set {sc.version[0]} {sc.version[1]}")
        names = {e.split("=", 1)[0] for e in sc.env} | {"COMSPEC"}
        lines += [f"set {n}=" for n in sorted(names)]
        lines += [f"set {batch_text(e)}" for e in sc.env]
        lines.append(f"{sc.current[0]}:")
        lines.append(f"cd {sc.current[2:] or chr(92)}")
        lines.append(f"{batch_text(sc.run)} < {io}.KEY > {io}.OUT")
        lines.append(f"call {IO_DRIVE}:\\EL.BAT {io}.RC")
        lines.append("z:")
        lines += [f"set {n}=" for n in sorted(names)]
        lines.append("ver set 5 0")
        lines += [d.unmount_line() for d in self.drives.values()]
        return lines

    def check(self):
        sc, io, problems = self.sc, os.path.join(WORK, "io", self.tag), []
        try:
            with open(io + ".RC", "rb") as f:
                m = re.search(rb"rc (\d+)", f.read())
            status = int(m.group(1)) if m else None
        except OSError:
            status = None
        if status is None:
            return ["no exit status recorded (DOSBox ended or timed out before it)"]
        if status != sc.status:
            problems.append(f"exit status {status}, expected {sc.status}")
        try:
            with open(io + ".OUT", "rb") as f:
                out = f.read()
        except OSError:
            out = b""
        if out != sc.out:
            problems.append("console output differs: " + short_diff(sc.out, out))
        after = snapshot(self.drives)
        stated = set()
        for r in sc.results:
            path = r["path"]
            stated.add(path)
            got = after.get(path) or after.get(path + "\\")
            if r.get("absent"):
                if got is not None:
                    problems.append(f"{path} exists, expected absent")
                continue
            if got is None or got[1] is None:
                problems.append(f"{path} is missing" if got is None else f"{path} is a directory")
                continue
            want = resolve(r["parts"], self.exe, self.before)
            if got[1] != want:
                problems.append(f"{path} differs: " + short_diff(want, got[1]))
            if r["attr"] is not None and (got[0] & r["attr"][1]) != r["attr"][0]:
                problems.append(f"{path} attributes {attr_text(got[0])}, "
                                f"expected {attr_text(*r['attr'])}")
        for path in sorted(set(self.before) | set(after)):
            if path in stated or path.rstrip("\\") in stated:
                continue
            b, a = self.before.get(path), after.get(path)
            if b == a:
                continue
            if b is None:
                problems.append(f"{path} appeared ({attr_text(a[0])}, "
                                f"{'dir' if a[1] is None else len(a[1])} bytes)")
            elif a is None:
                problems.append(f"{path} disappeared")
            elif b[1] != a[1]:
                problems.append(f"{path} changed: " + short_diff(b[1] or b"", a[1] or b""))
            else:
                problems.append(f"{path} attributes {attr_text(b[0])} became {attr_text(a[0])}")
        return problems


def error_level_batch():
    """Turns ERRORLEVEL into `rc N` in the file named by %1: IF ERRORLEVEL N
    holds for every code N and above, so a descending chain finds it."""
    lines = ["@echo off"]
    lines += [f"if errorlevel {n} goto e{n}" for n in range(255, -1, -1)]
    for n in range(255, -1, -1):
        lines += [f":e{n}", f"echo rc {n}>%1", "goto end"]
    lines.append(":end")
    return lines


DOSBOX_CONF = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype=386
cycles={cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[sblaster]
sbtype=none
[gus]
gus=false
[autoexec]
mount {io} "{io_dir}"
call {io}:\\RUN.BAT
exit
"""


def write_dos_text(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def main(argv):
    exe = os.path.join(REPO, "build", "dos", "QZSETUP.EXE")
    pattern = None
    args = argv[1:]
    if args and (args[0].upper().endswith(".EXE") or os.path.isfile(args[0])):
        exe = os.path.abspath(args.pop(0))
    if args:
        pattern = args.pop(0)
    if args:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2

    try:
        scenarios = load_tables(RUNNER)
    except TableError as e:
        print(f"FAIL scenario tables: {e}")
        print("0 passed, 1 failed")
        return 1
    if pattern:
        glob = any(c in pattern for c in "*?[")
        scenarios = [s for s in scenarios
                     if (fnmatch.fnmatch(s.name, pattern) or fnmatch.fnmatch(s.full_name, pattern))
                     or (not glob and pattern in s.full_name)]
    chosen = [s for s in scenarios if RUNNER in s.runners]
    skipped = [s for s in scenarios if RUNNER not in s.runners]
    try:
        with open(exe, "rb") as f:
            exe_bytes = f.read()
    except OSError:
        print(f"FAIL no installer at {exe}: build it with cmake --preset dos && "
              "cmake --build --preset dos")
        print(f"0 passed, {len(chosen)} failed" + (f", {len(skipped)} skipped" if skipped else ""))
        return 1

    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(os.path.join(WORK, "io"))
    cases, failed = [], []
    for i, sc in enumerate(chosen, 1):
        try:
            cases.append(Case(i, sc, exe_bytes))
        except (TableError, RuntimeError) as e:
            failed.append((sc, [f"setup: {e}"]))
    run = ["@echo off"]
    for case in cases:
        try:
            run += case.batch()
        except TableError as e:
            failed.append((case.sc, [str(e)]))
    cases = [c for c in cases if c.sc not in {f[0] for f in failed}]
    write_dos_text(os.path.join(WORK, "io", "RUN.BAT"), run)
    write_dos_text(os.path.join(WORK, "io", "EL.BAT"), error_level_batch())
    conf = os.path.join(WORK, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(DOSBOX_CONF.format(cycles="max", io=IO_DRIVE, io_dir=os.path.join(WORK, "io")))

    timeout = 30 + 5 * len(cases)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    if not shutil.which("dosbox"):
        print("FAIL dosbox is not installed (scripts/ensure-packages dosbox)")
        print(f"0 passed, {len(chosen)} failed" + (f", {len(skipped)} skipped" if skipped else ""))
        return 1
    with open(os.path.join(WORK, "dosbox.log"), "wb") as log:
        r = subprocess.run(["timeout", str(timeout), "dosbox", "-conf", conf,
                            "-noconsole", "-exit"], stdin=subprocess.DEVNULL,
                           stdout=log, stderr=subprocess.STDOUT, env=env, cwd=WORK)
    if r.returncode == 124:
        print(f"note: DOSBox did not finish within {timeout} s (see build/dosbox/dosbox.log)")

    passed = 0
    results = {id(c.sc): c.check() for c in cases}
    results.update({id(sc): p for sc, p in failed})
    for sc in scenarios:
        if RUNNER not in sc.runners:
            print(f"SKIP {sc.full_name} ({sc.why})")
            continue
        problems = results[id(sc)]
        if problems:
            print(f"FAIL {sc.full_name}")
            for p in problems:
                print("    " + p)
        else:
            passed += 1
            print(f"PASS {sc.full_name}")
    nfail = len(chosen) - passed
    print(f"{passed} passed, {nfail} failed" + (f", {len(skipped)} skipped" if skipped else ""))
    return 1 if nfail else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
