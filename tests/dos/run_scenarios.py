#!/usr/bin/env python3
"""Runs the scenario tables (tests/scenarios/*.scn) against the real
QZSETUP.EXE on a real DOS: DOSBox 0.74 or the FreeDOS kernel in qemu.

    tests/dos/run_scenarios.py [--runner dosbox|freedos] [-j N] [--work DIR] [EXE] [FILTER]

The runner defaults to dosbox. EXE defaults to build/dos/QZSETUP.EXE. FILTER
picks scenarios by name: a substring, or a shell pattern when it holds * or
?. Work files stay under build/dosbox/ or build/freedos/ (or DIR), so that
images, key files and transcripts can be looked at.

Per scenario: FAT images (tests/dos/disks.py) or host directories for its
drives, a keys file and a stdout file on the runner's own drive, the exit
status recovered through a descending IF ERRORLEVEL chain; then the
transcript and every file on its drives are read back and compared with the
table. dosbox runs every scenario in one DOSBox process; freedos boots qemu
once per scenario, N at a time (-j, default 2), and for a row that installs
the probe driver boots the CONFIG.SYS it left to see the kernel start the
driver. freedos needs the boot floppy named by QZ_FREEDOS_IMAGE; without it
every scenario is counted as skipped, with a line saying why.

Prints one PASS/FAIL/SKIP line per scenario and ends with `N passed, N
failed` (`, N skipped` when some are left out). Exit status 1 on any failure.
"""

import concurrent.futures
import fnmatch
import getopt
import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import batch  # noqa: E402
import disks  # noqa: E402
import dosbox  # noqa: E402
import tables  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
ATTR_MASK = tables.ATTR_MASK
SUCCESS = b"\r\nDevice driver has been successfully installed.\r\n"


def load_freedos():
    """The FreeDOS backend, or None and why it cannot run."""
    try:
        import freedos
    except ImportError as e:
        return None, f"tests/dos/freedos.py does not load ({e})"
    ok, why = freedos.available()
    return (freedos, "") if ok else (None, why)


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
                raise disks.DiskError(f"was {p[1]}: no such file before the run")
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
    text = "".join(ch + ("" if mask & bit else "?") for ch, bit in tables.ATTR_BITS.items()
                   if attr & bit or not mask & bit)
    return text or "-"


class Case:
    """A scenario's drives, made and seeded in its own folder.

    images: letter -> a ready image for that floppy (the FreeDOS boot
    floppy); hidden: names on such an image that the snapshot leaves out;
    host_dirs: whether a `host` drive is a host directory (DOSBox) or, where
    there are none, a hard-disk image."""

    def __init__(self, index, sc, exe_bytes, work, images=None, hidden=(), host_dirs=True):
        self.sc, self.tag, self.exe = sc, f"S{index:03d}", exe_bytes
        self.folder = os.path.join(work, f"{self.tag}-{sc.name}")[:200]
        os.makedirs(self.folder)
        self.drives = {}
        for letter, layout in sorted(sc.drives.items()):
            if layout["kind"] == "host" and not host_dirs:
                layout = dict(layout, kind="hdd")
            image = (images or {}).get(letter)
            if image:
                image = image(os.path.join(self.folder, f"{letter}.img"), layout)
            self.drives[letter] = disks.Drive(letter, layout, self.folder, image,
                                              hidden if image else ())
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
                    raise disks.DiskError(f"{seed['path']}: list a directory before what it holds")
                drive.make_dir(seed["path"], seed["attr"])
                made.add(seed["path"])
            else:
                drive.write_file(seed["path"], resolve(seed["parts"], exe_bytes, {}),
                                 seed["attr"])
        for letter, layout in sc.drives.items():
            if layout["free"] is not None:
                self.drives[letter].leave_free(layout["free"])
        self.before = disks.snapshot(self.drives)

    def env_names(self, present):
        return sorted({e.split("=", 1)[0].upper() for e in self.sc.env} | set(present))

    def env_lines(self, present):
        """Clears the names the shell has (`present`) and those the row sets,
        then sets the row's."""
        return ([f"set {n}=" for n in self.env_names(present)] +
                [f"set {batch.command_text(e)}" for e in self.sc.env])

    def command_lines(self, io, present):
        """From the shell's prompt to the status in {io}.RC: the row's
        version aside, which each runner sets its own way."""
        sc = self.sc
        return self.env_lines(present) + [
            f"{sc.current[0]}:",
            f"cd {sc.current[2:] or chr(92)}",
            f"{batch.command_text(sc.run)} < {io}.KEY > {io}.OUT",
            f"call {io[:2]}\\EL.BAT {io}.RC",
        ]

    def check(self, status, out):
        sc, problems = self.sc, []
        if status is None:
            return ["no exit status recorded (the emulator ended or timed out before it)"]
        if status != sc.status:
            problems.append(f"exit status {status}, expected {sc.status}")
        if out != sc.out:
            problems.append("console output differs: " + short_diff(sc.out, out or b""))
        after = self.after = disks.snapshot(self.drives)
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


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


