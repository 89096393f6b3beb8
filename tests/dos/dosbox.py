"""The DOSBox backend: the only place of the tree that configures and starts
DOSBox (0.74, headless).

    run(io_dir, lines, cycles="max", cputype="386", timeout=60) -> bool

runs the batch `lines` in one DOSBox process: io_dir is mounted as Y: and
holds RUN.BAT (the lines), EL.BAT, dosbox.conf and dosbox.log. The lines
mount the drives they need (mount_line), and `call Y:\\EL.BAT FILE` after a
program writes `rc N` into FILE, N its exit status. Returns False when DOSBox
had to be stopped by the timeout. The CPU is a 386 with the normal core, so
that an instruction the target lacks fails loudly.

As a command (what scripts/dosbox-run runs, from tests/):

    python3 -m dos.dosbox command [options] DIR COMMAND [ARGS...]

DIR (a host directory) is mounted as C:, the current drive, and COMMAND
runs from C:\\ (through CALL, so a batch file works too) with standard
output redirected into a file on Y:; prints that output, then a line
"exit status: N". Options:
  -l KB     run through DOSBox's "loadfix -KB": that much less memory; the
            program then finds its own name in the command tail, and the
            status shown is loadfix's (always 0)
  -v M.NN   "ver set M NN" first (MS-DOS version the program sees)
  -i FILE   standard input from the host file FILE
  -c TYPE   DOSBox cputype (default 386)
  -t SECS   timeout (default 30); DOSBox waits for keys forever otherwise
  -k        keep the scratch directory and print its path on stderr
"""

import getopt
import os
import shutil
import subprocess
import sys
import tempfile

from .batch import error_level_batches, parse_status, write_dos_text

IO_DRIVE = "Y"

# The sound devices, all off: a headless run plays nothing (DOSBox-X takes
# the same sections).
SILENT = """[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
"""

CONF = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype={cputype}
cycles={cycles}
"""+SILENT+"""[autoexec]
mount {io} "{io_dir}"
call {io}:\\RUN.BAT
exit
"""


def available():
    """(True, "") or (False, why DOSBox cannot run here)."""
    if shutil.which("dosbox"):
        return True, ""
    return False, "dosbox is not installed (scripts/ensure-packages dosbox)"


def mount_image_line(letter, image, kind, cylinders=None):
    """The command that mounts a floppy or hard-disk image of images.py."""
    if kind == "floppy":
        return f'imgmount {letter} "{image}" -t floppy'
    return f'imgmount {letter} "{image}" -t hdd -size 512,63,16,{cylinders}'


def mount_line(drive):
    """The command that gives a disks.Drive its letter."""
    if drive.kind == "host":
        return f'mount {drive.letter} "{drive.root}"'
    return mount_image_line(drive.letter, drive.image, drive.kind, drive.size)


def unmount_line(drive):
    return f"{'mount' if drive.kind == 'host' else 'imgmount'} -u {drive.letter}"


def run(io_dir, lines, cycles="max", cputype="386", timeout=60):
    write_dos_text(os.path.join(io_dir, "RUN.BAT"), ["@echo off"] + lines)
    for name, lines_of in error_level_batches(IO_DRIVE).items():
        write_dos_text(os.path.join(io_dir, name), lines_of)
    conf = os.path.join(io_dir, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(CONF.format(cycles=cycles, cputype=cputype, io=IO_DRIVE, io_dir=io_dir))
    # Without the dummy video driver and with no terminal, DOSBox exits 1.
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with open(os.path.join(io_dir, "dosbox.log"), "wb") as log:
        r = subprocess.run(["timeout", str(timeout), "dosbox", "-conf", conf, "-noconsole",
                            "-exit"], stdin=subprocess.DEVNULL, stdout=log,
                           stderr=subprocess.STDOUT, env=env, cwd=io_dir)
    return r.returncode != 124


def command(argv):
    usage = __doc__[__doc__.index("    python3 -m dos.dosbox command"):].rstrip()
    try:
        options, args = getopt.getopt(argv, "l:v:i:c:t:kh")
    except getopt.GetoptError as e:
        print(f"dosbox-run: {e}\n{usage}", file=sys.stderr)
        return 2
    opts = dict(options)
    if "-h" in opts or len(args) < 2 or not os.path.isdir(args[0]):
        print(usage, file=sys.stderr)
        return 2
    folder, line = os.path.abspath(args[0]), " ".join(args[1:])
    scratch = tempfile.mkdtemp(prefix="dosbox-run.")
    try:
        redirect = f"> {IO_DRIVE}:\\OUT.TXT"
        if "-i" in opts:
            shutil.copyfile(opts["-i"], os.path.join(scratch, "IN.TXT"))
            redirect = f"< {IO_DRIVE}:\\IN.TXT {redirect}"
        if "-l" in opts:
            line = f"loadfix -{opts['-l']} {line}"
        lines = [f'mount c "{folder}"']
        if "-v" in opts:
            major, _, minor = opts["-v"].partition(".")
            lines.append(f"ver set {major} {minor or 0}")
        lines += ["C:", "cd \\", f"call {line} {redirect}",
                  f"call {IO_DRIVE}:\\EL.BAT {IO_DRIVE}:\\STATUS.TXT"]
        seconds = opts.get("-t", "30")
        if not run(scratch, lines, cputype=opts.get("-c", "386"), timeout=seconds):
            print(f"dosbox-run: timed out after {seconds} s", file=sys.stderr)
        try:
            with open(os.path.join(scratch, "OUT.TXT"), "rb") as f:
                out = f.read()
        except OSError:
            out = b""
        sys.stdout.buffer.write(out)
        # Keeps the status line apart from output that ends without a line feed.
        if out and not out.endswith(b"\n"):
            sys.stdout.buffer.write(b"\n")
        sys.stdout.flush()
        try:
            with open(os.path.join(scratch, "STATUS.TXT"), "rb") as f:
                status = parse_status(f.read())
        except OSError:
            status = None
        if status is None:
            print("exit status: unknown", file=sys.stderr)
            return 1
        print(f"exit status: {status}")
        return 0
    finally:
        if "-k" in opts:
            print(f"scratch: {scratch}", file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "command":
        sys.exit(command(sys.argv[2:]))
    print(__doc__[__doc__.index("    python3 -m dos.dosbox command"):].rstrip(), file=sys.stderr)
    sys.exit(2)
