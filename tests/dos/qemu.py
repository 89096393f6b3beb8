"""The real DOS kernels in qemu for the tests: FreeDOS (FREEDOS, build 2040;
FREEDOS13, FreeDOS 1.3's build 2043) and Enhanced DR-DOS (EDRDOS), each a
Kernel, the argument every call below takes (FREEDOS when none is given).

The only module of the tree that starts qemu. A kernel comes from the boot
floppy image its variable names (QZ_FREEDOS_IMAGE, QZ_FREEDOS13_IMAGE,
QZ_EDRDOS_IMAGE; never written: it is copied and the copies are changed with
mtools). What the kernels share is said for FreeDOS below; the Kernel records say what differs: the
start-up file the kernel reads first (FDCONFIG.SYS, DCONFIG.SYS), the
SWITCHES that end its wait at boot, the shell's environment, and whether the
program under test must be started through QZEXEC.COM.

Drive layout of every run (what FreeDOS does with qemu's drives: floppy 0 is
A:, floppy 1 is B:, the first primary partition of IDE disk N is the next
hard-disk letter from C: on):

    A:  the boot floppy (make_boot_floppy), which is also the row's A:. The
        kernel's files on it are hidden and system (SYSTEM_FILES), so a search
        with attribute 0 does not see them; everything else on A: is the row's.
        The run's own FDCONFIG.SYS (DCONFIG.SYS) is there only while the
        kernel reads it: the batch's first command, QZCFG.COM, deletes it
        and puts back the row's own A:\\FDCONFIG.SYS (kept on B: meanwhile),
        since the kernel reads that file whatever its attributes.
    B:  the I/O floppy of the caller (keys, output, status); the batch, the
        stop program and QZCFG.COM are written onto it as QZRUN.BAT,
        QZSTOP.COM and QZCFG.COM (and the row's FDCONFIG.SYS as QZROWCFG.SYS;
        under EDR-DOS also QZEXEC.COM).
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

    available(kernel) -> (bool, reason) its image variable set, file and qemu there
    SYSTEM_FILES                        8.3 names on A: that belong to the boot
    make_boot_floppy(path, kb=1440, config=..., kernel)  a fresh FAT12 floppy
                                        that boots the kernel (config None: no
                                        start-up file; else its first one)
    run(work, floppies, disks, lines, version=(5, 0), timeout=30,
        screen=True, kernel) -> Result
        floppies: [A_image, B_image]; disks: [C_image, D_image, ...]
        lines: the batch (str lines, without line ends); run appends the
        stop; the kernel's first start-up file on A: gets its SWITCHES,
        VERSION=M.NN and a SHELL that runs B:\\QZRUN.BAT and stays. FreeCOM
        sets COMSPEC=A:\\COMMAND.COM and PATH=., SvarCOM COMSPEC alone: the
        lines set the environment as a row wants it (exec_program under
        EDR-DOS, whose shell loads itself again from COMSPEC).
        Result: finished (ended through the exit port), seconds (qemu start
        to end), qemu_status, screen (4000 bytes of B8000h at the end, or
        as it stood when an overdue run was ended), serial (bytes written to
        COM1), log (path of qemu's output).
    boot_check(work, floppies, disks, config_bytes, expected_tail=None,
               screen_line=None, timeout=30, started=True, as_left=False,
               real_clock=False, kernel, drives_judged=False)
        -> (ok, text, screen, changes)
        boots copies of the drives with config_bytes as the kernel's first
        start-up file on A: (as_left: A:'s own start-up files as they are,
        so the kernel chooses; started=False: the driver must not start)
        (nothing else changed: FreeDOS's boot-menu wait is off in our copy
        of KERNEL.SYS, and EDR-DOS's start-up files on the copy of A: get
        SWITCHES=/F as their first line; a shell a SHELL line names is put
        on the copies when they lack it, and /P on it runs our AUTOEXEC.BAT)
        and checks that the
        probe driver was started exactly once with expected_tail behind the
        `=`, and/or that screen_line stands on the screen exactly once.
        real_clock: the guest on the host's clock, not the counted one.
    get_file(image, name), put_file(image, name, data, attr="A")
        ::NAME on an image or mtools target, through images.py
    console(work, floppies, disks, lines, version, kernel) -> Machine, started
        for a run at the real console: Machine.screen() (4000 bytes),
        press(machine, "shift-y"), wait_screen(machine, predicate),
        Machine.wait() -> Result
    Boot rows of the release's sample driver (fixtures.py):
        boot_check(..., screen_line=SAMPLE_SCREEN_LINE)
    run_rows(chosen, work, kernel, line_at_boot) -> {row name: problems}
        the rows (case.Case) one after another, each booted on its own
        drives, judged, and for a success the boot of what it left
        (boot_checks); line_at_boot tells how the kernel reads a line of
        its start-up file (the runner's own rules)

What the FreeDOS kernel does with a DEVICE line (measured): it upper-cases
the line, hands the driver the text behind the `=` with one blank added
before CR LF, and ends a line at CR LF, a lone LF or a Ctrl-Z; a Ctrl-Z does
not end the file (MS-DOS stops reading there), so lines behind one are read
too. EDR-DOS (EDRDOS.md beside its image) stops at a Ctrl-Z, as MS-DOS does.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

from . import batch, case, fixtures, images, tables

HDD_OFFSET = images.HDD_OFFSET
HERE = os.path.dirname(os.path.abspath(__file__))

SYSTEM_FILES = ("KERNEL.SYS", "COMMAND.COM")
STOP_PROGRAM = "QZSTOP.COM"
CONFIG_PROGRAM = "QZCFG.COM"
EXEC_PROGRAM = "QZEXEC.COM"
# What QZEXEC.COM reads: the program's command tail as a PSP holds it
# (length, text, CR), its path and the environment block, each at its offset.
EXEC_DATA = "QZEXEC.DAT"
EXEC_TAIL, EXEC_PATH, EXEC_ENV, EXEC_END = 0, 128, 256, 2560
ROW_CONFIG_COPY = "QZROWCFG.SYS"
BATCH = "QZRUN.BAT"
IO_FLOPPY = "B"
# The harness's program that makes a `subst` drive as SUBST does (in the
# kernel's current directory structure, the same on both kernels), and where
# it says why when it cannot.
SUBST_PROGRAM = "QZSUBST.COM"
# The one that joins a drive into a directory as JOIN does; it says why
# into the same file.
JOIN_PROGRAM = "QZJOIN.COM"
SUBST_OUT = f"{IO_FLOPPY}:\\QZSUBST.OUT"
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


def freedos_kernel(data):
    """FreeDOS's KERNEL.SYS without the boot-menu wait, or None when the
    bytes are no FreeDOS kernel."""
    kernel = bytearray(data)
    if kernel[2:8] != b"CONFIG":
        return None
    kernel[KERNEL_SKIP_CONFIG_SECONDS] = 0
    return bytes(kernel)


class Kernel:
    """What differs between the kernels this module boots.

    variable, about: the environment variable naming the boot floppy image
    and what it holds. start_files: the names the kernel looks for as its
    start-up file, in the order it takes them; the run's own goes first.
    switches: the run's SWITCHES line (no boot wait, no question).
    boot_first_line: put in front of every start-up file a boot check
    boots, where the kernel's wait cannot be switched off otherwise.
    shell_args: behind the shell's name on the run's SHELL line.
    shell_env: the names the shell puts into the environment.
    driver_keywords: the keywords of a line that starts a driver.
    exec_program: the program under test is started by QZEXEC.COM with the
    row's environment, as the shell itself loads itself again from COMSPEC
    after every program. kernel_file: the bytes of KERNEL.SYS as booted
    from those of the image, or None when they are no such kernel.
    cfg_symbols: assembles QZCFG.COM for the kernel's first start-up file.
    boot_question: how the cursor's line ends when the kernel asks about a
    line of the start-up file at boot; a boot check answers each with Y."""

    def __init__(self, name, variable, about, start_files, switches, shell_args, shell_env,
                 driver_keywords=(b"DEVICE", b"DEVICEHIGH"), boot_first_line=b"",
                 exec_program=False, kernel_file=bytes, cfg_symbols=(), boot_question=None):
        self.name, self.variable, self.about = name, variable, about
        self.driver_keywords, self.boot_question = driver_keywords, boot_question
        self.start_files, self.switches = start_files, switches
        self.shell_args, self.shell_env = shell_args, shell_env
        self.boot_first_line, self.exec_program = boot_first_line, exec_program
        self.kernel_file, self.cfg_symbols = kernel_file, cfg_symbols

    @property
    def config_name(self):
        return self.start_files[0]


FREEDOS = Kernel("FreeDOS", "QZ_FREEDOS_IMAGE", "the FreeDOS boot floppy image",
                 ("FDCONFIG.SYS", "CONFIG.SYS"), "SWITCHES=/N", "A:\\ /E:1024 /K",
                 ["COMSPEC", "PATH", "PROMPT"], kernel_file=freedos_kernel)
# FreeDOS 1.3: kernel 2043 and FreeCOM 0.85a on FDBOOT.IMG's boot sector;
# booted as 2040 is (FREEDOS13.md beside its image). Its kernel reads CHAIN=
# lines, which 2040 reports as errors.
FREEDOS13 = Kernel("FreeDOS 1.3", "QZ_FREEDOS13_IMAGE",
                   "the FreeDOS 1.3 boot floppy image, kernel 2043 and FreeCOM 0.85a",
                   ("FDCONFIG.SYS", "CONFIG.SYS"), "SWITCHES=/N", "A:\\ /E:1024 /K",
                   ["COMSPEC", "PATH", "PROMPT"], kernel_file=freedos_kernel)
# SvarCOM takes no start directory ("Invalid parameter: A:\ ..."). The
# kernel's wait of about 2 s before it reads its start-up file never ends on
# the counted clock; SWITCHES=/F in that file removes it.
EDRDOS = Kernel("EDR-DOS", "QZ_EDRDOS_IMAGE", "the Enhanced DR-DOS boot floppy image",
                ("DCONFIG.SYS", "CONFIG.SYS"), "SWITCHES=/F", "/E:1024 /K", ["COMSPEC"],
                driver_keywords=(b"DEVICE", b"DEVICEHIGH", b"HIDEVICE"),
                boot_first_line=b"SWITCHES=/F\r\n", exec_program=True, cfg_symbols=("DCONFIG=1",),
                boot_question=re.compile(r"\((Y/N|Y,N,R)\) \?$"))


def image_path(kernel=FREEDOS):
    return os.environ.get(kernel.variable, "")


def available(kernel=FREEDOS):
    """(True, "") when runs can be made, else (False, why not)."""
    image = image_path(kernel)
    if not image:
        return False, f"{kernel.variable} is not set ({kernel.about})"
    if not os.path.isfile(image):
        return False, f"{kernel.variable} names no file: {image}"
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


def system_files(kernel=FREEDOS):
    """KERNEL.SYS (as kernel.kernel_file makes it), COMMAND.COM and the boot
    sector of the kernel's image."""
    image = image_path(kernel)
    data = get_file(image, "KERNEL.SYS")
    shell = get_file(image, "COMMAND.COM")
    kernel_file = kernel.kernel_file(data) if data else None
    if not kernel_file or not shell:
        raise RuntimeError(f"{image}: no {kernel.name} KERNEL.SYS and COMMAND.COM on it")
    with open(image, "rb") as f:
        boot_sector = f.read(512)
    return kernel_file, shell, boot_sector


