"""The FreeDOS machine: a real DOS kernel (FreeDOS in qemu) for the tests.

The only module of the tree that starts qemu. The kernel comes from the
floppy image named by QZ_FREEDOS_IMAGE (never written: it is copied and the
copies are changed with mtools).

Drive layout of every run (what FreeDOS does with qemu's drives: floppy 0 is
A:, floppy 1 is B:, the first primary partition of IDE disk N is the next
hard-disk letter from C: on):

    A:  the boot floppy (make_boot_floppy), which is also the row's A:. The
        kernel's files on it are hidden and system (SYSTEM_FILES), so a search
        with attribute 0 does not see them; everything else on A: is the row's.
        The run's own FDCONFIG.SYS is there only while the kernel reads it:
        the batch's first command, QZCFG.COM, deletes it and puts back the
        row's own A:\\FDCONFIG.SYS (kept on B: meanwhile), since under this
        kernel the program finds FDCONFIG.SYS whatever its attributes.
    B:  the I/O floppy of the caller (keys, output, status); the batch, the
        stop program and QZCFG.COM are written onto it as QZRUN.BAT,
        QZSTOP.COM and QZCFG.COM (and the row's FDCONFIG.SYS as QZROWCFG.SYS).
    C:, D:, ...: the row's hard disks in order (MBR images, partition at
        sector 63, as images.py makes them). A row with D: must have C:; a row
        without D: has no D: (it is missing, as the row expects).

Why this layout: the BIOS boots floppy 0 only, and FreeDOS's boot drive is
where it reads FDCONFIG.SYS, so the boot floppy is A:; making it the row's
A: keeps every letter the row names what the row says, at install time and
at the boot check alike (a boot floppy apart from the row's drives would
take a letter). Scratch I/O on B: takes no hard-disk letter, so a row's
missing D: stays missing. Floppies of 360 to 2880 KB boot this way.

API (each call keeps everything it makes inside `work`, QMP socket included,
so runs may go in parallel):

    available() -> (bool, reason)       QZ_FREEDOS_IMAGE set, file and qemu there
    SYSTEM_FILES                        8.3 names on A: that belong to the boot
    make_boot_floppy(path, kb=1440, config=...)  a fresh FAT12 floppy that
                                        boots FreeDOS (config None: no FDCONFIG.SYS)
    run(work, floppies, disks, lines, version=(5, 0), timeout=30,
        screen=True) -> Result
        floppies: [A_image, B_image]; disks: [C_image, D_image, ...]
        lines: the batch (str lines, without line ends); run appends the
        stop; FDCONFIG.SYS on A: gets SWITCHES=/N, VERSION=M.NN and a SHELL
        that runs B:\\QZRUN.BAT and stays. FreeCOM sets COMSPEC=A:\\COMMAND.COM
        and PATH=.: the lines set the environment as a row wants it.
        Result: finished (ended through the exit port), seconds (qemu start
        to end), qemu_status, screen (4000 bytes of B8000h at the end, or
        as it stood when an overdue run was ended), serial (bytes written to
        COM1), log (path of qemu's output).
    boot_check(work, floppies, disks, config_bytes, expected_tail=None,
               screen_line=None, timeout=30, started=True, as_left=False,
               real_clock=False) -> (ok, text, screen)
        boots copies of the drives with config_bytes as FDCONFIG.SYS on A:
        (as_left: A:'s own start-up files as they are, so the kernel chooses;
        started=False: the driver must not start)
        (nothing added: the kernel's boot-menu wait is off in our copy of
        KERNEL.SYS; a shell a SHELL line names is put on the copies when they
        lack it, and /P on it runs our AUTOEXEC.BAT) and checks that the
        probe driver was started exactly once with expected_tail behind the
        `=`, and/or that screen_line stands on the screen exactly once.
        real_clock: the guest on the host's clock, not the counted one.
    get_file(image, name), put_file(image, name, data, attr="A")
        ::NAME on an image or mtools target, through images.py
    console(work, floppies, disks, lines, version) -> Machine, started
        for a run at the real console: Machine.screen() (4000 bytes),
        press(machine, "shift-y"), wait_screen(machine, predicate),
        Machine.wait() -> Result
    Boot rows of the release's sample driver (fixtures.py):
        boot_check(..., screen_line=SAMPLE_SCREEN_LINE)

What the kernel does with a DEVICE line (measured): it upper-cases the line,
hands the driver the text behind the `=` with one blank added before CR LF,
and ends a line at CR LF, a lone LF or a Ctrl-Z; a Ctrl-Z does not end the
file (MS-DOS stops reading there), so lines behind one are read too.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

from . import fixtures, images

HDD_OFFSET = images.HDD_OFFSET
HERE = os.path.dirname(os.path.abspath(__file__))

SYSTEM_FILES = ("KERNEL.SYS", "COMMAND.COM")
STOP_PROGRAM = "QZSTOP.COM"
CONFIG_PROGRAM = "QZCFG.COM"
ROW_CONFIG_COPY = "QZROWCFG.SYS"
BATCH = "QZRUN.BAT"
SCREEN_FILE = "SCREEN.BIN"
PROBE_MARKER = "QZPROBE"
# What the release's sample driver prints when the kernel starts it.
SAMPLE_SCREEN_LINE = "QZDEVICE.SYS: sample file for trying QZSETUP, not a driver; not loaded."

# Offset of the boot-menu wait (seconds) in the kernel's configuration block
# ("CONFIG" at offset 2): 0 lets a CONFIG.SYS without SWITCHES=/N boot at
# once instead of after 2 s.
KERNEL_SKIP_CONFIG_SECONDS = 12

# The guest's clock counts instructions: on real time a busy host made the
# kernel hang in its disk set-up (" - InitDisk") now and then (load test:
# python3 -m dos.boot_checks --repeat N -j J [--real-clock], from tests/).
COUNTED_CLOCK = ["-icount", "shift=4,sleep=off"]

# qemu ends with 2 x value + 1 when QZSTOP writes its 0 to the exit port.
STOPPED_STATUS = 1


def image_path():
    return os.environ.get("QZ_FREEDOS_IMAGE", "")


def available():
    """(True, "") when runs can be made, else (False, why not)."""
    image = image_path()
    if not image:
        return False, "QZ_FREEDOS_IMAGE is not set (the FreeDOS boot floppy image)"
    if not os.path.isfile(image):
        return False, "QZ_FREEDOS_IMAGE names no file: " + image
    if not shutil.which("qemu-system-i386"):
        return False, "qemu-system-i386 is missing (Debian package qemu-system-x86)"
    return True, ""


def get_file(image, name):
    """The bytes of ::NAME on a floppy image or mtools target, or None."""
    return images.read_file(image, "::" + name)


def put_file(image, name, data, attr="A"):
    """Writes ::NAME on an image or mtools target, replacing it."""
    images.write_file(image, "::" + name, data,
                      sum(images.ATTR_BITS[a] for a in attr), replace=True)


def system_files():
    """KERNEL.SYS (without the boot-menu wait), COMMAND.COM and the boot
    sector of the configured image."""
    image = image_path()
    kernel = bytearray(get_file(image, "KERNEL.SYS") or b"")
    shell = get_file(image, "COMMAND.COM")
    if kernel[2:8] != b"CONFIG" or not shell:
        raise RuntimeError(image + ": no FreeDOS KERNEL.SYS and COMMAND.COM on it")
    kernel[KERNEL_SKIP_CONFIG_SECONDS] = 0
    with open(image, "rb") as f:
        boot_sector = f.read(512)
    return bytes(kernel), shell, boot_sector


make_floppy = images.make_floppy


def make_boot_floppy(path, kb=1440, config=b"SWITCHES=/N\r\n"):
    """A fresh floppy that boots FreeDOS: the image's boot code over the
    floppy's own parameter block, KERNEL.SYS, COMMAND.COM and FDCONFIG.SYS,
    hidden and system."""
    make_floppy(path, kb)
    make_bootable(path)
    if config is not None:
        put_file(path, "FDCONFIG.SYS", config, "HS")
    return path


def runner_program(work, name, source):
    """The bytes of one of the runner's own .COM programs, assembled into
    `work` once and reused by every row there."""
    path = os.path.join(work, name)
    if not os.path.exists(path):
        fixtures.assemble(os.path.join(HERE, source), path, 0x100)
    with open(path, "rb") as f:
        return f.read()


def config_program(work):
    return runner_program(work, CONFIG_PROGRAM, "qzcfg.s")


def file_attr(image, name):
    """The attribute letters (of RHSA) of ::NAME on an image."""
    bits = images.read_attr(image, "::" + name)
    return "".join(ch for ch, bit in images.ATTR_BITS.items() if bits & bit)


def keep_row_config(floppies):
    """The row's own A:\\FDCONFIG.SYS, bytes and attributes, onto B: as
    ROW_CONFIG_COPY, for QZCFG.COM to put back once the kernel has read the
    run's own; an older copy goes."""
    images.remove_file(floppies[1], "::" + ROW_CONFIG_COPY)
    data = get_file(floppies[0], "FDCONFIG.SYS")
    if data is not None:
        # The copy is opened by QZCFG.COM for reading only: read-only is fine.
        put_file(floppies[1], ROW_CONFIG_COPY, data, file_attr(floppies[0], "FDCONFIG.SYS"))


