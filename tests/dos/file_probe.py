"""FILEPROBE.COM (fileprobe.s) in DOSBox 0.74 and DOSBox-X, on a floppy
image and on a mounted host directory: what 41h, 56h, 43h/01h and 0Dh
answer there (README.md, "DOSBox 0.74 and MS-DOS", keeps the facts).

    python3 -m dos.file_probe          (from tests/) prints each one's lines
"""

import os
import shutil
import sys

from . import dosbox, dosbox_x, fixtures, images, runners

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(runners.WORK, "file-probe")
PROBE = "QZFPROBE.COM"


def drives(folder):
    """The two drives the probe runs on: C: a floppy image, D: a host directory."""
    image = images.Drive("C", {"kind": "floppy"}, folder)
    host = images.Drive("D", {"kind": "host"}, folder)
    return image, host


def lines_for(mounts, io):
    lines = list(mounts)
    for letter in "CD":
        lines += [f"{letter}:", f"{io}:\\{PROBE} > {io}:\\{letter}.TXT"]
    return lines


def in_dosbox(folder):
    io_dir = os.path.join(folder, "io")
    os.makedirs(io_dir)
    fixtures.assemble(os.path.join(HERE, "fileprobe.s"), os.path.join(io_dir, PROBE), 0x100)
    image, host = drives(folder)
    if not dosbox.run(io_dir, lines_for([dosbox.mount_line(image), dosbox.mount_line(host)],
                                        dosbox.IO_DRIVE), timeout=30):
        return {"run": "DOSBox did not end"}
    return {letter: read(os.path.join(io_dir, f"{letter}.TXT")) for letter in "CD"}


def in_dosbox_x(folder):
    io_dir = os.path.join(folder, dosbox_x.IO_FOLDER)
    os.makedirs(io_dir)
    fixtures.assemble(os.path.join(HERE, "fileprobe.s"), os.path.join(io_dir, PROBE), 0x100)
    image, host = drives(folder)
    result = dosbox_x.run(folder, lines_for([dosbox_x.mount_line(image, folder),
                                             dosbox_x.mount_line(host, folder)],
                                            dosbox.IO_DRIVE))
    if not result.finished:
        return {"run": f"DOSBox-X did not end ({result.error})"}
    return {letter: read(os.path.join(io_dir, f"{letter}.TXT")) for letter in "CD"}


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except OSError:
        return "(no output)"


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    for name, probe, able in (("DOSBox 0.74", in_dosbox, dosbox.available),
                              ("DOSBox-X", in_dosbox_x, dosbox_x.available)):
        ok, why = able()
        if not ok:
            print(f"{name}: skipped: {why}")
            continue
        found = probe(os.path.join(WORK, name.split()[0].lower()))
        for letter, text in found.items():
            where = {"C": "floppy image", "D": "mounted host directory"}.get(letter, letter)
            print(f"{name}, {where}:")
            print("".join("  " + line + "\n" for line in text.splitlines()), end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
