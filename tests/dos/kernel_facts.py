"""The measurements the FreeDOS rules of the kernel table rest on, made
again on a kernel in qemu and printed:

    python3 -m dos.kernel_facts [--freedos13|--edrdos]     (from tests/)

- what 30h answers with AL = 00h, 01h, FFh and 02h under VERSION=2.00,
  3.30, 5.00 and 6.22 (QZVER.COM, qzver.s: AL asked, then AH, AL, BH, BL);
- how often the kernel starts the probe driver for start-up files with
  CHAIN= lines (each DEVICE line hands the probe its own switch, so the
  order of the starts shows the order of the reading);
- what the shell's COPY does over a hidden and over a hidden, system,
  read-only start-up file (the bytes and bits it leaves, what it said);
- with build/dos/QZSTACK.EXE (cmake --build build/dos --target qzstack),
  the stack that an install through three chained files takes.

FreeDOS 2040 (QZ_FREEDOS_IMAGE) by default, FreeDOS 1.3 (QZ_FREEDOS13_IMAGE)
with --freedos13, Enhanced DR-DOS (QZ_EDRDOS_IMAGE: its DCONFIG.SYS, and
only the versions and the COPY) with --edrdos. Work files go to a temporary
folder.
"""

import os
import shutil
import sys
import tempfile

from . import boot_checks, fixtures, images, qemu

HERE = os.path.dirname(os.path.abspath(__file__))
VERSIONS = ((2, 0), (3, 30), (5, 0), (6, 22))
PROBE = b"DEVICE=C:\\DRIVERS\\QZDEVICE.SYS "
# name: (the start-up file, {other file on A:: bytes})
CHAINS = {
    "chain to a file, then a DEVICE line": (
        PROBE + b"/A\r\nCHAIN=A:\\C2.SYS\r\n" + PROBE + b"/C\r\n", {"C2.SYS": PROBE + b"/B\r\n"}),
    "chain back to the start-up file": (
        PROBE + b"/A\r\nCHAIN=A:\\C2.SYS\r\n" + PROBE + b"/C\r\n",
        {"C2.SYS": PROBE + b"/B\r\nCHAIN=FDCONFIG.SYS\r\n"}),
    "a start-up file chaining to itself": (PROBE + b"/A\r\nCHAIN=FDCONFIG.SYS\r\n", {}),
    "five files each chaining to the next": (
        PROBE + b"/A\r\nCHAIN=C2.SYS\r\n",
        {"C2.SYS": PROBE + b"/B\r\nCHAIN=C3.SYS\r\n", "C3.SYS": PROBE + b"/C\r\nCHAIN=C4.SYS\r\n",
         "C4.SYS": PROBE + b"/D\r\nCHAIN=C5.SYS\r\n", "C5.SYS": PROBE + b"/E\r\n"}),
    "chained last line without a line end": (
        PROBE + b"/A\r\nCHAIN=C2.SYS\r\n", {"C2.SYS": b"FILES=20\r\n" + PROBE + b"/B"}),
    "chained line behind a Ctrl-Z": (
        PROBE + b"/A\r\nCHAIN=C2.SYS\r\n", {"C2.SYS": b"FILES=20\x1a" + PROBE + b"/B\r\n"}),
    "chained file hidden, system, read-only": (
        PROBE + b"/A\r\nCHAIN C2.SYS\r\n", {"C2.SYS": PROBE + b"/B\r\n"}),
    "CHAIN= with a word behind the name": (
        PROBE + b"/A\r\nCHAIN=C2.SYS /X\r\n", {"C2.SYS": PROBE + b"/B\r\n"}),
}


def version_lines(work, kernel):
    os.makedirs(work)
    com = fixtures.assembled(os.path.join(HERE, "qzver.s"), os.path.join(work, "QZVER.COM"),
                             0x100)
    for version in VERSIONS:
        folder = os.path.join(work, "ver%d%02d" % version)
        os.makedirs(folder)
        a = qemu.make_boot_floppy(os.path.join(folder, "A.img"), config=None, kernel=kernel)
        b = os.path.join(folder, "B.img")
        images.make_floppy(b)
        qemu.put_file(b, "QZVER.COM", com)
        qemu.run(os.path.join(folder, "run"), [a, b], [], ["B:\\QZVER.COM > B:\\VER.TXT"],
                 version=version, kernel=kernel)
        said = (qemu.get_file(b, "VER.TXT") or b"").decode("ascii", "replace")
        print("VERSION=%d.%02d: " % version + " | ".join(said.split("\r\n")[:-1]))


