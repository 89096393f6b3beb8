"""In which order a kernel puts a new file's sectors on the disk: QZCLOSE.COM
(closeorder.s) writes 20,000 bytes to a new C:\\QZCLOSE.BIN and closes it,
then 0Dh, and a second time with 0Dh also before the close; qemu's write
log of C: (power_cut.py's) gives the order, each run of sectors of one
region (directory, data, FAT1, FAT2) shown as REGIONxCOUNT.

    python3 -m dos.close_order          (from tests/), on each kernel of
                                        power_cut.kernels() that can run
"""

import os
import re
import shutil
import sys

from . import fixtures, images, power_cut, qemu

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(power_cut.WORK, "close-order")


def regions(target):
    """sector -> region of the hard disk's volume, from its boot sector."""
    info = images.tool("minfo", "-i", target, "::").decode()
    reserved = int(re.search(r"reserved \(boot\) sectors: (\d+)", info).group(1))
    fat = int(re.search(r"sectors per fat: (\d+)", info).group(1))
    roots = int(re.search(r"max available root directory slots: (\d+)", info).group(1))
    bounds = [(reserved, "boot"), (reserved + fat, "FAT1"), (reserved + 2 * fat, "FAT2"),
              (reserved + 2 * fat + roots * 32 // 512, "DIR")]

    def region(sector):
        volume_sector = sector - images.HDD_OFFSET // 512
        return next((name for end, name in bounds if volume_sector < end), "data")
    return region


def order(kernel, early, folder):
    """The regions written, in order, by one run."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    program = os.path.join(folder, "QZCLOSE.COM")
    fixtures.assemble(os.path.join(HERE, "closeorder.s"), program, 0x100,
                      ("EARLY=1",) if early else ())
    boot = qemu.make_boot_floppy(os.path.join(folder, "A.img"), kernel=kernel, config=None)
    io = images.make_floppy(os.path.join(folder, "B.img"))
    with open(program, "rb") as f:
        qemu.put_file(io, "QZCLOSE.COM", f.read())
    target = images.make_hdd(os.path.join(folder, "C.img"))
    log = os.path.join(folder, "write.log")
    open(log, "wb").close()
    disk = power_cut.LoggedImage(os.path.join(folder, "C.img"), log)
    machine = power_cut.start(os.path.join(folder, "run"), [boot, io], [disk],
                              ["B:\\QZCLOSE.COM"], (5, 0), kernel)
    machine.start(30)
    if not machine.wait().finished:
        return "the run did not end"
    region, runs = regions(target), []
    for sector, _ in power_cut.read_log(log):
        if runs and runs[-1][0] == region(sector):
            runs[-1][1] += 1
        else:
            runs.append([region(sector), 1])
    return " ".join(f"{name}x{count}" for name, count in runs)


def main():
    for name, _, kernel, _ in power_cut.kernels():
        able, why = qemu.available(kernel)
        if not able:
            print(f"{kernel.name}: skipped: {why}")
            continue
        for early in (False, True):
            how = "0Dh before and after the close" if early else "close, then 0Dh"
            print(f"{kernel.name}, {how}: "
                  f"{order(kernel, early, os.path.join(WORK, name + ('-early' if early else '')))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
