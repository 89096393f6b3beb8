"""The freedos runner: each row on the FreeDOS kernel in qemu (qemu.py),
booted once per row from the row's own A: made bootable; then, for a row
that ends in success with a DEVICE line naming a driver of BOOT_DRIVERS, a
boot of what the row left, to see the kernel start that driver as the line
says (boot_checks)."""

import os
import re
import shutil

from .. import batch, case as cases, fixtures, images, qemu

NAME = "freedos"
# Whether rows run the real QZSETUP.EXE (the simulation runs the product
# linked into qz_sim_row).
NEEDS_INSTALLER = True
BATCH = False
# The names FreeCOM puts into the environment before the batch runs.
FREECOM_ENV = ["COMSPEC", "PATH", "PROMPT"]
IO_FLOPPY = "B"


def available():
    return qemu.available()


class BootCheck:
    """A boot of the drives a row left: `config` as the kernel's
    configuration file, and what qemu.boot_check must see (its keyword
    arguments: expected_tail, screen_line)."""

    def __init__(self, config, **expect):
        self.config, self.expect = config, expect


# The drivers whose start at boot a row's success is checked with, by built
# fixture: the probe must be handed the device line's text; the release's
# sample prints its one line and declines.
BOOT_DRIVERS = {
    "probe-driver.bin": lambda tail: {"expected_tail": tail},
    "release-sample-driver.bin": lambda tail: {"screen_line": qemu.SAMPLE_SCREEN_LINE},
}


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def boot_checks(case, run, built=None):
    """The boots a row's run calls for: for a row that ends in success with
    a DEVICE line naming one of BOOT_DRIVERS, as the configuration file is
    on its drive after the run, one BootCheck; else none. The configuration
    is the one the row expects, FDCONFIG.SYS before CONFIG.SYS (the kernel
    reads FDCONFIG.SYS when there is one); the tail is its line's text behind
    the `=` (blanks skipped) up to the line end."""
    if cases.SUCCESS not in case.sc.out:
        return []
    built = built or fixtures.BUILT_FIXTURES
    drivers = {read(os.path.join(built, name)): expect for name, expect in BOOT_DRIVERS.items()}
    drivers.pop(None, None)
    configs = sorted((r for r in case.sc.results if "parts" in r and
                      r["path"][1:] in (":\\FDCONFIG.SYS", ":\\CONFIG.SYS")),
                     key=lambda r: not r["path"].endswith("FDCONFIG.SYS"))
    for r in configs[:1]:
        config = case.resolve(r["parts"], run.before)
        for line in re.split(rb"\r\n|\r|\n", config.split(b"\x1a")[0]):
            key, eq, rest = line.partition(b"=")
            tail = rest.lstrip(b" \t").decode("ascii")
            if not eq or key.strip().upper() not in (b"DEVICE", b"DEVICEHIGH") or not tail:
                continue
            driver = run.after.get(tail.split()[0].upper(), (0, None))[1]
            if driver in drivers:
                return [BootCheck(config, **drivers[driver](tail))]
    return []


def run_row(case, folder):
    def boot_floppy(path, layout):
        qemu.make_boot_floppy(path, layout.get("size") or images.DEFAULT_FLOPPY_KB)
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
        lines = batch.command_lines(sc, "B:\\QZ", FREECOM_ENV)
    except (images.DiskError, cases.CaseError, ValueError) as e:
        return [f"setup: {e}"]
    floppies = [drives["A"].image, io.image]
    hard_images = [drives[letter].image for letter in hard]
    result = qemu.run(os.path.join(folder, "run"), floppies, hard_images, lines,
                      version=sc.version)
    status = batch.parse_status(io.read_file("B:\\QZ.RC"))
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
        ok, text = qemu.boot_check(os.path.join(folder, f"boot{n}"), floppies, hard_images,
                                   check.config, **check.expect)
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
