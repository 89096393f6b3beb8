"""The run that scripts/demo shows: a 1.44 MB floppy image (A:) with the
installer and the release's sample QZDEVICE.SYS (built from
packaging/sample-driver.s), a hard-disk image (C:) with a CONFIG.SYS and a
C:\\DRIVERS directory, one command line typed at the A:\\ prompt in DOSBox
(headless), then its console transcript and what changed. Then the next
boot, when QZ_FREEDOS_IMAGE names a FreeDOS boot floppy: the FreeDOS kernel
in qemu boots with the CONFIG.SYS the install left as its configuration
file and the demo's drives attached (qemu.boot_check, on copies), and
the screen it leaves is shown, where the kernel starts the driver. Without
the image, one line says how to see that part.

    python3 -m dos.demo WORK EXE KEYS_FILE KEYS_TEXT COMMAND_LINE   (from tests/)

KEYS_FILE holds the keys (standard input); KEYS_TEXT is how the user typed
them (shown), empty for none. Exit status 1 when DOSBox or the boot did not
finish.
"""

import hashlib
import os
import shutil
import sys

from . import dosbox, fixtures, images, qemu
from .batch import command_text, parse_status

# No DEVICE line of its own: the boot would start whatever such a line
# names, and the demo has no other driver to give it. The SHELL line's
# COMMAND.COM is put on the boot's copy of C: by the boot check.
OLD_CONFIG = b"FILES=30\r\nBUFFERS=20\r\nLASTDRIVE=Z\r\nSHELL=C:\\COMMAND.COM /P\r\n"
FREEDOS_IMAGE_HINT = "../shared/dos/FDBOOT.IMG"


def listing(disk):
    """path -> (size, md5) of every entry on C:, a directory as ("<dir>", "-")."""
    entries = {}
    for path, (_, data) in disk.snapshot().items():
        if data is None:
            entries[path.rstrip("\\")] = ("<dir>", "-")
        else:
            entries[path] = (str(len(data)), hashlib.md5(data).hexdigest())
    return entries


def show_dos_text(data):
    sys.stdout.write(data.replace(b"\r", b"").decode("ascii", "replace"))


def section(title):
    print(f"\n=== {title}")


