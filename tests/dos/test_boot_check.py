#!/usr/bin/env python3
"""Checks the boot check itself on FreeDOS: each case boots a CONFIG.SYS with
the probe driver (or the release's sample) at C:\\DRIVERS and says whether
the check must pass. A check that passes a misspelled driver name, a line
the kernel never reads or a driver started twice would pass broken installs.

    tests/dos/test_boot_check.py [-j N]     closing line: N passed, N failed, N skipped
    tests/dos/test_boot_check.py --repeat N -j J [--real-clock]
        boots the first case N times, J at once, and prints how many failed and
        the seconds per boot (minimum, median, maximum): a load test;
        --real-clock runs the guest on the host's clock instead of the counted one
"""

import concurrent.futures
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import disks  # noqa: E402
import freedos  # noqa: E402

PROBE = "C:\\DRIVERS\\QZDEVICE.SYS"
SAMPLE_LINE = freedos.SAMPLE_SCREEN_LINE

# name, CONFIG.SYS, expected tail, screen line, must pass[, started: False
# when the driver must not start at all]
CASES = [
    ("registered", b"FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    ("name-misspelled", b"FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVISE.SYS /B\r\n",
     PROBE + " /B", None, False),
    ("switch-missing", b"DEVICE = C:\\DRIVERS\\QZDEVICE.SYS\r\n", PROBE + " /B", None, False),
    ("switch-unexpected", b"DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n", PROBE, None, False),
    ("started-twice", b"DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, False),
    # FreeDOS ends a line at Ctrl-Z, not the file (MS-DOS stops there): a
    # DEVICE line behind one is read, so a boot row cannot show that a line
    # behind the end mark is ignored, but it does show a second start.
    ("behind-ctrl-z", b"FILES=20\r\n\x1aDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    # A shell the drives lack is supplied, so such a boot still ends.
    ("own-shell", b"SHELL=C:\\COMMAND.COM C:\\ /P\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    ("sample-declines", b"DEVICE=C:\\DRIVERS\\SAMPLE.SYS\r\n", None, SAMPLE_LINE, True),
    ("sample-absent", b"FILES=20\r\n", None, SAMPLE_LINE, False),
    # MENUDEFAULT=N,0 takes choice N at once: a 1? line starts under 1 only.
    ("menu-choice-named", b"MENUDEFAULT=1,0\r\n1?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     PROBE + " /B", None, True),
    ("menu-choice-skips", b"MENUDEFAULT=2,0\r\n1?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     None, None, True, False),
    ("menu-choice-starts-unwanted",
     b"MENUDEFAULT=1,0\r\n1?DEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n", None, None, False, False),
    ("sample-starts-unwanted", b"DEVICE=C:\\DRIVERS\\SAMPLE.SYS\r\n", None, None, False, False),
]


def make_drives(work):
    a = freedos.make_boot_floppy(os.path.join(work, "A.img"))
    c = os.path.join(work, "C.img")
    volume = disks.make_hdd(c)
    probe = freedos.build_probe_driver(os.path.join(work, "probe.sys"))
    sample = freedos.build_sample_driver(os.path.join(work, "sample.sys"))
    disks.tool("mmd", "-i", volume, "::DRIVERS")
    disks.tool("mcopy", "-i", volume, probe, "::DRIVERS/QZDEVICE.SYS")
    disks.tool("mcopy", "-i", volume, sample, "::DRIVERS/SAMPLE.SYS")
    return [a], [c]


def run_case(work, floppies, hdds, case):
    name, config, tail, line, must_pass, *started = case
    ok, text = freedos.boot_check(os.path.join(work, name), floppies, hdds, config,
                                  expected_tail=tail, screen_line=line,
                                  started=started[0] if started else True)
    good = ok == must_pass
    return good, "%s %s: check %s (%s)" % ("ok  " if good else "FAIL", name,
                                           "passed" if ok else "failed", text)


# A boot drive that holds both start-up files, booted as it is: the kernel
# itself must choose FDCONFIG.SYS, hidden as it is. name, FDCONFIG.SYS,
# CONFIG.SYS, must pass (the probe started once with /B).
AS_LEFT_CASES = [
    ("as-left-hidden-fdconfig-chosen", b"FILES=20\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
     b"FILES=20\r\n", True),
    ("as-left-config-beside-it-ignored", b"FILES=20\r\n",
     b"FILES=20\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B\r\n", False),
]


def run_as_left_case(work, hdds, case):
    name, fdconfig, config, must_pass = case
    folder = os.path.join(work, name)
    os.makedirs(folder)
    a = freedos.make_boot_floppy(os.path.join(folder, "A.img"), config=None)
    freedos.put_file(a, "FDCONFIG.SYS", fdconfig, "HA")
    freedos.put_file(a, "CONFIG.SYS", config)
    ok, text = freedos.boot_check(os.path.join(folder, "boot"), [a], hdds, fdconfig,
                                  expected_tail=PROBE + " /B", as_left=True)
    good = ok == must_pass
    return good, "%s %s: check %s (%s)" % ("ok  " if good else "FAIL", name,
                                           "passed" if ok else "failed", text)


def repeat(work, floppies, hdds, count, workers):
    def boot(n):
        started = time.monotonic()
        good, text = run_case(os.path.join(work, "r%d" % n), floppies, hdds, CASES[0])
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
    workers = int(argv[argv.index("-j") + 1]) if "-j" in argv else 2
    count = int(argv[argv.index("--repeat") + 1]) if "--repeat" in argv else 0
    if "--real-clock" in argv:
        freedos.GUEST_CLOCK = []
    usable, why = freedos.available()
    if not usable:
        print("boot check test skipped: " + why)
        print("0 passed, 0 failed, %d skipped" % (len(CASES) + len(AS_LEFT_CASES)))
        return 0
    work = tempfile.mkdtemp(prefix="qz-bootcheck-")
    try:
        floppies, hdds = make_drives(work)
        if count:
            return repeat(work, floppies, hdds, count, workers)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(lambda c: run_case(work, floppies, hdds, c), CASES))
            results += list(pool.map(lambda c: run_as_left_case(work, hdds, c), AS_LEFT_CASES))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for _, text in results:
        print(text)
    passed = sum(1 for good, _ in results if good)
    print("%d passed, %d failed, 0 skipped" % (passed, len(results) - passed))
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