# ------------------------------------------------------------------ DOSBox

def run_dosbox(chosen, exe_bytes, work, jobs):
    """All scenarios in one DOSBox process, each on its own images."""
    io_dir = os.path.join(work, "io")
    os.makedirs(io_dir)
    cases, results = [], {}
    for i, sc in enumerate(chosen, 1):
        try:
            case = Case(i, sc, exe_bytes, work)
            with open(os.path.join(io_dir, f"{case.tag}.KEY"), "wb") as f:
                f.write(sc.keys)
            io = f"{dosbox.IO_DRIVE}:\\{case.tag}"
            # DOSBox keeps only PATH=Z:\ of its own; COMSPEC is always cleared,
            # and state carries over to the next scenario in the same process.
            case.lines = ([f"echo {case.tag} {sc.name}"] +
                          [dosbox.mount_line(d) for d in case.drives.values()] +
                          [f"ver set {sc.version[0]} {sc.version[1]}"] +
                          case.command_lines(io, ["COMSPEC"]) +
                          ["z:"] + [f"set {n}=" for n in case.env_names(["COMSPEC"])] +
                          ["ver set 5 0"] +
                          [dosbox.unmount_line(d) for d in case.drives.values()])
            cases.append(case)
        except (disks.DiskError, ValueError) as e:
            results[id(sc)] = [f"setup: {e}"]
    lines = [line for case in cases for line in case.lines]
    timeout = 30 + 5 * len(cases)
    if not dosbox.run(io_dir, lines, timeout=timeout):
        print(f"note: DOSBox did not finish within {timeout} s (see {io_dir}/dosbox.log)")
    for case in cases:
        base = os.path.join(io_dir, case.tag)
        results[id(case.sc)] = case.check(batch.parse_status(read(base + ".RC")),
                                          read(base + ".OUT") or b"")
    return results


# ----------------------------------------------------------------- FreeDOS

# The names FreeCOM puts into the environment before the batch runs.
FREECOM_ENV = ["COMSPEC", "PATH", "PROMPT"]
IO_FLOPPY = "B"


# The drivers whose start at boot a row's success is checked with, by built
# fixture: the probe must be handed the device line's text; the release's
# sample prints its one line and declines.
BOOT_DRIVERS = {
    "probe-driver.bin": lambda freedos, tail: {"expected_tail": tail},
    "release-sample-driver.bin": lambda freedos, tail: {
        "screen_line": freedos.SAMPLE_SCREEN_LINE},
}


MENU_PREFIX = re.compile(rb"[ \t]*(!|\?|[0-9]+\?)?[ \t]*(.*)", re.S)


def menu_choice(config):
    """The menu choice the FreeDOS kernel takes at boot: MENUDEFAULT=N,0
    makes it take N at once; None without one."""
    found = re.search(rb"^[ \t]*MENUDEFAULT[ \t]*=[ \t]*([0-9])", config, re.M | re.I)
    return found.group(1) if found else None


def line_at_boot(line, choice):
    """A configuration line as the FreeDOS kernel reads it under menu
    `choice`: (the line behind its prefix, or None when the kernel skips it
    under that choice), or (None, "asks") for a "?" line (a boot would wait
    for a key), or (None, "no choice") for a menu line without MENUDEFAULT."""
    prefix, rest = MENU_PREFIX.match(line).groups()
    if prefix is None or prefix == b"!":
        return rest, None
    if prefix == b"?":
        return None, "asks"
    if choice is None:
        return None, "no choice"
    return (rest if choice in prefix[:-1] else None), None


