#!/usr/bin/env python3
"""Time of a whole install against COPY /B on the FreeDOS kernel in qemu.

    tests/bench/freedos_bench.py [--rounds N] [--work DIR] [EXE]

One qemu session (tests/dos/qemu.py, the guest clock counting
instructions) runs N rounds (default 15). A round times four commands, each
between two runs of the probe QZTSC.COM (tests/bench/tsc-probe.s), which
writes the time-stamp counter and the BIOS tick count to COM1:

    D:\\BIG\\QZSETUP.EXE C:\\DRIVERS /B      the install with a 1 MB driver
    COPY /B D:\\BIG\\QZDEVICE.SYS C:\\DRIVERS\\QZDEVICE.SYS
    D:\\SMALL\\QZSETUP.EXE C:\\DRIVERS /B    the same with a 60 KB driver
    COPY /B D:\\SMALL\\QZDEVICE.SYS C:\\DRIVERS\\QZDEVICE.SYS

in an order that changes from round to round (the sizes swap every round,
install and copy every second round). Each command's output goes to NUL;
before each one (untimed) the target is deleted, so both create it, and
CONFIG.SYS is put back and CONFIG.QZ5 deleted, so every install does the
same work: back up a CONFIG.SYS of 10 bytes and append the DEVICE line.

Times are counts of the time-stamp counter, in millions (about guest
milliseconds: the session line gives the counter's rate against the BIOS
tick). Ratios are install / copy of the same size in the same round. Prints
the table and one `figure-line freedos_timing SIZE ...` per size for
scripts/bench. Exit status 1 when the session fails or a check fails.
"""

import getopt
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from dos import fixtures, images  # noqa: E402
from dos import qemu as freedos  # noqa: E402

PROBE = "QZTSC.COM"
SIZES = (("1 MB", "BIG", 1024 * 1024), ("60 KB", "SMALL", 60 * 1024))
CONFIG = b"FILES=20\r\n"
DEVICE_LINE = b"DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"
SUCCESS = b"Device driver has been successfully installed."
# BIOS ticks per second (1193182 / 65536).
TICKS_PER_SECOND = 18.2065


