#!/usr/bin/env python3
"""The one reader of the scenario tables (tests/scenarios/*.scn): every
runner takes its scenarios from here, so that a row means the same to each.

    python3 -m dos.tables [SCENARIO_DIR [BUILT_FIXTURES]]   (from tests/)

prints the tables' faults and exits 1 when there is one. The format is
described in tests/scenarios/README.md.
"""

import os
import re
import sys

from . import fixtures, images, runners

# The runners that are a DOSBox: they answer 30h with their own OEM number,
# and their fold of names beyond ASCII was not measured.
DOSBOXES = ("dosbox", "dosbox-x")
# A drive that stands for a directory of another, and the runners that make
# one: a second mount of a host directory, which DOSBox's 60h names by its
# own letter; one that 60h sees through, as SUBST makes it (the FreeDOS and
# EDR-DOS kernels' do, made by the harness's QZSUBST.COM); one that 60h names
# as a network redirector does.
ALIAS_RUNNERS = {"mount": {"sim", "dosbox", "dosbox-x"},
                 "subst": {"sim", "freedos", "freedos13", "edrdos"}, "network": {"sim"}}
# A hard disk joined into a directory of another drive, as JOIN makes it: on
# the simulation, and on the kernels through the harness's QZJOIN.COM.
JOIN_RUNNERS = {"sim", "freedos", "freedos13", "edrdos"}
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The tables come from QZ_SOURCE_DIR when it is set, so that a runner can
# check another tree's tables.
SCENARIO_DIR = os.path.join(os.environ.get("QZ_SOURCE_DIR") or REPO, "tests", "scenarios")
# Drives the DOS runners keep for themselves (their I/O drive, DOSBox's Z:).
RESERVED_DRIVES = ("B", "Y", "Z")
ATTR_BITS = images.ATTR_BITS
ATTR_MASK = images.ATTR_MASK  # what the tables can state; the directory bit is implied
# 30h's OEM number (BH) on the runners of real kernels: a row with `oem`
# runs on the simulation and on a kernel that answers that number.
KERNEL_OEMS = {"freedos": 0xFD, "freedos13": 0xFD, "edrdos": 0xEE}
# 30h's BL (AL=00h) on the FreeDOS runners, their kernel's build (measured:
# 28h for 2040, 2Bh for 2043, under every VERSION=): a row with `build` runs
# on the simulation and on the runner of that build.
KERNEL_BUILDS = {"freedos": 0x28, "freedos13": 0x2B}
# What each real kernel's own country table folds in names, measured (under
# VERSION=2.00, where no 60h tells the program): a `fold` line such a runner
# takes must be one of these. DOSBox's was not measured.
KERNEL_FOLDS = {"freedos": {0x82: ord("E")}, "freedos13": {0x82: ord("E")},
                "edrdos": {0x82: ord("E")}}
# \xHH in a path, a `current` or a `run` line: the byte HH, so that a name
# beyond ASCII can be written in a table. Only a lower-case x makes one.
FIELD_ESCAPE = re.compile(r"\\x([0-9A-Fa-f]{2})")


class TableError(Exception):
    pass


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


SIMPLE_ESCAPES = {"r": 13, "n": 10, "t": 9, "0": 0, "\\": 92, '"': 34, "{": 123, "}": 125}


def unescape(raw, where, echo=None):
    """The bytes of a quoted token. echo: None (braces are plain), "keep"
    (key echo kept, braces dropped) or "drop" (key echo left out)."""
    if len(raw) < 2 or raw[0] != '"' or raw[-1] != '"':
        raise TableError(f"{where}: expected a quoted string, got {raw!r}")
    s, out, i, in_echo = raw[1:-1], bytearray(), 0, False
    while i < len(s):
        c = s[i]
        if c == "\\":
            if i + 1 >= len(s):
                raise TableError(f"{where}: lone backslash at the end of a string")
            e = s[i + 1]
            if e in SIMPLE_ESCAPES:
                b, i = SIMPLE_ESCAPES[e], i + 2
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
            b, i = ord(c), i + 1
        if not (in_echo and echo == "drop"):
            out.append(b)
    if in_echo:
        raise TableError(f"{where}: unbalanced key echo braces")
    return bytes(out)