make_floppy = images.make_floppy
SWITCHES_ONLY = object()


def make_boot_floppy(path, kb=1440, config=SWITCHES_ONLY, kernel=FREEDOS):
    """A fresh floppy that boots the kernel: the image's boot code over the
    floppy's own parameter block, KERNEL.SYS, COMMAND.COM and the kernel's
    first start-up file (by default its SWITCHES line alone), hidden and
    system."""
    make_floppy(path, kb)
    make_bootable(path, kernel)
    if config is SWITCHES_ONLY:
        config = kernel.switches.encode() + b"\r\n"
    if config is not None:
        put_file(path, kernel.config_name, config, "HS")
    return path


def runner_program(work, name, source, symbols=()):
    """The bytes of one of the runner's own .COM programs, assembled into
    `work` once and reused by every row there (a folder serves one kernel)."""
    path = os.path.join(work, name)
    if not os.path.exists(path):
        fixtures.assemble(os.path.join(HERE, source), path, 0x100, symbols)
    with open(path, "rb") as f:
        return f.read()


def config_program(work, kernel=FREEDOS):
    return runner_program(work, CONFIG_PROGRAM, "qzcfg.s", kernel.cfg_symbols)


def file_attr(image, name):
    """The attribute letters (of RHSA) of ::NAME on an image."""
    bits = images.read_attr(image, "::" + name)
    return "".join(ch for ch, bit in images.ATTR_BITS.items() if bits & bit)


