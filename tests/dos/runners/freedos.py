"""The freedos runner: each row on the FreeDOS kernel in qemu (qemu.py),
booted once per row from the row's own A: made bootable; then, for a row
that ends in success with a DEVICE line naming a driver of BOOT_DRIVERS, a
boot of what the row left, to see the kernel start that driver as the line
says (boot_checks)."""

import os
import re
import shutil

from .. import batch, case as cases, fixtures, images, qemu, tables

NAME = "freedos"
# Whether rows run the real QZSETUP.EXE (the simulation runs the product
# linked into qz_sim_row).
NEEDS_INSTALLER = True
BATCH = False
# The names FreeCOM puts into the environment before the batch runs.
FREECOM_ENV = ["COMSPEC", "PATH", "PROMPT"]
IO_FLOPPY = "B"
# The harness's program that makes a `subst` drive as SUBST does, and where
# it says why when it cannot.
SUBST_PROGRAM = "QZSUBST.COM"
SUBST_OUT = f"{IO_FLOPPY}:\\QZSUBST.OUT"


def available():
    return qemu.available()


class BootCheck:
    """A boot of the drives a row left: `config` as the kernel's
    configuration file, and what qemu.boot_check must see (its keyword
    arguments: expected_tail, screen_line, started, as_left)."""

    def __init__(self, config, **expect):
        self.config, self.expect = config, expect