def field(text):
    """A path or command line of a table as the str of its bytes (one
    character per byte, latin-1), its \\xHH escapes made bytes."""
    return FIELD_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def ascii_upper(text):
    """Upper case the way DOS folds without a country's table: a to z only."""
    return text.encode("latin-1").upper().decode("latin-1")


def norm_path(p, where):
    p = ascii_upper(field(p))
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


def repeat_count(token):
    return int(token[1:]) if re.fullmatch(r"x\d+", token) else None


def parse_content(tokens, where, fixture_dirs):
    """One content form: a list of parts ("bytes", b) / ("installer",) /
    ("was", PATH). fixture_dirs: where `fixture NAME` is looked for."""
    if not tokens:
        raise TableError(f"{where}: missing contents")
    head = tokens[0]
    if head.startswith('"'):
        # "text" xCOUNT: the text that many times, for files too large to spell out.
        count = repeat_count(tokens[1]) if len(tokens) == 2 else None
        if len(tokens) != 1 and count is None:
            raise TableError(f'{where}: one string per line (or "..." xCOUNT); continue with +')
        return [("bytes", unescape(head, where) * (1 if count is None else count))]
    if head == "empty" and len(tokens) == 1:
        return [("bytes", b"")]
    if head == "hex":
        # Two digits a byte, nothing else: "4D5A" or "A" would be read
        # differently by different eyes.
        if not all(re.fullmatch(r"[0-9A-Fa-f]{2}", t) for t in tokens[1:]):
            raise TableError(f"{where}: bad hex byte (two hex digits each)")
        return [("bytes", bytes(int(t, 16) for t in tokens[1:]))]
    if head == "bytes":
        m = re.fullmatch(r"(\d+)-(\d+)", tokens[1] if len(tokens) > 1 else "")
        reps = 1
        if len(tokens) == 3 and repeat_count(tokens[2]) is not None:
            reps = repeat_count(tokens[2])
        elif len(tokens) != 2:
            m = None
        if not m or int(m.group(1)) > int(m.group(2)) or int(m.group(2)) > 255:
            raise TableError(f"{where}: expected bytes FIRST-LAST [xCOUNT]")
        return [("bytes", bytes(range(int(m.group(1)), int(m.group(2)) + 1)) * reps)]
    if head == "fixture" and len(tokens) == 2:
        for folder in fixture_dirs:
            try:
                with open(os.path.join(folder, tokens[1]), "rb") as f:
                    return [("bytes", f.read())]
            except OSError:
                pass
        raise TableError(f"{where}: no fixture {tokens[1]} (built fixtures: run "
                         f"python3 tests/dos/fixtures.py {fixture_dirs[-1]})")
    if head == "installer" and len(tokens) == 1:
        return [("installer",)]
    if head == "was" and len(tokens) == 2:
        return [("was", norm_path(tokens[1], where))]
    raise TableError(f"{where}: unknown contents {' '.join(tokens)}")