def keep_row_config(floppies, kernel=FREEDOS):
    """The row's own A:\\FDCONFIG.SYS (the kernel's first start-up file),
    bytes and attributes, onto B: as ROW_CONFIG_COPY, for QZCFG.COM to put
    back once the kernel has read the run's own; an older copy goes."""
    images.remove_file(floppies[1], "::" + ROW_CONFIG_COPY)
    data = get_file(floppies[0], kernel.config_name)
    if data is not None:
        # The copy is opened by QZCFG.COM for reading only: read-only is fine.
        put_file(floppies[1], ROW_CONFIG_COPY, data, file_attr(floppies[0], kernel.config_name))


def stop_program(work):
    return runner_program(work, STOP_PROGRAM, "qzstop.s")


def exec_data(path, tail, env):
    """QZEXEC.DAT: QZEXEC.COM runs `path` with the command `tail` and the
    environment strings `env` (each str a byte a character)."""
    tail_bytes = tail.encode("latin-1")
    block = b"".join(e.encode("latin-1") + b"\0" for e in env) + b"\0"
    if len(tail_bytes) > 126 or len(path) >= EXEC_ENV - EXEC_PATH or \
            len(block) > EXEC_END - EXEC_ENV:
        raise ValueError(f"{path}{tail}: too long for {EXEC_PROGRAM}")
    data = bytearray(EXEC_END)
    data[EXEC_TAIL:EXEC_TAIL + len(tail_bytes) + 2] = bytes([len(tail_bytes)]) + tail_bytes + b"\r"
    data[EXEC_PATH:EXEC_PATH + len(path)] = path.encode("latin-1")
    # Zeros to the end: the kernel copies the block up to two zero bytes,
    # which an empty environment would not hold on its own.
    data[EXEC_ENV:EXEC_ENV + len(block)] = block
    return bytes(data)


