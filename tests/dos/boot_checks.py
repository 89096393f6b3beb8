"""The cases of the boot check itself on each kernel in qemu
(test_boot_check.py runs them as tests of the freedos, freedos13 and edrdos
runners): each boots a CONFIG.SYS with the probe driver (or the release's
sample) at C:\\DRIVERS and says whether the check must pass. A check that
passes a misspelled driver name, a line the kernel never reads or a driver
started twice would pass broken installs.

    python3 -m dos.boot_checks --repeat N [-j J] [--real-clock] [--edrdos|--freedos13]
        (from tests/) boots the first case N times, J at once, and prints how
        many failed and the seconds per boot (minimum, median, maximum): a
        load test; --real-clock runs the guest on the host's clock instead of
        the counted one; --edrdos boots EDR-DOS, --freedos13 FreeDOS 1.3
"""

import concurrent.futures
import os
import shutil
import sys
import tempfile
import time

from . import fixtures, images, qemu

PROBE = "C:\\DRIVERS\\QZDEVICE.SYS"
SAMPLE_LINE = qemu.SAMPLE_SCREEN_LINE

# name, CONFIG.SYS, expected tail, screen line, must pass[, started: False
# when the driver must not start at all]; the same on both kernels
CASES = [
    ("registered", b"FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    ("name-misspelled", b"FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVISE.SYS /B\r\n",
     PROBE + " /B", None, False),
    ("switch-missing", b"DEVICE = C:\\DRIVERS\\QZDEVICE.SYS\r\n", PROBE + " /B", None, False),
    ("switch-unexpected", b"DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n", PROBE, None, False),
    ("started-twice", b"DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, False),
    # A shell the drives lack is supplied, so such a boot still ends.
    ("own-shell", b"SHELL=C:\\COMMAND.COM /P\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    ("sample-declines", b"DEVICE=C:\\DRIVERS\\SAMPLE.SYS\r\n", None, SAMPLE_LINE, True),
    ("sample-absent", b"FILES=20\r\n", None, SAMPLE_LINE, False),
    ("sample-starts-unwanted", b"DEVICE=C:\\DRIVERS\\SAMPLE.SYS\r\n", None, None, False, False),
]
BEHIND_CTRL_Z = b"FILES=20\r\n\x1aDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"
MENU_1 = b"1?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"
# What only one kernel does.
KERNEL_CASES = {"freedos": [
    # FreeDOS ends a line at Ctrl-Z, not the file (MS-DOS stops there): a
    # DEVICE line behind one is read, so a boot row cannot show that a line
    # behind the end mark is ignored, but it does show a second start.
    ("behind-ctrl-z", BEHIND_CTRL_Z, PROBE + " /B", None, True),
    # MENUDEFAULT=N,0 takes choice N at once: a 1? line starts under 1 only.
    ("menu-choice-named", b"MENUDEFAULT=1,0\r\n1?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    ("menu-choice-skips", b"MENUDEFAULT=2,0\r\n1?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     None, None, True, False),
    ("menu-choice-starts-unwanted",
     b"MENUDEFAULT=1,0\r\n1?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n", None, None, False, False),
], "edrdos": [
    # EDR-DOS stops reading at a Ctrl-Z, as MS-DOS does.
    ("behind-ctrl-z-not-read", BEHIND_CTRL_Z, PROBE + " /B", None, False),
    ("hidevice", b"HIDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n", PROBE + " /B", None, True),
    # "1?" is no prefix here: an invalid command, nothing started.
    ("menu-prefix-refused", MENU_1, None, None, True, False),
    ("menu-prefix-starts-unwanted", MENU_1, PROBE + " /B", None, False),
    # A question at boot, before or behind the keyword, is answered Y.
    ("asked-before-keyword", b"?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n", PROBE + " /B", None,
     True),
    ("asked-behind-keyword", b"FILES=20\r\nDEVICE?=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    # The kernel reads no line behind EXIT.
    ("behind-exit-not-read", b"EXIT\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, False),
]}
# FreeDOS 1.3's kernel reads its start-up file's lines as 2040 does.
KERNEL_CASES["freedos13"] = KERNEL_CASES["freedos"]

# A boot drive that holds two start-up files, booted as it is: the kernel
# itself must choose its own (FDCONFIG.SYS, DCONFIG.SYS), hidden as it is.
# name, {file: (bytes, attributes)}, must pass (the probe started once with
# /B); by kernel.
DEVICE_LINE = b"FILES=20\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"
PLAIN = b"FILES=20\r\n"
FREEDOS_AS_LEFT = [
    ("as-left-hidden-fdconfig-chosen",
     {"FDCONFIG.SYS": (DEVICE_LINE, "HA"), "CONFIG.SYS": (PLAIN, "A")}, True),
    ("as-left-config-beside-it-ignored",
     {"FDCONFIG.SYS": (PLAIN, "HA"), "CONFIG.SYS": (DEVICE_LINE, "A")}, False),
]
CHAIN = b"FILES=20\r\nCHAIN=A:\\CHAIN2.SYS\r\n"
AS_LEFT_CASES = {"freedos": FREEDOS_AS_LEFT, "freedos13": FREEDOS_AS_LEFT + [
    # Kernel 2043 reads a CHAIN's file and comes back: a driver's line in
    # each starts the driver twice, one behind a CHAIN to a file without it
    # once.
    ("as-left-chained-file-starts-it-too",
     {"FDCONFIG.SYS": (CHAIN + DEVICE_LINE, "HA"), "CHAIN2.SYS": (DEVICE_LINE, "A")}, False),
    ("as-left-back-from-chained-file",
     {"FDCONFIG.SYS": (CHAIN + DEVICE_LINE, "HA"), "CHAIN2.SYS": (PLAIN, "A")}, True),
], "edrdos": [
    ("as-left-hidden-dconfig-chosen",
     {"DCONFIG.SYS": (DEVICE_LINE, "HA"), "CONFIG.SYS": (PLAIN, "A")}, True),
    ("as-left-config-beside-it-ignored",
     {"DCONFIG.SYS": (PLAIN, "HA"), "CONFIG.SYS": (DEVICE_LINE, "A")}, False),
    # Even empty, DCONFIG.SYS is the one read.
    ("as-left-config-beside-empty-dconfig-ignored",
     {"DCONFIG.SYS": (b"", "A"), "CONFIG.SYS": (DEVICE_LINE, "A")}, False),
    # FDCONFIG.SYS means nothing to this kernel.
    ("as-left-fdconfig-ignored",
     {"FDCONFIG.SYS": (DEVICE_LINE, "A"), "CONFIG.SYS": (PLAIN, "A")}, False),
]}


def cases(runner):
    """The boot check's cases on the kernel of a runner (freedos, freedos13,
    edrdos)."""
    return CASES + KERNEL_CASES[runner]


def make_drives(work, kernel=qemu.FREEDOS):
    """The boot floppy A: and a hard disk C: with the probe as
    C:\\DRIVERS\\QZDEVICE.SYS and the sample as C:\\DRIVERS\\SAMPLE.SYS."""
    a = qemu.make_boot_floppy(os.path.join(work, "A.img"), kernel=kernel)
    c = os.path.join(work, "C.img")
    volume = images.make_hdd(c)
    built = fixtures.build(os.path.join(work, "built"))
    images.make_dirs(volume, "::/DRIVERS")
    for name, fixture in (("QZDEVICE.SYS", "probe-driver.bin"),
                          ("SAMPLE.SYS", "release-sample-driver.bin")):
        with open(os.path.join(built, fixture), "rb") as f:
            images.write_file(volume, "::/DRIVERS/" + name, f.read())
    return [a], [c]


def run_case(work, floppies, hdds, case, real_clock=False, kernel=qemu.FREEDOS):
    """(whether the check came out as the case says, what was seen)."""
    name, config, tail, line, must_pass, *started = case
    ok, text, _, changes = qemu.boot_check(os.path.join(work, name), floppies, hdds, config,
                                           expected_tail=tail, screen_line=line,
                                           started=started[0] if started else True,
                                           real_clock=real_clock, kernel=kernel,
                                           drives_judged=True)
    return verdict(name, ok, must_pass, text, changes)


def run_as_left_case(work, hdds, case, kernel=qemu.FREEDOS):
    """As run_case, for a case of AS_LEFT_CASES: its own A: with its files."""
    name, files, must_pass = case
    folder = os.path.join(work, name)
    os.makedirs(folder)
    a = qemu.make_boot_floppy(os.path.join(folder, "A.img"), config=None, kernel=kernel)
    for file, (data, attr) in files.items():
        qemu.put_file(a, file, data, attr)
    ok, text, _, changes = qemu.boot_check(os.path.join(folder, "boot"), [a], hdds, b"",
                                           expected_tail=PROBE + " /B", as_left=True,
                                           kernel=kernel, drives_judged=True)
    return verdict(name, ok, must_pass, text, changes)


def verdict(name, ok, must_pass, text, changes):
    """A case is good when the check comes out as it says and the boot left
    the drives as they were (whether the check must pass or fail)."""
    good = ok == must_pass and not changes
    return good, "%s %s: check %s (%s)%s" % ("ok  " if good else "FAIL", name,
                                             "passed" if ok else "failed", text,
                                             "".join("\n  " + c for c in changes))


def repeat(work, floppies, hdds, count, workers, real_clock, kernel):
    def boot(n):
        started = time.monotonic()
        good, text = run_case(os.path.join(work, "r%d" % n), floppies, hdds, CASES[0],
                              real_clock, kernel)
        return good, time.monotonic() - started, text
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(boot, range(count)))
    seconds = sorted(r[1] for r in results)
    failures = [r[2] for r in results if not r[0]]
    for text in failures:
        print(text)
    print("%d boots, %d at once: %d failed; seconds per boot %.2f / %.2f / %.2f "
          "(min / median / max)" % (count, workers, len(failures), seconds[0],
                                    seconds[len(seconds) // 2], seconds[-1]))
    return 1 if failures else 0


def main(argv):
    if "--repeat" not in argv:
        print(__doc__.strip().splitlines()[-5].strip(), file=sys.stderr)
        return 2
    workers = int(argv[argv.index("-j") + 1]) if "-j" in argv else 2
    count = int(argv[argv.index("--repeat") + 1])
    kernel = qemu.EDRDOS if "--edrdos" in argv else \
        qemu.FREEDOS13 if "--freedos13" in argv else qemu.FREEDOS
    usable, why = qemu.available(kernel)
    if not usable:
        print("cannot boot: " + why, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="qz-bootcheck-")
    try:
        floppies, hdds = make_drives(work, kernel)
        return repeat(work, floppies, hdds, count, workers, "--real-clock" in argv, kernel)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