class Scenario:
    def __init__(self, name, source, fixture_dirs=()):
        self.name, self.source = name, source  # TABLE.ROW, and the table's file name
        self.fixture_dirs = fixture_dirs
        self.about = ""
        self.runners = set(runners.names())
        self.why = ""
        self.qualified = False  # has a line for one runner only
        self.version = (5, 0)
        # 30h's OEM number (BH) on the simulation: None is MS-DOS's (FFh).
        # DOSBox answers its own and the FreeDOS kernel FDh, so a row that
        # sets it leaves out the runners that would answer otherwise.
        self.oem = None
        # 30h's BL with AL=00h on the simulation: None is 00h. The FreeDOS
        # kernels answer their build, so a row that sets it runs on the
        # simulation and the one kernel of that build.
        self.build = None
        # The simulated MS-DOS's country table for names: (byte, folded onto).
        self.folds = []
        self.env = []
        self.drives = {}  # letter -> dict(kind, size, free)
        # Drives that stand for a directory of another: letter -> dict(how,
        # dir, network). Their files are listed under the other drive.
        self.aliases = {}
        # Hard disks joined into a directory of another drive: letter -> that
        # directory. Their files are named on their own letter.
        self.joins = {}
        self.current = None
        self.seeds = []  # dict(path, dir, attr, parts)
        self.run = None
        self.keys = b""
        self.out = b""
        self.status = 0
        self.results = []  # dict(path, attr, parts) or dict(path, absent)


def unique_key(name):
    """TABLE_ROW: what must be unique over all tables, so that no two rows
    have names that differ only in a - or a ."""
    return re.sub(r"[.-]", "_", name)


def read_lines(path):
    """(lineno, text) of each line, refusing any byte that is not printable
    ASCII or a tab: a row means the same to every runner only in plain
    text, and bytes beyond ASCII are written \\xHH."""
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path)
    for n, raw in enumerate(data.split(b"\n"), 1):
        raw = raw[:-1] if raw.endswith(b"\r") else raw
        bad = [b for b in raw if b > 126 or (b < 32 and b != 9)]
        if bad:
            raise TableError(f"{name}:{n}: byte {bad[0]:02X}h; a table is printable ASCII "
                             "(bytes beyond it are written \\xHH in a string, a path or a "
                             "run line)")
        yield n, raw.decode("ascii")


def read_blocks(path):
    """(kind, name, [(lineno, text)], lineno) for each setup and scenario."""
    blocks, current = [], None
    fname = os.path.basename(path)
    for n, line in read_lines(path):
        text = line.strip(" \t")
        if not text or text.startswith("#"):
            continue
        words = text.split()
        where = f"{fname}:{n}"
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
        raise TableError(f"{fname}:{current[3]}: missing end")
    return blocks


def expand(lines, setups, fname, depth=0):
    out = []
    for n, text in lines:
        words = text.split()
        if words[0] == "use":
            if len(words) != 2 or words[1] not in setups:
                raise TableError(f"{fname}:{n}: no setup named {' '.join(words[1:])}")
            if depth > 8:
                raise TableError(f"{fname}:{n}: setups use each other in a loop")
            out += expand(setups[words[1]], setups, fname, depth + 1)
        else:
            out.append((n, text))
    return out


QUALIFIER = re.compile(r"\[([a-z0-9-]+)\]\s*(.*)")