def on_boot_drive(result):
    """A start-up file the row leaves on A:, the boot drive, is booted as it
    is there, beside A:'s other one if any, so that the kernel chooses."""
    return {"as_left": True} if result["path"][0] == "A" else {}


def boot_expectation(freedos, case):
    """(configuration file, boot_check arguments) for a row that ends in
    success with a DEVICE line naming one of BOOT_DRIVERS, as the file is on
    its drive after the run; else (None, None). The configuration is the
    one the row expects, FDCONFIG.SYS before CONFIG.SYS (the kernel reads
    FDCONFIG.SYS when there is one); the tail is its line's text behind the
    `=` (blanks skipped) up to the line end. FreeDOS's line prefixes are
    read as its kernel reads them (line_at_boot): the driver's line that the
    booted menu choice skips must not start it; a row whose driver line asks
    at boot is not booted."""
    if SUCCESS not in case.sc.out:
        return None, None
    drivers = {read(os.path.join(tables.fixture_dirs[1], name)): expect
               for name, expect in BOOT_DRIVERS.items()}
    drivers.pop(None, None)
    configs = sorted((r for r in case.sc.results if not r.get("absent") and
                      r["path"][1:] in (":\\FDCONFIG.SYS", ":\\CONFIG.SYS")),
                     key=lambda r: not r["path"].endswith("FDCONFIG.SYS"))
    for r in configs[:1]:
        config = resolve(r["parts"], case.exe, case.before)
        choice = menu_choice(config.split(b"\x1a")[0])
        skipped = None
        for raw in re.split(rb"\r\n|\r|\n", config.split(b"\x1a")[0]):
            line, why = line_at_boot(raw, choice)
            key, eq, rest = (line if line is not None else raw.lstrip(b" \t!?0123456789")
                             ).partition(b"=")
            tail = rest.lstrip(b" \t").decode("ascii")
            if not eq or key.strip().upper() not in (b"DEVICE", b"DEVICEHIGH") or not tail:
                continue
            driver = case.after.get(tail.split()[0].upper(), (0, None))[1]
            if driver not in drivers:
                continue
            if why is not None:
                return None, None
            if line is None:
                skipped = drivers[driver](freedos, None)
                continue
            return config, dict(drivers[driver](freedos, tail), **on_boot_drive(r))
        if skipped is not None:
            return config, dict(skipped, started=False, **on_boot_drive(r))
    return None, None


def run_freedos_case(freedos, index, sc, exe_bytes, work):
    def boot_floppy(path, layout):
        # No FDCONFIG.SYS of the runner's: the run puts its own for the boot
        # only (freedos.prepare), so what A: holds before is the row's.
        freedos.make_boot_floppy(path, layout.get("size") or disks.FLOPPY_KB, config=None)
        return path
    try:
        case = Case(index, sc, exe_bytes, work, {"A": boot_floppy},
                    freedos.SYSTEM_FILES, host_dirs=False)
        letters = sorted(case.drives)
        hard = [letter for letter in letters if case.drives[letter].kind == "hdd"]
        if hard and hard != [chr(ord("C") + k) for k in range(len(hard))]:
            return ["setup: FreeDOS gives hard disks the letters C:, D:, ... in order"]
        if "A" not in case.drives or case.drives["A"].kind != "floppy":
            return ["setup: FreeDOS boots from A:, which must be a floppy"]
        io = disks.Drive(IO_FLOPPY, {"kind": "floppy", "size": disks.FLOPPY_KB},
                         case.folder)
        io.write_file("B:\\QZ.KEY", sc.keys)
        for name, text in batch.error_level_batches(IO_FLOPPY).items():
            io.write_file(f"{IO_FLOPPY}:\\{name}", batch.dos_text(text))
        lines = case.command_lines("B:\\QZ", FREECOM_ENV)
    except (disks.DiskError, ValueError) as e:
        return [f"setup: {e}"]
    floppies = [case.drives["A"].image, io.image]
    hard_images = [case.drives[letter].image for letter in hard]
    result = freedos.run(os.path.join(case.folder, "run"), floppies, hard_images, lines,
                         version=sc.version)
    if not result.finished:
        return [f"qemu did not end through the exit port within its time "
                f"({result.seconds:.1f} s; see {result.log})"]
    problems = case.check(batch.parse_status(io.read_file("B:\\QZ.RC")),
                          io.read_file("B:\\QZ.OUT") or b"")
    for letter, drive in case.drives.items():
        complaint = drive.fsck()
        if complaint:
            problems.append(f"{letter}: fsck.fat finds faults: {complaint[:300]}")
    if problems:
        return problems
    config, expect = boot_expectation(freedos, case)
    if config is not None:
        ok, text = freedos.boot_check(os.path.join(case.folder, "boot"), floppies,
                                      hard_images, config, **expect)
        if not ok:
            problems.append(f"boot: {text}")
    return problems