def exec_program(work):
    return runner_program(work, EXEC_PROGRAM, "qzexec.s")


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


def run_config(version, kernel=FREEDOS):
    major, minor = version
    return ("%s\r\nVERSION=%d.%02d\r\nFILES=20\r\nBUFFERS=20\r\n"
            "SHELL=A:\\COMMAND.COM %s B:\\%s\r\n" % (
                kernel.switches, major, minor, kernel.shell_args, BATCH)).encode()


def prepare(work, floppies, lines, version, kernel=FREEDOS):
    if len(floppies) < 2 or not floppies[0] or not floppies[1]:
        raise ValueError("a run needs the boot floppy A: and the I/O floppy B:")
    keep_row_config(floppies, kernel)
    put_file(floppies[0], kernel.config_name, run_config(version, kernel), "HS")
    # QZCFG.COM comes first also because SvarCOM hands the first program
    # after the boot a damaged command tail; it reads none.
    batch = ["@ECHO OFF", "B:\\" + CONFIG_PROGRAM] + list(lines) + ["B:\\" + STOP_PROGRAM]
    put_file(floppies[1], BATCH, ("\r\n".join(batch) + "\r\n").encode("latin-1"))
    put_file(floppies[1], STOP_PROGRAM, stop_program(work))
    put_file(floppies[1], CONFIG_PROGRAM, config_program(work, kernel))
    if kernel.exec_program:
        put_file(floppies[1], EXEC_PROGRAM, exec_program(work))
    old = get_file(floppies[1], SCREEN_FILE)
    if old is not None:
        images.tool("mdel", "-i", floppies[1], "::" + SCREEN_FILE)


def run(work, floppies, disks, lines, version=(5, 0), timeout=30, screen=True, kernel=FREEDOS):
    """Boots the drives and runs `lines` as a batch; see the module text."""
    os.makedirs(work, exist_ok=True)
    prepare(work, floppies, lines, version, kernel)
    machine = Machine(work, floppies, disks)
    machine.start(timeout)
    result = machine.wait()
    if not screen:
        result.screen = None
    return result