def build_scenario(name, fname, lines, runner, fixture_dirs):
    sc = Scenario(name, fname, fixture_dirs)
    last = None  # the parts list a `+` line continues, or False when filtered
    for n, text in lines:
        where = f"{fname}:{n}"
        qual = None
        if text.startswith("["):
            m = QUALIFIER.fullmatch(text)
            if not m or m.group(1) not in runners.names() or not m.group(2):
                raise TableError(f"{where}: a qualifier is " +
                                 ", ".join(f"[{r}]" for r in runners.names()) + ", before a line")
            qual, text = m.group(1), m.group(2)
            sc.qualified = True
        key, _, rest = text.partition(" ")
        rest = rest.strip(" \t")
        if key == "+":
            if qual:
                raise TableError(f"{where}: a + line takes the qualifier of its line")
            if last is None:
                raise TableError(f"{where}: + continues only file and result contents")
            parts = parse_content(tokenize(rest, where), where, fixture_dirs)
            if last is not False:
                last += parts
            continue
        last = None
        if qual and qual != runner:
            if key == "file" or (key == "result" and rest.split()[-1:] != ["dir"]):
                last = False
            # Checked all the same, so that a line one runner never sees is
            # still a sound line.
            build_scenario_line(Scenario(name, fname, fixture_dirs), key, rest, where, qual)
            continue
        last = build_scenario_line(sc, key, rest, where, runner)
    where = f"{fname}: scenario {name}"
    if (sc.runners != set(runners.names()) or sc.qualified) and not sc.why:
        raise TableError(f"{where}: a why line must say why the runners differ")
    others = [r for r, oem in KERNEL_OEMS.items() if r in sc.runners and oem != sc.oem]
    if sc.oem is not None and (sc.runners & set(DOSBOXES) or others):
        raise TableError(f"{where}: oem {sc.oem:02X} is answered by the simulation alone "
                         "(DOSBox has its own; " + ", ".join(
                             f"{r} {oem:02X}" for r, oem in KERNEL_OEMS.items()) + ")")
    if sc.build is not None and any(KERNEL_BUILDS.get(r) != sc.build
                                    for r in sc.runners - {"sim"}):
        raise TableError(f"{where}: build {sc.build:02X} is answered by the simulation and "
                         "the FreeDOS runner of that build alone (" + ", ".join(
                             f"{r} {b:02X}" for r, b in KERNEL_BUILDS.items()) + ")")
    if sc.folds and sc.runners & set(DOSBOXES):
        raise TableError(f"{where}: DOSBox's fold of names beyond ASCII was not measured: "
                         "a row with a fold line leaves it out")
    for kernel, folds in KERNEL_FOLDS.items():
        unknown = [f for f in sc.folds if folds.get(f[0]) != f[1]]
        if unknown and kernel in sc.runners:
            raise TableError(f"{where}: the {kernel} kernel folds {unknown[0][0]:02X} "
                             "otherwise (measured: " + ", ".join(
                                 f"{a:02X} onto {b:02X}" for a, b in folds.items()) + ")")
    if sc.run is None or sc.current is None or not sc.drives:
        raise TableError(f"{where}: needs drive, current and run lines")
    if sc.current[0] not in sc.drives and sc.current[0] not in sc.aliases:
        raise TableError(f"{where}: the current drive is not set up")
    for letter, alias in sc.aliases.items():
        base = sc.drives.get(alias["dir"][0])
        if base is None:
            raise TableError(f"{where}: drive {letter} stands for {alias['dir']}, on no drive")
        if not sc.runners <= ALIAS_RUNNERS[alias["how"]]:
            raise TableError(f"{where}: a drive made by {alias['how']} runs on "
                             + " and ".join(sorted(ALIAS_RUNNERS[alias["how"]])) + " alone")
        if alias["how"] == "mount" and sc.runners & set(DOSBOXES) and base["kind"] != "host":
            raise TableError(f"{where}: DOSBox mounts a folder of a host drive only")
    for letter, directory in sc.joins.items():
        if directory[0] not in sc.drives or directory[0] == letter:
            raise TableError(f"{where}: drive {letter} is joined into {directory}, "
                             "on no other drive")
        if not sc.runners <= JOIN_RUNNERS:
            raise TableError(f"{where}: a joined drive runs on "
                             + " and ".join(sorted(JOIN_RUNNERS)) + " alone")
    for item in sc.seeds + sc.results:
        if item["path"][0] not in sc.drives:
            raise TableError(f"{where}: {item['path']} is on no drive")
    return sc


