"""The power-cut check on the real kernels: an install whose every write goes
through qemu's write log, then, for every N, the disk as a power cut after
the N-th logged sector leaves it (the image before the run with only those
sectors written: what the kernel still held in its buffers is lost, as at
a real cut), read by the kernel itself, booted, and the same command run
twice more on it.

The installs are the rows of tests/scenarios/power-cut/*.scn (the scenario
tables' format), each on every kernel of kernels() whose OEM number its
`oem` line allows. Every write of such a row lands on one drive: C:, or A:
(the boot floppy, FAT12) where the row's destination is there. On A: the
run's own start-up file is deleted by QZCFG.COM before the program starts;
a run of QZCFG.COM alone tells how many of the logged sectors are its own,
and those are in every cut disk.

The judgements, for every N (judge_cut):
  (a) the start-up file is the user's bytes or what the uncut run leaves,
      or absent while its temporary file holds the latter whole; the
      user's bytes are in it or in the backup;
  (b) QZDEVICE.SYS is absent, the old driver or the new one, byte for
      byte; booted, the boot reaches its end and the driver that is there
      starts once where a line names it, none where it is absent;
  (c) each of the two runs more: a success leaves the files as the uncut
      run leaves them (or as a second run of it does); a failure prints a
      failure text, asks nothing the first run did not, and (a) and (b)
      hold after it;
and fsck.fat finds no cross-linked files and no size beyond its cluster
chain on the cut disk (lost clusters are allowed).

    python3 -m dos.power_cut [KERNEL [ROW]]     (from tests/) prints the faults

The runs go in parallel (a pool of os.cpu_count() threads, each driving a
qemu), the cut disks of all rows and kernels in one pool.
"""

import concurrent.futures
import os
import re
import shutil
import struct
import sys
import threading

from . import batch, case, fixtures, images, qemu, runners, tables

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(fixtures.REPO, "tests", "scenarios", "power-cut")
WORK = os.path.join(runners.WORK, "power-cut")
FIXTURES = os.path.join(WORK, "fixtures")
# The two drivers of the rows: the older 12,000 bytes, the newer 20,000,
# each with its own filler byte and start marker (probe-driver.s).
DRIVERS = {"cut-old.bin": (12000, "O"), "cut-new.bin": (20000, "N")}
READ_PROGRAM = "QZREAD.COM"
SECTOR = 512
# qemu's write log (block/blklogwrites.c): a header sector per entry (sector,
# count, flags, data length, each 64 bits), the count's sectors of data
# behind it; entry 0 is the log's own header, which may stay unwritten when
# qemu ends through the exit port.
LOG_ENTRY = struct.Struct("<QQQQ")
LOG_DISCARD = 4
# The questions of a run: a run after a cut may ask none that the first did not.
# Runs more of a qemu that hung in the kernel's disk set-up (in_disk_setup).
KERNEL_RETRIES = 2
# The failing cuts of a case that are told in full.
SHOWN_CUTS = 6
QUESTIONS = (b"[Y,N,Q]", b"What drive is your CONFIG.SYS", b"'Y' Create Config.sys")
# What fsck.fat says of a cross-link, a size beyond the chain, a chain into
# free or invalid clusters; lost clusters and FAT copies that differ are
# what a cut may leave.
FSCK_FAULTS = re.compile(r"share clusters|cluster chain length is|Contains a free cluster|"
                         r"out of range|[Bb]ad cluster|Cross-linked")


def fd13_kernel():
    """FreeDOS 1.3 (kernel 2043, FreeCOM 0.85a), booted as 2040 is."""
    k = qemu.FREEDOS
    return qemu.Kernel("FreeDOS 1.3", "QZ_FREEDOS13_IMAGE", "the FreeDOS 1.3 boot floppy image",
                       k.start_files, k.switches, k.shell_args, k.shell_env,
                       kernel_file=k.kernel_file)


def kernels():
    """[(name, runner the tables are read as, Kernel, OEM number)]: the kernel
    runners (runners.kernel_runners), then FreeDOS 1.3 while no runner boots
    its floppy."""
    found = []
    for module in runners.kernel_runners():
        oem = tables.KERNEL_OEMS.get(module.NAME, 0xFD if "FDCONFIG.SYS" in
                                     module.KERNEL.start_files else 0xEE)
        found.append((module.NAME, module.NAME, module.KERNEL, oem))
    if not any(k.variable == "QZ_FREEDOS13_IMAGE" for _, _, k, _ in found):
        found.append(("freedos13", "freedos", fd13_kernel(), 0xFD))
    return found