def make_bootable(image, kernel=FREEDOS):
    """Puts the boot code and the kernel's files onto a copy of a row's A:."""
    kernel_file, shell, boot = system_files(kernel)
    with open(image, "r+b") as f:
        sector = bytearray(f.read(512))
        # Jump and code from the image; the parameter block (0Bh-3Dh) stays
        # the one mkfs.fat wrote for this size.
        sector[0:3] = boot[0:3]
        sector[0x3E:0x200] = boot[0x3E:0x200]
        f.seek(0)
        f.write(sector)
    put_file(image, "KERNEL.SYS", kernel_file, "HS")
    put_file(image, "COMMAND.COM", shell, "HS")


def provide_shells(config_bytes, volumes, kernel=FREEDOS):
    """Puts the kernel's shell wherever a SHELL line of the configuration
    names a shell that the drives lack, so that the boot reaches
    AUTOEXEC.BAT (a shell started with /P runs it from the boot drive).
    volumes: {letter: mtools target} of the boot's copies."""
    _, shell, _ = system_files(kernel)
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
               timeout=30, started=True, as_left=False, real_clock=False, kernel=FREEDOS,
               drives_judged=False):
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
    drives_judged: the boot must leave every file on the copies of the
    drives as it was, judged by case.Case.
    Gives (ok, text, screen, changes): what was seen, or why it failed, the
    screen the boot left (4000 bytes; None when it did not finish), and
    what the boot changed on the drives ([] when not judged)."""
    os.makedirs(work, exist_ok=True)
    boot_a = os.path.join(work, "boot-A.img")
    if floppies and floppies[0]:
        shutil.copyfile(floppies[0], boot_a)
        make_bootable(boot_a, kernel)
    else:
        make_boot_floppy(boot_a, kernel=kernel)
    # The configuration as given: without a SHELL line the kernel starts
    # A:\COMMAND.COM /P, which runs A:\AUTOEXEC.BAT. As left, the row's A:
    # keeps its own start-up files and the kernel picks one.
    if not as_left:
        put_file(boot_a, kernel.config_name, config_bytes, "HS")
    if kernel.boot_first_line:
        put_first_line(boot_a, kernel)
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
    provide_shells(config_bytes, volumes, kernel)
    drives = {"A": images.Drive("A", {"kind": "floppy"}, work, boot_a)}
    drives.update({chr(ord("C") + i): images.Drive(chr(ord("C") + i), {"kind": "hdd"}, work, c)
                   for i, c in enumerate(copies)})
    before = images.snapshot(drives) if drives_judged else None

    machine = Machine(work, [boot_a, boot_b], copies, real_clock)
    machine.start(timeout)
    if kernel.boot_question:
        answer_yes(machine, kernel.boot_question)
    result = machine.wait()
    changes = []
    if drives_judged and result.finished:
        changes = unchanged_drives().judge(case.Run("exited", None, None, before,
                                                    images.snapshot(drives)))
    return (*judge_boot(result, expected_tail, screen_line, started), changes)


def unchanged_drives():
    """The Case of a boot: no program, so no status or console bytes, and
    every file and directory as it was."""
    sc = tables.Scenario("boot", __file__)
    sc.status = None
    return case.Case(sc)


def answer_yes(machine, question):
    """Presses Y at every question of the boot, each once the cursor's line
    ends in it, until the machine stops or its time is up."""
    answered = None
    while machine.proc.poll() is None and time.monotonic() < machine.deadline:
        try:
            lines = [line for line in screen_lines(machine.screen()) if line]
        except (OSError, RuntimeError):
            return
        last = lines[-1] if lines else ""
        if question.search(last) and last != answered:
            press(machine, "y")
            answered = last
        time.sleep(0.05)


def put_first_line(boot_a, kernel):
    """kernel.boot_first_line in front of each start-up file on the boot
    copy of A: (one the kernel may choose: a file, whatever its attributes
    and size), so that the kernel still chooses among them as it would."""
    for name in kernel.start_files:
        data = get_file(boot_a, name)
        if data is not None:
            put_file(boot_a, name, kernel.boot_first_line + data, file_attr(boot_a, name))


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


def console(work, floppies, disks, lines, version=(5, 0), timeout=60, kernel=FREEDOS):
    """Starts a run as run() does, with QMP, and returns the Machine without
    waiting: the caller reads the screen (Machine.screen), presses keys
    (press) and ends with Machine.wait()."""
    os.makedirs(work, exist_ok=True)
    prepare(work, floppies, lines, version, kernel)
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


class BootCheck:
    """A boot of the drives a row left: `config` as the kernel's
    configuration file, and what boot_check must see (its keyword
    arguments: expected_tail, screen_line, started, as_left)."""

    def __init__(self, config, **expect):
        self.config, self.expect = config, expect


# The drivers whose start at boot a row's success is checked with, by built
# fixture: the probe must be handed the device line's text; the release's
# sample prints its one line and declines.
BOOT_DRIVERS = {
    "probe-driver.bin": lambda tail: {"expected_tail": tail},
    "release-sample-driver.bin": lambda tail: {"screen_line": SAMPLE_SCREEN_LINE},
}


def on_boot_drive(result):
    """A start-up file the row leaves on A:, the boot drive, is booted as it
    is there, beside A:'s other one if any, so that the kernel chooses."""
    return {"as_left": True} if result["path"][0] == "A" else {}