def stop_program(work):
    return runner_program(work, STOP_PROGRAM, "qzstop.s")


class Result:
    def __init__(self):
        self.finished = False
        self.qemu_status = None
        self.seconds = 0.0
        self.screen = None
        self.serial = b""
        self.log = ""

    def screen_lines(self):
        return screen_lines(self.screen)


def screen_lines(screen):
    """The 25 rows of a text screen dump, trailing blanks cut."""
    if not screen:
        return []
    chars = bytes(screen[0::2])
    return [chars[r * 80:(r + 1) * 80].decode("cp437").rstrip() for r in range(25)]


def short_dir(work, name):
    """A unix socket path must stay under 108 bytes."""
    path = os.path.join(os.path.abspath(work), name)
    if len(path) < 100:
        return path, None
    tmp = tempfile.mkdtemp(prefix="qz-qmp-")
    return os.path.join(tmp, name), tmp


class Machine:
    """One qemu process on the given drives: floppies [A, B], disks [C, D, ...]."""

    def __init__(self, work, floppies, disks, real_clock=False):
        self.clock = [] if real_clock else COUNTED_CLOCK
        self.work = work
        self.floppies = floppies
        self.disks = disks
        self.result = Result()
        self.result.log = os.path.join(work, "qemu.log")
        self.serial_path = os.path.join(work, "serial.txt")
        self.qmp_path, self.qmp_tmp = short_dir(work, "qmp.sock")
        self.qmp = None
        self.proc = None

    def command(self, timeout):
        # timeout(1) only backs up wait(), which ends an overdue run itself
        # after saving its screen.
        args = ["timeout", "-k", "5", str(timeout + 10), "qemu-system-i386", "-display", "none",
                "-m", "16", "-no-reboot", "-net", "none", "-boot", "a",
                *self.clock,
                "-serial", "file:" + self.serial_path,
                "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path]
        for index, image in enumerate(self.floppies):
            if image:
                args += ["-drive", "file=%s,if=floppy,index=%d,format=raw" % (image, index)]
        for index, image in enumerate(self.disks):
            args += ["-drive", "file=%s,if=ide,index=%d,format=raw" % (image, index)]
        return args

    def start(self, timeout):
        self.started = time.monotonic()
        self.deadline = self.started + timeout
        self.log_file = open(self.result.log, "wb")
        self.proc = subprocess.Popen(self.command(timeout), stdin=subprocess.DEVNULL,
                                     stdout=self.log_file, stderr=subprocess.STDOUT)
        self.connect()

    def connect(self):
        deadline = time.monotonic() + 10
        while True:
            try:
                sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sock.connect(self.qmp_path)
                break
            except OSError:
                sock.close()
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("no QMP socket from qemu")
                time.sleep(0.02)
        self.qmp = sock.makefile("rwb")
        self.qmp.readline()  # greeting
        self.execute("qmp_capabilities")

    def execute(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.qmp.write(json.dumps(message).encode() + b"\n")
        self.qmp.flush()
        while True:
            line = self.qmp.readline()
            if not line:
                raise RuntimeError("qemu closed QMP")
            reply = json.loads(line)
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError("QMP %s: %s" % (name, reply["error"]))

    def screen(self):
        path = os.path.join(os.path.abspath(self.work), "screen-now.bin")
        self.execute("pmemsave", val=0xB8000, size=4000, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def quit(self):
        """Ends qemu at once (the Result then says not finished)."""
        try:
            self.execute("quit")
        except (OSError, RuntimeError):
            pass

    def wait(self):
        overdue_screen = None
        while self.proc.poll() is None:
            if time.monotonic() > self.deadline:
                try:
                    overdue_screen = self.screen()
                except (OSError, RuntimeError):
                    pass
                self.quit()
                break
            time.sleep(0.02)
        status = self.proc.wait()
        self.result.seconds = time.monotonic() - self.started
        self.result.qemu_status = status
        self.result.finished = status == STOPPED_STATUS and overdue_screen is None
        self.log_file.close()
        try:
            self.qmp.close()
        except OSError:
            pass
        if self.qmp_tmp:
            shutil.rmtree(self.qmp_tmp, ignore_errors=True)
        if os.path.exists(self.serial_path):
            with open(self.serial_path, "rb") as f:
                self.result.serial = f.read()
        io = self.floppies[1] if len(self.floppies) > 1 else None
        self.result.screen = overdue_screen
        if io and overdue_screen is None:
            self.result.screen = get_file(io, SCREEN_FILE)
        return self.result


def run_config(version):
    major, minor = version
    return ("SWITCHES=/N\r\nVERSION=%d.%02d\r\nFILES=20\r\nBUFFERS=20\r\n"
            "SHELL=A:\\COMMAND.COM A:\\ /E:1024 /K B:\\%s\r\n" % (major, minor, BATCH)).encode()


def prepare(work, floppies, lines, version):
    if len(floppies) < 2 or not floppies[0] or not floppies[1]:
        raise ValueError("a run needs the boot floppy A: and the I/O floppy B:")
    keep_row_config(floppies)
    put_file(floppies[0], "FDCONFIG.SYS", run_config(version), "HS")
    batch = ["@ECHO OFF", "B:\\" + CONFIG_PROGRAM] + list(lines) + ["B:\\" + STOP_PROGRAM]
    put_file(floppies[1], BATCH, ("\r\n".join(batch) + "\r\n").encode("latin-1"))
    put_file(floppies[1], STOP_PROGRAM, stop_program(work))
    put_file(floppies[1], CONFIG_PROGRAM, config_program(work))
    old = get_file(floppies[1], SCREEN_FILE)
    if old is not None:
        images.tool("mdel", "-i", floppies[1], "::" + SCREEN_FILE)


def run(work, floppies, disks, lines, version=(5, 0), timeout=30, screen=True):
    """Boots the drives and runs `lines` as a batch; see the module text."""
    os.makedirs(work, exist_ok=True)
    prepare(work, floppies, lines, version)
    machine = Machine(work, floppies, disks)
    machine.start(timeout)
    result = machine.wait()
    if not screen:
        result.screen = None
    return result


def make_bootable(image):
    """Puts the boot code and the kernel's files onto a copy of a row's A:."""
    kernel, shell, boot = system_files()
    with open(image, "r+b") as f:
        sector = bytearray(f.read(512))
        # Jump and code from the image; the parameter block (0Bh-3Dh) stays
        # the one mkfs.fat wrote for this size.
        sector[0:3] = boot[0:3]
        sector[0x3E:0x200] = boot[0x3E:0x200]
        f.seek(0)
        f.write(sector)
    put_file(image, "KERNEL.SYS", kernel, "HS")
    put_file(image, "COMMAND.COM", shell, "HS")


def provide_shells(config_bytes, volumes):
    """Puts FreeCOM wherever a SHELL line of the configuration names a shell
    that the drives lack, so that the boot reaches AUTOEXEC.BAT (a shell
    started with /P runs it from the boot drive). volumes: {letter: mtools
    target} of the boot's copies."""
    _, shell, _ = system_files()
    for line in re.split(rb"\r\n|\n|\r|\x1a", config_bytes):
        key, eq, value = line.partition(b"=")
        words = value.split()
        if not eq or key.strip().upper() not in (b"SHELL", b"SHELLHIGH") or not words:
            continue
        path = words[0].decode("latin-1").upper()
        letter, rest = (path[0], path[2:]) if path[1:2] == ":" else ("A", path)
        parts = [p for p in rest.split("\\") if p]
        volume = volumes.get(letter)
        if not volume or not parts or get_file(volume, "/".join(parts)) is not None:
            continue
        images.make_dirs(volume, "::/" + "/".join(parts[:-1]))
        put_file(volume, "/".join(parts), shell)


def probe_starts(serial):
    """The texts the probe driver reported, one per start."""
    starts = []
    for line in serial.decode("latin-1").splitlines():
        if line.startswith(PROBE_MARKER + "[") and line.endswith("]"):
            starts.append(line[len(PROBE_MARKER) + 1:-1])
    return starts


def boot_check(work, floppies, disks, config_bytes, expected_tail=None, screen_line=None,
               timeout=30, started=True, as_left=False, real_clock=False):
    """Boots copies of the drives with `config_bytes` as the kernel's
    configuration file and checks the driver's start.

    expected_tail: the probe driver must start exactly once and be handed
    this text (path and switches). The kernel upper-cases the line and ends
    it with a blank before CR LF, so words are compared, upper-cased.
    screen_line: a line that must stand exactly once on the screen after the
    boot (the release's sample driver prints one).
    started=False: the driver must not be started at all (its line is one
    the booted menu choice skips); expected_tail and screen_line are then
    not looked at.
    real_clock: the guest on the host's clock, not the counted one.
    Gives (ok, text, screen): what was seen, or why it failed, and the
    screen the boot left (4000 bytes; None when it did not finish)."""
    os.makedirs(work, exist_ok=True)
    boot_a = os.path.join(work, "boot-A.img")
    if floppies and floppies[0]:
        shutil.copyfile(floppies[0], boot_a)
        make_bootable(boot_a)
    else:
        make_boot_floppy(boot_a)
    # The configuration as given, no line added: without a SHELL line the
    # kernel starts A:\COMMAND.COM /P, which runs A:\AUTOEXEC.BAT. As left,
    # the row's A: keeps its own start-up files and the kernel picks one.
    if not as_left:
        put_file(boot_a, "FDCONFIG.SYS", config_bytes, "HS")
    put_file(boot_a, "AUTOEXEC.BAT", b"@ECHO OFF\r\nB:\\" + STOP_PROGRAM.encode() + b"\r\n")
    boot_b = os.path.join(work, "boot-B.img")
    make_floppy(boot_b)
    put_file(boot_b, STOP_PROGRAM, stop_program(work))
    copies = []
    for index, image in enumerate(disks):
        copy = os.path.join(work, "boot-%s.img" % chr(ord("C") + index))
        shutil.copyfile(image, copy)
        copies.append(copy)
    volumes = {"A": boot_a}
    volumes.update({chr(ord("C") + i): "%s@@%d" % (c, HDD_OFFSET)
                    for i, c in enumerate(copies)})
    provide_shells(config_bytes, volumes)

    machine = Machine(work, [boot_a, boot_b], copies, real_clock)
    machine.start(timeout)
    result = machine.wait()
    return judge_boot(result, expected_tail, screen_line, started)


def judge_boot(result, expected_tail, screen_line, started):
    """(ok, text, screen) of a boot's Result; screen is None when the boot
    did not end through QZSTOP."""
    lines = result.screen_lines()
    errors = [line for line in lines if "error in line" in line.lower()]
    starts = probe_starts(result.serial)
    seen = "driver started %d time(s)%s%s" % (
        len(starts), "".join(" with [%s]" % s for s in starts),
        "".join("; screen: " + e for e in errors))
    if not result.finished:
        return False, "the boot did not end through QZSTOP (qemu status %s); %s; screen: %s" % (
            result.qemu_status, seen, " | ".join(l for l in lines if l)), None
    if not started:
        return (*not_started(starts, lines, seen), result.screen)
    if expected_tail is not None:
        if len(starts) != 1:
            return False, seen, result.screen
        if starts[0].upper().split() != expected_tail.upper().split():
            return False, "%s, expected [%s]" % (seen, expected_tail), result.screen
    if screen_line is not None:
        count = lines.count(screen_line)
        if count != 1:
            return False, "%r stands %d time(s) on the screen; %s" % (
                screen_line, count, seen), result.screen
        seen += "; %r once on the screen" % screen_line
    return True, seen, result.screen


def not_started(starts, lines, seen):
    """The boot check of a driver line the kernel skips: no start of the
    probe, and not the sample's line either."""
    if starts or SAMPLE_SCREEN_LINE in lines:
        return False, seen + (", expected no start" if starts else
                              "; the sample's line on the screen, expected no start")
    return True, seen + ", as expected"


def console(work, floppies, disks, lines, version=(5, 0), timeout=60):
    """Starts a run as run() does, with QMP, and returns the Machine without
    waiting: the caller reads the screen (Machine.screen), presses keys
    (press) and ends with Machine.wait()."""
    os.makedirs(work, exist_ok=True)
    prepare(work, floppies, lines, version)
    machine = Machine(work, floppies, disks)
    machine.start(timeout)
    return machine


def press(machine, key):
    """One key at the keyboard: a qcode ("y", "1", "esc", "up") or keys held
    together ("shift-y")."""
    keys = [{"type": "qcode", "data": name} for name in key.split("-")]
    machine.execute("send-key", keys=keys)


def wait_screen(machine, wanted, timeout=10.0):
    """Polls the screen until wanted(screen) holds; gives the last screen
    and whether it did."""
    deadline = time.monotonic() + timeout
    while True:
        screen = machine.screen()
        if wanted(screen):
            return screen, True
        if time.monotonic() > deadline or machine.proc.poll() is not None:
            return screen, False
        time.sleep(0.05)