def build_drivers():
    os.makedirs(FIXTURES, exist_ok=True)
    for name, (size, marker) in DRIVERS.items():
        path = os.path.join(FIXTURES, name)
        if not os.path.exists(path):
            # Every pytest worker collects, and so builds, at once: each
            # assembles under a name of its own and moves the result in.
            own = f"{path}.{os.getpid()}"
            fixtures.assemble(os.path.join(HERE, "probe-driver.s"), own, 0,
                              (f"SIZE={size}", f"ID={ord(marker)}"))
            os.replace(own, path)
    return FIXTURES


def rows(runner):
    """(scenarios, faults) of the tables as `runner` reads them."""
    return tables.load(runner, TABLES, build_drivers())


def cases():
    """[(test name, kernel name, runner, Kernel, scenario or None, why)]
    for every row and kernel; why: a table fault."""
    found = []
    for name, runner, kernel, oem in kernels():
        scenarios, faults = rows(runner)
        for table, message in faults:
            found.append((f"{name}::{table}.table-fault", name, runner, kernel, None, message))
        for sc in scenarios:
            if sc.oem is None or sc.oem == oem:
                found.append((f"{name}::{sc.name}", name, runner, kernel, sc, ""))
    return found


class LoggedImage(str):
    """The path of an image whose writes qemu logs into `log`."""

    def __new__(cls, path, log):
        self = super().__new__(cls, path)
        self.log = log
        return self


class LoggingMachine(qemu.Machine):
    """A qemu whose LoggedImage drives go through blklogwrites."""

    def command(self, timeout):
        args = super().command(timeout)
        for image in [*self.floppies, *self.disks]:
            if isinstance(image, LoggedImage):
                plain = f"file={image},"
                at = next(i for i, a in enumerate(args) if a.startswith(plain))
                interface = re.search(r"if=(\w+),index=(\d+)", args[at])
                args[at] = (f"driver=blklogwrites,file.driver=file,file.filename={image},"
                            f"log.driver=file,log.filename={image.log},log-sector-size={SECTOR},"
                            f"if={interface.group(1)},index={interface.group(2)}")
        return args


def read_log(path):
    """[(sector, 512 bytes)] of a write log, one item per sector written, in
    the order written."""
    with open(path, "rb") as f:
        data = f.read()
    steps, at = [], SECTOR
    while at + LOG_ENTRY.size <= len(data):
        sector, count, flags, _ = LOG_ENTRY.unpack_from(data, at)
        if not (sector or count or flags):
            break
        at += SECTOR
        if flags & LOG_DISCARD:
            continue
        for k in range(count):
            steps.append((sector + k, data[at:at + SECTOR]))
            at += SECTOR
    return steps


# A copy of an image skips its zero-filled blocks, so that the many copies of
# the cut disks (mostly empty) take little room on the host's disk.
SPARSE_BLOCK = 64 * 1024


def copy_image(source, target):
    with open(source, "rb") as src, open(target, "wb") as dst:
        while True:
            block = src.read(SPARSE_BLOCK)
            if not block:
                break
            if block.count(0) == len(block):
                dst.seek(len(block), os.SEEK_CUR)
            else:
                dst.write(block)
        dst.truncate()
    return target


def apply_steps(base, steps, out):
    copy_image(base, out)
    with open(out, "r+b") as f:
        for sector, data in steps:
            f.seek(sector * SECTOR)
            f.write(data)
    return out


def start(work, floppies, disks, lines, version, kernel):
    """A LoggingMachine for qemu.run's batch on those drives, prepared
    (qemu.prepare) and not yet started, so that the caller may copy the
    logged image as the run finds it."""
    os.makedirs(work, exist_ok=True)
    qemu.prepare(work, floppies, lines, version, kernel)
    return LoggingMachine(work, floppies, disks)