def build_scenario_line(sc, key, rest, where, runner):
    """Takes one line into sc; returns the parts list a + line continues."""
    tokens = [] if key in REST_OF_LINE else tokenize(rest, where)
    if key == "about":
        sc.about = rest
    elif key == "why":
        sc.why = rest
    elif key == "runners":
        if not tokens or any(t not in runners.names() for t in tokens):
            raise TableError(f"{where}: runners are some of {' '.join(runners.names())}")
        sc.runners = set(tokens)
    elif key == "dos":
        m = re.fullmatch(r"(\d+)\.(\d+)", rest)
        if not m or not 2 <= int(m.group(1)) <= 9 or int(m.group(2)) > 99:
            raise TableError(f"{where}: dos MAJOR.MINOR (2.0 and later)")
        sc.version = (int(m.group(1)), int(m.group(2)))
    elif key == "oem":
        if not re.fullmatch(r"[0-9A-Fa-f]{2}", rest):
            raise TableError(f"{where}: oem HH (30h's BH, in hex)")
        sc.oem = int(rest, 16)
    elif key == "build":
        if not re.fullmatch(r"[0-9A-Fa-f]{2}", rest):
            raise TableError(f"{where}: build HH (30h's BL with AL=00h, in hex)")
        sc.build = int(rest, 16)
    elif key == "fold":
        if len(tokens) != 2 or not all(re.fullmatch(r"[0-9A-Fa-f]{2}", t) for t in tokens):
            raise TableError(f"{where}: fold HH HH (a byte and the byte it folds onto, in hex)")
        if int(tokens[0], 16) < 0x80:
            raise TableError(f"{where}: fold takes a byte of 80h or more; below it DOS folds "
                             "as ASCII")
        sc.folds.append((int(tokens[0], 16), int(tokens[1], 16)))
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
        sc.seeds.append({"path": norm_path(tokens[0], where), "dir": True,
                         "attr": seed_attr(attr, 0, where), "parts": []})
    elif key == "file":
        if not tokens:
            raise TableError(f"{where}: file PATH [attr LETTERS] CONTENTS")
        attr, tail = parse_attr(tokens[1:], where)
        parts = parse_content(tail, where, sc.fixture_dirs)
        if any(p[0] == "was" for p in parts):
            raise TableError(f"{where}: `was` belongs to results")
        sc.seeds.append({"path": norm_path(tokens[0], where), "dir": False,
                         "attr": seed_attr(attr, ATTR_BITS["A"], where), "parts": parts})
        return parts
    elif key == "run":
        if not rest:
            raise TableError(f"{where}: run COMMAND LINE")
        sc.run = field(rest)
    elif key == "keys":
        if len(tokens) != 1:
            raise TableError(f'{where}: keys "..."')
        sc.keys = unescape(tokens[0], where)
    elif key == "out":
        if len(tokens) != 1:
            raise TableError(f'{where}: out "..."')
        sc.out += unescape(tokens[0], where, "keep" if runners.echoes_keys(runner) else "drop")
    elif key == "status":
        if len(tokens) != 1 or not re.fullmatch(r"\d+", tokens[0]) or int(tokens[0]) > 255:
            raise TableError(f"{where}: status 0-255")
        sc.status = int(tokens[0])
    elif key == "result":
        if not tokens:
            raise TableError(f"{where}: result PATH [attr LETTERS] CONTENTS|dir")
        attr, tail = parse_attr(tokens[1:], where)
        if tail == ["dir"]:
            # A directory that must be there afterwards, nothing to continue.
            sc.results.append({"path": norm_path(tokens[0], where), "attr": attr, "dir": True})
            return None
        parts = parse_content(tail, where, sc.fixture_dirs)
        sc.results.append({"path": norm_path(tokens[0], where), "attr": attr, "parts": parts})
        return parts
    elif key == "absent":
        if len(tokens) != 1:
            raise TableError(f"{where}: absent PATH")
        sc.results.append({"path": norm_path(tokens[0], where), "absent": True})
    else:
        raise TableError(f"{where}: unknown line {key}")
    return None