def boot_checks(row, run, kernel, line_at_boot, built=None):
    """The boots a row's run calls for: for a row that ends in success with
    a driver line naming one of BOOT_DRIVERS, as the start-up file is on its
    drive after the run, one BootCheck; else none. The start-up file is the
    one the row expects, in the order the kernel takes them
    (kernel.start_files); the tail is its line's text behind the `=` (blanks
    skipped) up to the line end. line_at_boot(read, raw) -> (keyword and the
    rest, why) reads a line of `read` (the file up to its first Ctrl-Z, where
    both kernels stop) as the kernel does: (line, None) a line read as it
    stands behind any prefix, (None, None) one the kernel skips, (None, WHY)
    one that cannot be booted here (it asks at boot): the driver's line
    that is skipped must not start it; a row whose driver line asks at boot
    is not booted."""
    if case.SUCCESS not in row.sc.out:
        return []
    built = built or fixtures.BUILT_FIXTURES
    drivers = {batch.read_back(os.path.join(built, name)): expect
               for name, expect in BOOT_DRIVERS.items()}
    drivers.pop(None, None)
    names = [":\\" + name for name in kernel.start_files]
    configs = sorted((r for r in row.sc.results if "parts" in r and r["path"][1:] in names),
                     key=lambda r: names.index(r["path"][1:]))
    for r in configs[:1]:
        config = row.resolve(r["parts"], run.before)
        read = config.split(b"\x1a")[0]
        skipped = None
        for raw in re.split(rb"\r\n|\r|\n", read):
            line, why = line_at_boot(read, raw)
            key, eq, rest = (line if line is not None else raw.lstrip(b" \t!?0123456789")
                             ).partition(b"=")
            tail = rest.lstrip(b" \t").decode("latin-1")
            if not eq or key.strip().upper() not in kernel.driver_keywords or not tail:
                continue
            driver = run.after.get(tables.ascii_upper(tail.split()[0]), (0, None))[1]
            if driver not in drivers:
                continue
            if why is not None:
                return []
            if line is None:
                skipped = drivers[driver](None)
                continue
            return [BootCheck(config, **drivers[driver](tail), **on_boot_drive(r))]
        if skipped is not None:
            return [BootCheck(config, **skipped, started=False, **on_boot_drive(r))]
    return []


def subst_lines(sc, io, work):
    """The batch lines that make the row's `subst` drives before anything
    else runs, with the program that makes them put onto the I/O floppy."""
    substs = [(letter, alias["dir"]) for letter, alias in sorted(sc.aliases.items())
              if alias["how"] == "subst"]
    if substs:
        io.write_file(f"{IO_FLOPPY}:\\{SUBST_PROGRAM}",
                      runner_program(work, SUBST_PROGRAM, "qzsubst.s"))
    return [batch.command_text(f"{IO_FLOPPY}:\\{SUBST_PROGRAM} {letter}: {path}") +
            f" >> {SUBST_OUT}" for letter, path in substs]