def run_freedos(chosen, exe_bytes, work, jobs):
    freedos, _ = load_freedos()
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(run_freedos_case, freedos, i, sc, exe_bytes, work): sc
                   for i, sc in enumerate(chosen, 1)}
        for future in concurrent.futures.as_completed(futures):
            sc = futures[future]
            try:
                results[id(sc)] = future.result()
            except Exception as e:  # a fault of the runner shows on its row
                results[id(sc)] = [f"runner: {type(e).__name__}: {e}"]
    return results


def freedos_available():
    backend, why = load_freedos()
    return backend is not None, why


RUNNERS = {"dosbox": (run_dosbox, dosbox.available), "freedos": (run_freedos, freedos_available)}


def summary(passed, failed, skipped):
    return f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else "")


def main(argv):
    usage = __doc__.strip().splitlines()[3].strip()
    try:
        options, args = getopt.getopt(argv[1:], "j:", ["runner=", "work="])
    except getopt.GetoptError as e:
        print(f"{e}\n{usage}", file=sys.stderr)
        return 2
    opts = dict(options)
    runner = opts.get("--runner", "dosbox")
    if runner not in RUNNERS or not re.fullmatch(r"[1-9]\d*", opts.get("-j", "2")):
        print(usage, file=sys.stderr)
        return 2
    jobs = int(opts.get("-j", "2"))
    work = os.path.abspath(opts.get("--work", os.path.join(REPO, "build", runner)))
    exe = os.path.join(REPO, "build", "dos", "QZSETUP.EXE")
    pattern = None
    if args and (args[0].upper().endswith(".EXE") or os.path.isfile(args[0])):
        exe = os.path.abspath(args.pop(0))
    if args:
        pattern = args.pop(0)
    if args:
        print(usage, file=sys.stderr)
        return 2

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    built = os.path.join(work, "fixtures")
    try:
        import freedos
        freedos.build_fixtures(built)
    except Exception as e:  # the rows that need them say so
        print(f"note: no built fixtures ({type(e).__name__}: {e})")
    scenarios, faults = tables.load(runner, built_fixtures=built)
    for table, message in faults:
        print(f"FAIL scenario table {table}: {message}")
    if pattern:
        glob = any(c in pattern for c in "*?[")
        scenarios = [s for s in scenarios
                     if (fnmatch.fnmatch(s.name, pattern) or fnmatch.fnmatch(s.full_name, pattern))
                     or (not glob and pattern in s.full_name)]
    chosen = [s for s in scenarios if runner in s.runners]
    skipped = len(scenarios) - len(chosen)
    able, why = RUNNERS[runner][1]()
    if not able:
        for sc in scenarios:
            print(f"SKIP {sc.full_name}")
        print(f"note: the {runner} runner was skipped: {why}")
        print(summary(0, len(faults), len(scenarios)))
        return 1 if faults else 0
    exe_bytes = read(exe)
    if exe_bytes is None:
        print(f"FAIL no installer at {exe}: build it with cmake --preset dos && "
              "cmake --build --preset dos")
        print(summary(0, len(chosen) + len(faults), skipped))
        return 1

    start = time.monotonic()
    results = RUNNERS[runner][0](chosen, exe_bytes, work, jobs)
    seconds = time.monotonic() - start
    passed = 0
    for sc in scenarios:
        if runner not in sc.runners:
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
    print(f"{runner}: {len(chosen)} scenarios in {seconds:.1f} s"
          + (f" with {jobs} workers" if runner == "freedos" else ""))
    nfail = len(chosen) - passed + len(faults)
    print(summary(passed, nfail, skipped))
    return 1 if nfail else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