def parse_drive(sc, tokens, where):
    if len(tokens) < 2 or not re.fullmatch(r"[A-Za-z]:?", tokens[0]):
        raise TableError(f"{where}: drive LETTER floppy|hdd|host [SIZE] [free BYTES]")
    letter, kind, rest = tokens[0][0].upper(), tokens[1], tokens[2:]
    if letter in RESERVED_DRIVES:
        raise TableError(f"{where}: drives {', '.join(RESERVED_DRIVES)} belong to the runners")
    if kind in ALIAS_RUNNERS:
        if len(rest) != (2 if kind == "network" else 1):
            raise TableError(f"{where}: drive LETTER mount|subst PATH, "
                             "or drive LETTER network PATH \\\\SERVER\\NAME")
        network = field(rest[1]) if kind == "network" else None
        if network is not None and not network.startswith("\\\\"):
            raise TableError(f"{where}: a network name starts with two backslashes")
        sc.aliases[letter] = {"how": kind, "dir": norm_path(rest[0], where),
                              "network": network}
        return
    if kind == "join":
        if len(rest) != 1:
            raise TableError(f"{where}: drive LETTER join PATH")
        sc.joins[letter] = norm_path(rest[0], where)
        sc.drives[letter] = {"kind": "hdd", "size": None, "free": None}
        return
    if kind not in ("floppy", "hdd", "host"):
        raise TableError(f"{where}: a drive is floppy, hdd, host, join or a second name")
    drive = {"kind": kind, "size": None, "free": None}
    if rest and re.fullmatch(r"\d+", rest[0]) and kind != "host":
        drive["size"] = int(rest.pop(0))
    if len(rest) == 2 and rest[0] == "free" and re.fullmatch(r"\d+", rest[1]):
        drive["free"] = int(rest[1])
        rest = []
    if rest:
        raise TableError(f"{where}: unexpected {' '.join(rest)}")
    low, high = images.HDD_CYLINDER_RANGE
    if kind == "hdd" and drive["size"] is not None and not low <= drive["size"] <= high:
        raise TableError(f"{where}: a hard disk has {low} to {high} cylinders")
    if kind == "floppy" and drive["size"] not in (None,) + images.FLOPPY_SIZES_KB:
        raise TableError(f"{where}: a floppy is " + ", ".join(map(str, images.FLOPPY_SIZES_KB))
                         + " KB")
    sc.drives[letter] = drive


def table_files(directory=None):
    directory = directory or SCENARIO_DIR
    try:
        names = sorted(f for f in os.listdir(directory) if f.endswith(".scn"))
    except OSError:
        names = []
    return [os.path.join(directory, f) for f in names]


def load_file(path, runner, taken, fixture_dirs):
    """The scenarios of one table as `runner` takes them; `taken` holds the
    unique_key of every row read so far."""
    fname = os.path.basename(path)
    setups, scenarios = {}, []
    for kind, name, lines, n in read_blocks(path):
        if kind == "setup":
            setups[name] = lines
            continue
        sc = build_scenario(f"{fname[:-4]}.{name}", fname, expand(lines, setups, fname), runner,
                            fixture_dirs)
        key = unique_key(sc.name)
        if key in taken:
            raise TableError(f"{fname}:{n}: a second scenario named {key}")
        taken.add(key)
        scenarios.append(sc)
    return scenarios


def load(runner, directory=None, built_fixtures=None):
    """(scenarios, faults): every scenario of every table as `runner` takes
    it, and a (table name, message) for each table that could not be read. A
    faulty table gives no scenarios; the others are read all the same."""
    # `fixture NAME`: beside the tables being read, then among the fixtures
    # made from sources of the tree (fixtures.py).
    fixture_dirs = (os.path.join(directory or SCENARIO_DIR, "fixtures"),
                    built_fixtures or fixtures.BUILT_FIXTURES)
    scenarios, faults, taken = [], [], set()
    for path in table_files(directory):
        try:
            scenarios += load_file(path, runner, taken, fixture_dirs)
        except TableError as e:
            faults.append((os.path.basename(path)[:-4], str(e)))
    if not table_files(directory):
        faults.append(("tables", f"no *.scn in {directory or SCENARIO_DIR} (set QZ_SOURCE_DIR)"))
    return scenarios, faults


def main(argv):
    """Prints the tables' faults; exit status 1 when there is one."""
    faults = load("sim", *argv[1:3])[1]
    for table, message in faults:
        print(f"scenario table {table}: {message}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