def chain_lines(work, kernel):
    os.makedirs(work)
    _, hdds = boot_checks.make_drives(work, kernel)
    for n, (name, (config, files)) in enumerate(CHAINS.items()):
        folder = os.path.join(work, "chain%d" % n)
        os.makedirs(folder)
        a = qemu.make_boot_floppy(os.path.join(folder, "A.img"), config=None, kernel=kernel)
        attr = "RHSA" if "hidden" in name else "A"
        for file, data in files.items():
            qemu.put_file(a, file, data, attr)
        _, text, _, _ = qemu.boot_check(os.path.join(folder, "boot"), [a], hdds, config,
                                        kernel=kernel)
        print(f"{name}: {text}")


def copy_lines(work, kernel):
    """COPY C:\\X.QZ5 C:\\X.SYS typed over a hidden X.SYS, then over a
    hidden, system, read-only one."""
    name = kernel.config_name[:-4]
    for attr in ("HA", "RHSA"):
        folder = os.path.join(work, "copy" + attr)
        os.makedirs(folder)
        a = qemu.make_boot_floppy(os.path.join(folder, "A.img"), config=None, kernel=kernel)
        b = os.path.join(folder, "B.img")
        images.make_floppy(b)
        c = os.path.join(folder, "C.img")
        volume = images.make_hdd(c)
        bits = sum(images.ATTR_BITS[x] for x in attr)
        images.write_file(volume, f"::/{name}.SYS", b"OLD\r\n", bits)
        images.write_file(volume, f"::/{name}.QZ5", b"NEW\r\n")
        qemu.run(os.path.join(folder, "run"), [a, b], [c],
                 [f"COPY C:\\{name}.QZ5 C:\\{name}.SYS > B:\\COPY.TXT"], kernel=kernel)
        left = images.read_file(volume, f"::/{name}.SYS")
        said = (qemu.get_file(b, "COPY.TXT") or b"").decode("ascii", "replace")
        print(f"COPY over a {attr} {name}.SYS: it holds {left!r}, bits "
              f"{images.read_attr(volume, f'::/{name}.SYS'):02X}h; said "
              + " | ".join(line for line in said.split("\r\n") if line))


def stack_line(work, kernel):
    exe = os.path.join(fixtures.REPO, "build", "dos", "QZSTACK.EXE")
    if not os.path.isfile(exe):
        print("stack: no build/dos/QZSTACK.EXE")
        return
    a = qemu.make_boot_floppy(os.path.join(work, "A.img"), config=None, kernel=kernel)
    with open(exe, "rb") as f:
        qemu.put_file(a, "QZSTACK.EXE", f.read())
    qemu.put_file(a, "QZDEVICE.SYS", b"D" * 5000)
    b = os.path.join(work, "B.img")
    images.make_floppy(b)
    c = os.path.join(work, "C.img")
    volume = images.make_hdd(c)
    images.make_dirs(volume, "::/DEST")
    images.write_file(volume, "::/DEST/OLD.TXT", b"x\r\n")
    images.write_file(volume, "::/FDCONFIG.SYS", b"FILES=20\r\nCHAIN=C:\\C1.SYS\r\n")
    for level in range(1, 4):
        images.write_file(volume, "::/C%d.SYS" % level, b"CHAIN=C:\\C%d.SYS\r\n" % (level + 1))
    images.write_file(volume, "::/C4.SYS", b"FILES=1\r\n")
    qemu.run(os.path.join(work, "stack"), [a, b], [c],
             ["A:\\QZSTACK.EXE C:\\DEST /B > B:\\OUT.TXT"], kernel=kernel)
    said = (qemu.get_file(b, "OUT.TXT") or b"").decode("ascii", "replace")
    print("install through three chained files: " + " | ".join(
        line for line in said.split("\r\n") if line))


def main(argv):
    kernel = qemu.FREEDOS13 if "--freedos13" in argv else \
        qemu.EDRDOS if "--edrdos" in argv else qemu.FREEDOS
    usable, why = qemu.available(kernel)
    if not usable:
        print("cannot boot: " + why, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="qz-facts-")
    try:
        print(f"{kernel.name} ({qemu.image_path(kernel)})")
        version_lines(os.path.join(work, "v"), kernel)
        os.makedirs(os.path.join(work, "k"))
        copy_lines(os.path.join(work, "k"), kernel)
        if kernel is not qemu.EDRDOS:
            chain_lines(os.path.join(work, "c"), kernel)
            os.makedirs(os.path.join(work, "s"))
            stack_line(os.path.join(work, "s"), kernel)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