def driver_bytes(size):
    return bytes(range(256)) * (size // 256)


def make_drives(work, exe):
    boot = freedos.make_boot_floppy(os.path.join(work, "A.img"), config=None)
    io = images.make_floppy(os.path.join(work, "B.img"))
    probe = fixtures.assemble(os.path.join(HERE, "tsc-probe.s"),
                              os.path.join(work, PROBE), 0x100)
    with open(probe, "rb") as f:
        freedos.put_file(io, PROBE, f.read())
    dest = images.make_hdd(os.path.join(work, "C.img"))
    images.tool("mmd", "-i", dest, "::/DRIVERS")
    freedos.put_file(dest, "DRIVERS/MOUSE.SYS", b"mouse driver\r\n")
    freedos.put_file(dest, "CONFIG.SYS", CONFIG)
    freedos.put_file(dest, "CONFIG.ORG", CONFIG)
    source = images.make_hdd(os.path.join(work, "D.img"))
    with open(exe, "rb") as f:
        installer = f.read()
    for _, folder, size in SIZES:
        images.tool("mmd", "-i", source, "::/" + folder)
        freedos.put_file(source, folder + "/QZSETUP.EXE", installer)
        freedos.put_file(source, folder + "/QZDEVICE.SYS", driver_bytes(size))
    return [boot, io], [os.path.join(work, "C.img"), os.path.join(work, "D.img")], dest


def commands(folder):
    return {
        "install": "D:\\%s\\QZSETUP.EXE C:\\DRIVERS /B > NUL" % folder,
        "copy": "COPY /B D:\\%s\\QZDEVICE.SYS C:\\DRIVERS\\QZDEVICE.SYS > NUL" % folder,
    }


def plan(rounds):
    """The timed commands in session order: (round, size label, kind, line)."""
    timed = []
    for r in range(rounds):
        sizes = SIZES if r % 2 == 0 else SIZES[::-1]
        kinds = ("install", "copy") if r % 4 < 2 else ("copy", "install")
        for label, folder, _ in sizes:
            for kind in kinds:
                timed.append((r, label, kind, commands(folder)[kind]))
    return timed


def batch(timed):
    lines = []
    # One install of each size, untimed and with its output kept, shows that
    # the timed ones (output to NUL) are whole installs.
    for index, (_, folder, _) in enumerate(SIZES):
        lines += ["COPY /B C:\\CONFIG.ORG C:\\CONFIG.SYS > NUL",
                  "D:\\%s\\QZSETUP.EXE C:\\DRIVERS /B > B:\\CHECK%d.TXT" % (folder, index)]
    for _, _, _, line in timed:
        lines += ["IF EXIST C:\\DRIVERS\\QZDEVICE.SYS DEL C:\\DRIVERS\\QZDEVICE.SYS",
                  "IF EXIST C:\\CONFIG.QZ5 DEL C:\\CONFIG.QZ5",
                  "COPY /B C:\\CONFIG.ORG C:\\CONFIG.SYS > NUL",
                  "B:\\" + PROBE, line, "B:\\" + PROBE]
    return lines


def marks(serial):
    """(counter, ticks) of every probe line on COM1."""
    found = []
    for line in serial.decode("latin-1").splitlines():
        line = line.strip()
        if len(line) == 26 and line[0] == "T" and line[17] == " ":
            found.append((int(line[1:17], 16), int(line[18:], 16)))
    return found


def checks(floppies, dest, timed):
    problems = []
    for index, (label, _, _) in enumerate(SIZES):
        text = freedos.get_file(floppies[1], "CHECK%d.TXT" % index) or b""
        if SUCCESS not in text:
            problems.append("the untimed %s install did not succeed: %r" % (label, text))
    last = [size for label, _, size in SIZES if label == timed[-1][1]][0]
    copied = freedos.get_file(dest, "DRIVERS/QZDEVICE.SYS")
    if copied != driver_bytes(last):
        problems.append("C:\\DRIVERS\\QZDEVICE.SYS is not the last driver copied")
    config = freedos.get_file(dest, "CONFIG.SYS")
    if timed[-1][2] == "install" and config != CONFIG + DEVICE_LINE:
        problems.append("CONFIG.SYS after the last install: %r" % config)
    return problems


def spread(values, form):
    return (form + " to " + form) % (min(values), max(values))


def main(argv):
    opts, args = getopt.getopt(argv, "", ["rounds=", "work="])
    options = dict(opts)
    rounds = int(options.get("--rounds", "15"))
    work = os.path.abspath(options.get("--work", os.path.join(ROOT, "build", "bench",
                                                              "freedos")))
    exe = args[0] if args else os.path.join(ROOT, "build", "dos", "QZSETUP.EXE")
    ok, why = freedos.available()
    if not ok:
        print("freedos bench: skipped: " + why)
        return 0
    os.makedirs(work, exist_ok=True)
    floppies, hdds, dest = make_drives(work, exe)
    timed = plan(rounds)
    result = freedos.run(os.path.join(work, "run"), floppies, hdds, batch(timed),
                         timeout=60 + 30 * rounds, screen=False)
    found = marks(result.serial)
    if not result.finished or len(found) != 2 * len(timed):
        print("freedos bench: the session did not finish (%d of %d marks; %s)"
              % (len(found), 2 * len(timed), result.log))
        return 1
    problems = checks(floppies, dest, timed)
    for p in problems:
        print("freedos bench: " + p)

    # Under -icount qemu's counter follows the instruction-driven guest
    # clock; its rate against the BIOS tick over the session is the check.
    counts = found[-1][0] - found[0][0]
    ticks = found[-1][1] - found[0][1]
    rate = counts / (ticks / TICKS_PER_SECOND) / 1e6 if ticks else 0
    print("session: %d rounds, %.1f s of host time; the counter ran %.0f million a guest "
          "second (%d counts over %d BIOS ticks)" % (rounds, result.seconds, rate, counts,
                                                     ticks))
    taken = {}
    for k, (r, label, kind, _) in enumerate(timed):
        taken[(r, label, kind)] = (found[2 * k + 1][0] - found[2 * k][0]) / 1e6

    print()
    print("| driver | install: million counts, median (rounds) | COPY /B: million counts, "
          "median (rounds) | install / copy: median of %d rounds (spread) |" % rounds)
    print("|---|---|---|---|")
    for label, _, _ in SIZES:
        install = [taken[(r, label, "install")] for r in range(rounds)]
        copy = [taken[(r, label, "copy")] for r in range(rounds)]
        ratios = [i / c for i, c in zip(install, copy)]
        print("| %s | %.1f (%s) | %.1f (%s) | %.3f (%s) |"
              % (label, statistics.median(install), spread(install, "%.1f"),
                 statistics.median(copy), spread(copy, "%.1f"), statistics.median(ratios),
                 spread(ratios, "%.3f")))
        print("figure-line freedos_timing %s %.1f %.1f %.3f %.3f %.3f %d %.0f"
              % (label.replace(" ", "_"), statistics.median(install),
                 statistics.median(copy), statistics.median(ratios), min(ratios),
                 max(ratios), rounds, rate))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