def main(argv):
    if len(argv) != 6:
        print(__doc__.strip().splitlines()[5].strip(), file=sys.stderr)
        return 2
    work, exe, keys_file, keys_text, command_line = argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    io_dir = os.path.join(work, "io")
    os.makedirs(io_dir)
    floppy = images.Drive("A", {"kind": "floppy", "size": 1440}, work)
    with open(exe, "rb") as f:
        floppy.write_file("A:\\QZSETUP.EXE", f.read())
    # The sample the release ships, made as scripts/dist makes it.
    with open(fixtures.build_sample_driver(os.path.join(work, "QZDEVICE.SYS")), "rb") as f:
        sample = f.read()
    floppy.write_file("A:\\QZDEVICE.SYS", sample)
    disk = images.Drive("C", {"kind": "hdd"}, work)
    disk.write_file("C:\\CONFIG.SYS", OLD_CONFIG)
    disk.make_dir("C:\\DRIVERS", 0)
    disk.write_file("C:\\DRIVERS\\MOUSE.SYS", b"sample mouse driver\r\n")
    before = listing(disk)
    shutil.copyfile(keys_file, os.path.join(io_dir, "KEYS.TXT"))
    io = dosbox.IO_DRIVE
    finished = dosbox.run(io_dir, [
        dosbox.mount_line(floppy),
        dosbox.mount_line(disk),
        "set COMSPEC=C:\\COMMAND.COM",
        "a:",
        "cd \\",
        f"{command_text(command_line)} < {io}:\\KEYS.TXT > {io}:\\OUT.TXT",
        f"call {io}:\\EL.BAT {io}:\\STATUS.TXT",
        "z:",
        dosbox.unmount_line(floppy),
        dosbox.unmount_line(disk),
    ])
    log = os.path.join(io_dir, "dosbox.log")
    if not finished:
        print(f"demo: DOSBox failed or timed out (see {log})", file=sys.stderr)
        return 1
    try:
        with open(os.path.join(io_dir, "STATUS.TXT"), "rb") as f:
            status = parse_status(f.read())
        with open(os.path.join(io_dir, "OUT.TXT"), "rb") as f:
            out = f.read()
    except OSError:
        status = None
    if status is None:
        print(f"demo: the installer did not finish (see {log})", file=sys.stderr)
        return 1

    section(f"A:\\> {command_line}")
    if keys_text:
        print(f"(keys: {keys_text}; DOSBox does not echo keys read from a file)")
    show_dos_text(out)
    print()
    print(f"(exit status {status})")

    section("What changed on C:")
    after = listing(disk)
    changes = 0
    for path in sorted(after):
        if path not in before:
            print(f"  new      {path:<28} {after[path][0]} bytes")
            changes += 1
        elif before[path][1] != after[path][1]:
            print(f"  changed  {path:<28} {before[path][0]} -> {after[path][0]} bytes")
            changes += 1
    for path in sorted(set(before) - set(after)):
        print(f"  removed  {path}")
        changes += 1
    if not changes:
        print("  nothing")
    print(f"  (anything not listed here is as it was; C: held {len(before)} entries before)")

    section("CONFIG.SYS before")
    show_dos_text(OLD_CONFIG)
    section("CONFIG.SYS after")
    config = disk.read_file("C:\\CONFIG.SYS")
    show_dos_text(config) if config is not None else print("(none)")
    section("CONFIG.QZ5 (the backup)")
    backup = disk.read_file("C:\\CONFIG.QZ5")
    if backup is None:
        print("(none)")
    else:
        show_dos_text(backup)
        if backup == OLD_CONFIG:
            print("(byte for byte the CONFIG.SYS from before)")
    section("The driver on C:")
    drivers = [p for p in sorted(after) if p.endswith("\\QZDEVICE.SYS")]
    for path in drivers:
        same = after[path][1] == hashlib.md5(sample).hexdigest()
        print(f"{path}: {after[path][0]} bytes, " +
              ("byte for byte A:\\QZDEVICE.SYS" if same else "NOT the same as A:\\QZDEVICE.SYS"))
    if not drivers:
        print("(none)")
    print()
    print(f"Images: {floppy.image}, {disk.image} (mtools: -i {disk.target})")
    return show_boot(os.path.join(work, "boot"), floppy, disk, config)


def show_boot(work, floppy, disk, config):
    """The next boot on FreeDOS, on copies of the demo's drives, with the
    CONFIG.SYS the install left; 1 when it could not be made."""
    section("The next boot (FreeDOS)")
    ready, why = qemu.available()
    if not ready:
        print(f"(not shown: {why}; to see the kernel start the driver, run"
              f" QZ_FREEDOS_IMAGE={FREEDOS_IMAGE_HINT} scripts/demo)")
        return 0
    if config is None or config == OLD_CONFIG:
        print("(not shown: the install left no changed CONFIG.SYS to boot)")
        return 0
    print(f"The FreeDOS kernel ({qemu.image_path()}, only read) boots in qemu from a copy"
          " of A: made bootable, with the CONFIG.SYS the install left as its configuration"
          " file and a copy of C: as the install left it:")
    ok, seen, screen, _ = qemu.boot_check(work, [floppy.image], [disk.image], config,
                                       screen_line=qemu.SAMPLE_SCREEN_LINE)
    if not screen:
        print(f"demo: the boot did not finish: {seen} (see {work})", file=sys.stderr)
        return 1
    lines = qemu.screen_lines(screen)
    while lines and not lines[-1]:
        lines.pop()
    print("+" + "-" * 80 + "+")
    for line in lines:
        print(f"|{line:<80}|")
    print("+" + "-" * 80 + "+")
    if ok:
        print(f"The kernel started the driver from CONFIG.SYS's DEVICE line: its line"
              f" \"{qemu.SAMPLE_SCREEN_LINE}\" stands above, once.")
    else:
        print(f"The sample's line is not on the screen once: {seen}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