class Install:
    """One row on one kernel: the uncut run through the write log, and
    what the cut disks are judged against."""

    def __init__(self, name, kernel, sc, folder):
        self.name, self.kernel, self.sc, self.folder = name, kernel, sc, folder
        self.row = case.Case(sc, installer())
        self.problems = []
        paths = [r["path"] for r in sc.results if "parts" in r]
        self.backup = next(p for p in paths if p.endswith(".QZ5"))
        self.config = self.backup[:-4] + ".SYS"
        # The driver's target: the destination the command line names.
        self.driver = tables.ascii_upper(sc.run.split()[1]).rstrip("\\") + "\\QZDEVICE.SYS"
        # The files judged, as the kernel reads them; the temporary ones
        # under the names the program gives them.
        self.files = [self.config, self.backup, self.config[:-4] + ".QZN", self.driver,
                      self.driver[:-4] + ".QZN"]
        self.letter = self.driver[0]
        if any(p[0] != self.letter for p in self.files):
            raise case.CaseError("every file the row writes must be on one drive")

    # ---------------------------------------------------------- the drives

    def make_drives(self, folder):
        def boot_floppy(path, layout):
            qemu.make_boot_floppy(path, layout.get("size") or images.DEFAULT_FLOPPY_KB,
                                  config=None, kernel=self.kernel)
            return path
        return case.image_drives(self.row, folder, {"A": boot_floppy}, qemu.SYSTEM_FILES,
                                 host_dirs=False)

    def io_floppy(self, folder, runs):
        """B: with the keys, the status batches, QZREAD.COM and, where the
        kernel needs it, QZEXEC.COM's data: the lines of `runs` runs of
        the row's command, each followed and (when reads) preceded by the
        kernel's reading of the files."""
        io = images.Drive(qemu.IO_FLOPPY, {"kind": "floppy"}, folder)
        for name, text in batch.error_level_batches(qemu.IO_FLOPPY).items():
            io.write_file(f"B:\\{name}", batch.dos_text(text))
        io.write_file(f"B:\\{READ_PROGRAM}", qemu.runner_program(folder, READ_PROGRAM, "qzread.s"))
        launcher = None
        if self.kernel.exec_program:
            io.write_file("B:\\" + qemu.EXEC_DATA, qemu.exec_data(*self.row.program(),
                                                                  self.sc.env))
            launcher = "B:\\" + qemu.EXEC_PROGRAM
        lines = []
        for n in range(1, runs + 1):
            io.write_file(f"B:\\QZ{n}.KEY", self.sc.keys)
            if n > 1 or runs > 1:
                lines += self.read_lines(n - 1)
            lines += batch.command_lines(self.sc, f"B:\\QZ{n}", self.kernel.shell_env, launcher)
        if runs > 1:
            lines += self.read_lines(runs)
        return io, lines

    def read_lines(self, n):
        return [f"B:\\{READ_PROGRAM} {path} B:\\R{n}_{i}.BIN"
                for i, path in enumerate(self.files)]

    def reads(self, io, n):
        """{path: bytes or None, path + "!": True where a read failed} as
        the kernel read them before run n + 1."""
        found = {}
        for i, path in enumerate(self.files):
            found[path] = io.read_file(f"B:\\R{n}_{i}.BIN")
            if io.read_file(f"B:\\R{n}_{i}.BI!") is not None:
                found[path + "!"] = True
        return found

    # ------------------------------------------------------ the uncut run

    def first_run(self):
        """The uncut run through the write log: sets self.base (the logged
        image as the run began), self.steps (its sectors, QZCFG.COM's
        first), self.own (how many of them are QZCFG.COM's) and judges the
        run; problems go to self.problems."""
        folder = os.path.join(self.folder, "uncut")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        drives = self.make_drives(folder)
        before = images.snapshot(drives)
        self.row_before = before
        self.new_driver = self.user("A:\\QZDEVICE.SYS")
        self.originals = {}
        for letter, drive in drives.items():
            keep = os.path.join(self.folder, f"{letter}.orig")
            copy_image(drive.image, keep)
            self.originals[letter] = keep
        self.own, own_steps = 0, []
        if self.letter == "A":
            own_steps = self.logged_run(os.path.join(self.folder, "own"), [], None)[1]
            self.own = len(own_steps)
        io, lines = self.io_floppy(folder, 1)
        result, self.steps, self.base = self.logged_run(os.path.join(folder, "run"), lines, io,
                                                        drives)
        # Their sectors, not their bytes: a directory entry holds the clock's time.
        if [at for at, _ in self.steps[:self.own]] != [at for at, _ in own_steps]:
            self.problems.append("setup: QZCFG.COM writes other sectors in two runs")
        status = batch.parse_status(io.read_file("B:\\QZ1.RC"))
        if not result.finished:
            outcome = case.Run("hung", detail=f"see {result.log}")
        elif status is None:
            outcome = case.Run("no-status", detail=f"see {result.log}")
        else:
            self.out = io.read_file("B:\\QZ1.OUT") or b""
            outcome = case.Run("exited", status, self.out, before, images.snapshot(drives))
        self.problems += [f"uncut run: {p}" for p in self.row.judge(outcome)]

    def logged_run(self, work, lines, io, drives=None):
        """(Result, steps, base image) of a run on the row's drives (fresh
        ones from the originals unless given) with the written drive logged."""
        os.makedirs(work, exist_ok=True)
        if drives is None:
            drives = {}
            for letter, orig in self.originals.items():
                image = os.path.join(work, f"{letter}.img")
                copy_image(orig, image)
                drives[letter] = image
            images_of = drives
            io = images.Drive(qemu.IO_FLOPPY, {"kind": "floppy"}, work)
        else:
            images_of = {letter: d.image for letter, d in drives.items()}
        log = os.path.join(work, "write.log")
        open(log, "wb").close()  # qemu opens the log; it does not make it
        written = LoggedImage(images_of[self.letter], log)
        floppies = [written if self.letter == "A" else images_of["A"], io.image]
        disks = [written if letter == self.letter else images_of[letter]
                 for letter in sorted(images_of) if letter >= "C"]
        machine = start(work, floppies, disks, lines, self.sc.version, self.kernel)
        base = os.path.join(work, "base.img")
        copy_image(written, base)
        machine.start(40)
        result = machine.wait()
        return result, read_log(log) if os.path.exists(log) else [], base

    # --------------------------------------------------------- a cut disk

    def expected(self):
        """The kernel's reads of the uncut disk and after one and two runs
        more (from the cut after the last sector)."""
        return self.cut_results[len(self.steps)]["reads"]

    def cut_run(self, n):
        """The disk cut after sector n: fsck's faults, the kernel's reads
        before and after each of two runs more, their statuses and output."""
        folder = os.path.join(self.folder, f"cut{n:04d}")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        cut = apply_steps(self.base, self.steps[:n], os.path.join(folder, "cut.img"))
        drive = images.Drive(self.letter, {"kind": "floppy" if self.letter == "A" else "hdd"},
                             folder, cut)
        complaint = drive.fsck() or ""
        faults = [line.strip() for line in complaint.splitlines() if FSCK_FAULTS.search(line)]
        image = os.path.join(folder, f"{self.letter}.img")
        copy_image(cut, image)
        images_of = {}
        for letter, orig in self.originals.items():
            images_of[letter] = image if letter == self.letter else copy_image(
                orig, os.path.join(folder, f"{letter}.img"))
        io, lines = self.io_floppy(folder, 2)
        floppies = [images_of["A"], io.image]
        disks = [images_of[letter] for letter in sorted(images_of) if letter >= "C"]
        snapshot = {image: open(image, "rb").read() for image in [*floppies, *disks]}
        for _ in range(1 + KERNEL_RETRIES):
            result = qemu.run(os.path.join(folder, "run"), floppies, disks, lines,
                              version=self.sc.version, timeout=60, kernel=self.kernel)
            if result.finished or not in_disk_setup(result.screen_lines()):
                break
            for image, data in snapshot.items():
                with open(image, "wb") as f:
                    f.write(data)
        runs = []
        for k in (1, 2):
            runs.append({"status": batch.parse_status(io.read_file(f"B:\\QZ{k}.RC")),
                         "out": io.read_file(f"B:\\QZ{k}.OUT")})
        return {"folder": folder, "cut": cut, "finished": result.finished, "log": result.log,
                "fsck": faults, "reads": [self.reads(io, k) for k in range(3)], "runs": runs}

    def boot(self, n, reads):
        """Boots the disk cut after sector n as it was (before the runs
        more): (finished, the probe's starts, text)."""
        folder = os.path.join(self.folder, f"boot{n:04d}")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        cut = self.cut_results[n]["cut"]
        images_of = {letter: cut if letter == self.letter else orig
                     for letter, orig in self.originals.items()}
        floppies = [images_of["A"], None]
        disks = [images_of[letter] for letter in sorted(images_of) if letter >= "C"]
        config = reads[self.config] or b""
        # A part of a driver may hang the boot right behind the disk set-up
        # too: a boot runs again only where the driver is whole or absent.
        whole = reads[self.driver] in (None, self.user(self.driver), self.new_driver)
        for _ in range(1 + (KERNEL_RETRIES if whole else 0)):
            ok, text, _, _ = qemu.boot_check(folder, floppies, disks, config, kernel=self.kernel,
                                             as_left=self.letter == "A")
            if ok or not in_disk_setup(text.split(" | ")):
                break
        serial = batch.read_back(os.path.join(folder, "serial.txt")) or b""
        finished = not text.startswith("the boot did not end")
        return finished, qemu.probe_starts(serial), text

    # ----------------------------------------------------------- judging

    def user(self, path):
        return self.row_before.get(path, (0, None))[1]

    def judge_state(self, reads, final):
        """(a) and (b) on one state: its problems."""
        problems = []
        user, done = self.user(self.config), final[self.config]
        got, temp = reads[self.config], reads[self.config[:-4] + ".QZN"]
        if got is None:
            if temp != done:
                problems.append(f"(a) {self.config} is missing and its temporary file is "
                                + ("missing" if temp is None else "not whole"))
        elif got not in (user, done):
            problems.append(f"(a) {self.config} is neither the user's file nor the uncut "
                            "run's: " + case.show(got, 120))
        if user not in (got, reads[self.backup]):
            problems.append(f"(a) the user's {self.config} is neither there nor in "
                            f"{self.backup}")
        driver = reads[self.driver]
        if driver not in (None, self.user(self.driver), self.new_driver):
            problems.append(f"(b) {self.driver} is neither absent, the old driver nor the new "
                            f"one ({len(driver)} bytes)")
        for path in self.files:
            if reads.get(path + "!"):
                problems.append(f"the kernel failed to read {path}")
        return problems

    def judge_cut(self, n):
        r = self.cut_results[n]
        problems = [f"fsck.fat: {line}" for line in r["fsck"]]
        if not r["finished"]:
            return problems + [f"the runs on the cut disk did not end (see {r['log']})"]
        final = self.expected()
        problems += self.judge_state(r["reads"][0], final[0])
        finished, starts, text = self.boots[self.boot_key(n)]
        wanted = self.wanted_starts(r["reads"][0])
        if not finished:
            problems.append(f"(b) boot: {text}")
        elif [s.split()[:1] for s in starts] != [[w] for w in wanted]:
            problems.append(f"(b) boot: {text}, expected {len(wanted)} start(s) "
                            + "".join(f"of {w}" for w in wanted))
        for k, run in enumerate(r["runs"], 1):
            reads = r["reads"][k]
            if run["status"] is None or run["out"] is None:
                problems.append(f"(c) run {k} more left no status")
                continue
            asked = [q for q in QUESTIONS if q in run["out"] and q not in self.out]
            if asked:
                problems.append(f"(c) run {k} more asks {asked[0]!r}")
            if run["out"] == self.out:
                if not any(self.same(reads, f) for f in final):
                    problems.append(f"(c) run {k} more succeeds but leaves "
                                    + self.differences(reads, final[0]))
                continue
            if b"aborted!" not in run["out"].lower():
                problems.append(f"(c) run {k} more prints neither success nor a failure: "
                                + case.show(run["out"]))
            problems += [f"(c) after run {k} more, failed: {p}"
                         for p in self.judge_state(reads, final[0])]
        return problems

    def same(self, reads, wanted):
        return all(reads.get(p) == wanted.get(p) for p in self.files)

    def differences(self, reads, wanted):
        return "; ".join(f"{p} " + ("missing" if reads.get(p) is None else
                                    "there" if wanted.get(p) is None else "differs")
                         for p in self.files if reads.get(p) != wanted.get(p))

    def wanted_starts(self, reads):
        """The markers of the drivers the boot of this state must start."""
        driver = reads[self.driver]
        config = reads[self.config] or b""
        line = re.compile(rb"(?im)^[ \t]*DEVICE[ \t]*=[ \t]*" + re.escape(
            self.driver.encode()) + rb"\b")
        if driver is None or not line.search(config):
            return []
        marker = {self.user(self.driver): "O", self.new_driver: "N"}.get(driver)
        return [marker or "?"]

    def boot_key(self, n):
        reads = self.cut_results[n]["reads"][0]
        return (reads[self.config], reads[self.driver])