# The drivers whose start at boot a row's success is checked with, by built
# fixture: the probe must be handed the device line's text; the release's
# sample prints its one line and declines.
BOOT_DRIVERS = {
    "probe-driver.bin": lambda tail: {"expected_tail": tail},
    "release-sample-driver.bin": lambda tail: {"screen_line": qemu.SAMPLE_SCREEN_LINE},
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


def boot_checks(case, run, built=None):
    """The boots a row's run calls for: for a row that ends in success with
    a DEVICE line naming one of BOOT_DRIVERS, as the configuration file is
    on its drive after the run, one BootCheck; else none. The configuration
    is the one the row expects, FDCONFIG.SYS before CONFIG.SYS (the kernel
    reads FDCONFIG.SYS when there is one); the tail is its line's text behind
    the `=` (blanks skipped) up to the line end. FreeDOS's line prefixes are
    read as its kernel reads them (line_at_boot): the driver's line that the
    booted menu choice skips must not start it; a row whose driver line asks
    at boot is not booted."""
    if cases.SUCCESS not in case.sc.out:
        return []
    built = built or fixtures.BUILT_FIXTURES
    drivers = {batch.read_back(os.path.join(built, name)): expect
               for name, expect in BOOT_DRIVERS.items()}
    drivers.pop(None, None)
    configs = sorted((r for r in case.sc.results if "parts" in r and
                      r["path"][1:] in (":\\FDCONFIG.SYS", ":\\CONFIG.SYS")),
                     key=lambda r: not r["path"].endswith("FDCONFIG.SYS"))
    for r in configs[:1]:
        config = case.resolve(r["parts"], run.before)
        # The kernel reads the file up to its first Ctrl-Z.
        read = config.split(b"\x1a")[0]
        choice = menu_choice(read)
        skipped = None
        for raw in re.split(rb"\r\n|\r|\n", read):
            line, why = line_at_boot(raw, choice)
            key, eq, rest = (line if line is not None else raw.lstrip(b" \t!?0123456789")
                             ).partition(b"=")
            tail = rest.lstrip(b" \t").decode("latin-1")
            if not eq or key.strip().upper() not in (b"DEVICE", b"DEVICEHIGH") or not tail:
                continue
            driver = run.after.get(tables.ascii_upper(tail.split()[0]), (0, None))[1]
            if driver not in drivers:
                continue
            if why is not None:
                return []
            if line is None:
                skipped = drivers[driver](None)
                continue
            return [BootCheck(config, **drivers[driver](tail), **on_boot_drive(r))]
        if skipped is not None:
            return [BootCheck(config, **skipped, started=False, **on_boot_drive(r))]
    return []


def subst_lines(sc, io, work):
    """The batch lines that make the row's `subst` drives before anything
    else runs, with the program that makes them put onto the I/O floppy."""
    substs = [(letter, alias["dir"]) for letter, alias in sorted(sc.aliases.items())
              if alias["how"] == "subst"]
    if substs:
        io.write_file(f"{IO_FLOPPY}:\\{SUBST_PROGRAM}",
                      qemu.runner_program(work, SUBST_PROGRAM, "qzsubst.s"))
    return [batch.command_text(f"{IO_FLOPPY}:\\{SUBST_PROGRAM} {letter}: {path}") +
            f" >> {SUBST_OUT}" for letter, path in substs]


def run_row(case, folder):
    def boot_floppy(path, layout):
        # No FDCONFIG.SYS of the runner's: the run puts its own for the boot
        # only (qemu.prepare), so what A: holds before is the row's.
        qemu.make_boot_floppy(path, layout.get("size") or images.DEFAULT_FLOPPY_KB,
                              config=None)
        return path
    sc = case.sc
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        letters = sorted(sc.drives)
        kinds = {letter: "hdd" if sc.drives[letter]["kind"] in ("hdd", "host")
                 else sc.drives[letter]["kind"] for letter in letters}
        hard = [letter for letter in letters if kinds[letter] == "hdd"]
        if hard and hard != [chr(ord("C") + k) for k in range(len(hard))]:
            return ["setup: FreeDOS gives hard disks the letters C:, D:, ... in order"]
        if kinds.get("A") != "floppy":
            return ["setup: FreeDOS boots from A:, which must be a floppy"]
        drives = cases.image_drives(case, folder, {"A": boot_floppy}, qemu.SYSTEM_FILES,
                                    host_dirs=False)
        before = images.snapshot(drives)
        io = images.Drive(IO_FLOPPY, {"kind": "floppy"}, folder)
        io.write_file("B:\\QZ.KEY", sc.keys)
        for name, text in batch.error_level_batches(IO_FLOPPY).items():
            io.write_file(f"{IO_FLOPPY}:\\{name}", batch.dos_text(text))
        lines = subst_lines(sc, io, folder) + batch.command_lines(sc, "B:\\QZ", FREECOM_ENV)
    except (images.DiskError, cases.CaseError, ValueError) as e:
        return [f"setup: {e}"]
    floppies = [drives["A"].image, io.image]
    hard_images = [drives[letter].image for letter in hard]
    result = qemu.run(os.path.join(folder, "run"), floppies, hard_images, lines,
                      version=sc.version)
    status = batch.parse_status(io.read_file("B:\\QZ.RC"))
    said = io.read_file(SUBST_OUT)
    if said:
        return [f"setup: {said.decode('latin-1').strip()}"]
    if not result.finished:
        run = cases.Run("hung", detail=f"qemu did not end through the exit port within its "
                        f"time ({result.seconds:.1f} s; see {result.log})")
    elif status is None:
        run = cases.Run("no-status", detail=f"see {result.log}")
    else:
        run = cases.Run("exited", status, io.read_file("B:\\QZ.OUT") or b"", before,
                        images.snapshot(drives))
    problems = case.judge(run)
    if run.outcome != "exited":
        return problems
    for letter, drive in drives.items():
        complaint = drive.fsck()
        if complaint:
            problems.append(f"{letter}: fsck.fat finds faults: {complaint[:300]}")
    if problems:
        return problems
    for n, check in enumerate(boot_checks(case, run), 1):
        ok, text, _ = qemu.boot_check(os.path.join(folder, f"boot{n}"), floppies,
                                      hard_images, check.config, **check.expect)
        if not ok:
            problems.append(f"boot: {text}")
    return problems


def run(chosen, work):
    """{row name: problems}, one qemu boot (and boot check) after another."""
    results = {}
    for i, case in enumerate(chosen, 1):
        try:
            results[case.name] = run_row(case, os.path.join(work, case.sc.full_name)[:200])
        except Exception as e:  # a fault of the runner shows on its row
            results[case.name] = [f"runner: {type(e).__name__}: {e}"]
    return results