def join_lines(sc, io, work):
    """The batch lines that join the row's `join` drives before anything
    else runs, with the program that joins them put onto the I/O floppy."""
    joins = sorted(sc.joins.items())
    if joins:
        io.write_file(f"{IO_FLOPPY}:\\{JOIN_PROGRAM}",
                      runner_program(work, JOIN_PROGRAM, "qzjoin.s"))
    return [batch.command_text(f"{IO_FLOPPY}:\\{JOIN_PROGRAM} {letter}: {path}") +
            f" >> {SUBST_OUT}" for letter, path in joins]


def run_row(row, folder, kernel, line_at_boot):
    """The problems of one row on the kernel: booted from the row's own A:
    made bootable, run, judged, then the boot check of what it left."""
    def boot_floppy(path, layout):
        # No start-up file of the runner's: the run puts its own for the
        # boot only (prepare), so what A: holds before is the row's.
        make_boot_floppy(path, layout.get("size") or images.DEFAULT_FLOPPY_KB,
                         config=None, kernel=kernel)
        return path
    sc = row.sc
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        letters = sorted(sc.drives)
        kinds = {letter: "hdd" if sc.drives[letter]["kind"] in ("hdd", "host")
                 else sc.drives[letter]["kind"] for letter in letters}
        hard = [letter for letter in letters if kinds[letter] == "hdd"]
        if hard and hard != [chr(ord("C") + k) for k in range(len(hard))]:
            return [f"setup: {kernel.name} gives hard disks the letters C:, D:, ... in order"]
        if kinds.get("A") != "floppy":
            return [f"setup: {kernel.name} boots from A:, which must be a floppy"]
        drives = case.image_drives(row, folder, {"A": boot_floppy}, SYSTEM_FILES,
                                    host_dirs=False)
        before = images.snapshot(drives)
        io = images.Drive(IO_FLOPPY, {"kind": "floppy"}, folder)
        io.write_file("B:\\QZ.KEY", sc.keys)
        for name, text in batch.error_level_batches(IO_FLOPPY).items():
            io.write_file(f"{IO_FLOPPY}:\\{name}", batch.dos_text(text))
        launcher = None
        if kernel.exec_program:
            io.write_file("B:\\" + EXEC_DATA, exec_data(*row.program(), sc.env))
            launcher = "B:\\" + EXEC_PROGRAM
        lines = (subst_lines(sc, io, folder) + join_lines(sc, io, folder) +
                 batch.command_lines(sc, "B:\\QZ", kernel.shell_env, launcher))
    except (images.DiskError, case.CaseError, ValueError) as e:
        return [f"setup: {e}"]
    floppies = [drives["A"].image, io.image]
    hard_images = [drives[letter].image for letter in hard]
    result = run(os.path.join(folder, "run"), floppies, hard_images, lines,
                 version=sc.version, kernel=kernel)
    status = batch.parse_status(io.read_file("B:\\QZ.RC"))
    said = io.read_file(SUBST_OUT)
    if said:
        return [f"setup: {said.decode('latin-1').strip()}"]
    if not result.finished:
        outcome = case.Run("hung", detail=f"qemu did not end through the exit port within "
                            f"its time ({result.seconds:.1f} s; see {result.log})")
    elif status is None:
        outcome = case.Run("no-status", detail=f"see {result.log}")
    else:
        outcome = case.Run("exited", status, io.read_file("B:\\QZ.OUT") or b"", before,
                            images.snapshot(drives))
    problems = row.judge(outcome)
    if outcome.outcome != "exited":
        return problems
    problems += images.fsck_faults(drives)
    if problems:
        return problems
    for n, check in enumerate(boot_checks(row, outcome, kernel, line_at_boot), 1):
        ok, text, _, _ = boot_check(os.path.join(folder, f"boot{n}"), floppies, hard_images,
                                 check.config, kernel=kernel, **check.expect)
        if not ok:
            problems.append(f"boot: {text}")
    return problems


def run_rows(chosen, work, kernel, line_at_boot):
    """{row name: problems}, one qemu boot (and boot check) after another."""
    results = {}
    for row in chosen:
        try:
            results[row.sc.name] = run_row(row, os.path.join(work, row.sc.name)[:200],
                                         kernel, line_at_boot)
        except Exception as e:  # a fault of the runner shows on its row
            results[row.sc.name] = [f"runner: {type(e).__name__}: {e}"]
    return results