def in_disk_setup(lines):
    """Whether a boot that did not end stopped in the FreeDOS kernel's disk
    set-up, before it read any file: a hang of the emulated machine now and
    then on a busy host (qemu.COUNTED_CLOCK), not of what the disk holds,
    so the run goes again."""
    lines = [line for line in lines if line.strip()]
    return bool(lines) and lines[-1].strip().endswith("- InitDisk")


def installer():
    with open(runners.INSTALLER, "rb") as f:
        return f.read()


def check(chosen, jobs=None):
    """{test name: problems} of the chosen cases (cases()), all their runs in
    one pool."""
    jobs = jobs or os.cpu_count() or 1
    results, installs = {}, []
    lock = threading.Lock()
    for name, kname, runner, kernel, sc, why in chosen:
        if sc is None:
            results[name] = [why]
            continue
        folder = os.path.join(WORK, kname, sc.name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        try:
            install = Install(name, kernel, sc, folder)
        except (case.CaseError, StopIteration) as e:
            results[name] = [f"setup: {e or 'a row needs a backup and a driver result'}"]
            continue
        installs.append(install)

    def guarded(install, work):
        try:
            work()
        except Exception as e:  # a fault of the check shows on its case
            with lock:
                install.problems.append(f"check: {type(e).__name__}: {e}")

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(lambda i: guarded(i, i.first_run), installs))
        ready = [i for i in installs if not i.problems and i.steps]
        for install in installs:
            if not install.problems and not install.steps:
                install.problems.append("the uncut run wrote nothing on "
                                        f"{install.letter}: (see {install.folder})")
        for install in ready:
            install.cut_results = {}
        cuts = [(i, n) for i in ready for n in range(i.own, len(i.steps) + 1)]

        def cut(item):
            install, n = item
            result = install.cut_run(n)
            with lock:
                install.cut_results[n] = result
        list(pool.map(lambda item: guarded(item[0], lambda: cut(item)), cuts))
        ready = [i for i in ready if not i.problems]
        boots = {}
        for install in ready:
            install.boots = {}
            for n in sorted(install.cut_results):
                boots.setdefault((install, install.boot_key(n)), n)

        def boot(item):
            (install, key), n = item
            found = install.boot(n, install.cut_results[n]["reads"][0])
            with lock:
                install.boots[key] = found
        list(pool.map(lambda item: guarded(item[0][0], lambda: boot(item)), boots.items()))
    for install in installs:
        problems = list(install.problems)
        if not problems:
            failed = []
            for n in sorted(install.cut_results):
                found = install.judge_cut(n)
                if not found:
                    # Only what a failing cut left is kept to look at: the
                    # disks of every cut would fill the host's disk.
                    shutil.rmtree(install.cut_results[n]["folder"], ignore_errors=True)
                if found:
                    failed.append(n)
                    if len(failed) <= SHOWN_CUTS:
                        problems.append(f"cut after sector {n} of {len(install.steps)} "
                                        f"({install.folder}/cut{n:04d}): " + "; ".join(found))
            if failed:
                problems.insert(0, f"{len(failed)} of {len(install.cut_results)} cuts fail, "
                                f"after sector {spans(failed)} of {len(install.steps)}")
        if not problems:
            shutil.rmtree(install.folder, ignore_errors=True)
        results[install.name] = problems
    return results


def spans(numbers):
    """1, 2, 3, 7 as "1-3, 7"."""
    runs = []
    for n in numbers:
        if runs and runs[-1][1] == n - 1:
            runs[-1][1] = n
        else:
            runs.append([n, n])
    return ", ".join(str(a) if a == b else f"{a}-{b}" for a, b in runs)


def main(argv):
    chosen = [c for c in cases() if (len(argv) < 2 or c[1] == argv[1])
              and (len(argv) < 3 or c[0].endswith("." + argv[2]))]
    for name, problems in check(chosen).items():
        print(f"{name}: {'ok' if not problems else ''}")
        for p in problems:
            print("  " + p)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
