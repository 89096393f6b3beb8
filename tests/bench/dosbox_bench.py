#!/usr/bin/env python3
"""The DOSBox figures of scripts/bench, on FAT images made as the scenario
runner makes them (an A: floppy with the installer and the driver, a C: hard
disk with CONFIG.SYS and C:\\DRIVERS\\X):

    tests/bench/dosbox_bench.py memory EXE EXE_MAP PROBE PROBE_MAP
    tests/bench/dosbox_bench.py timing EXE [PROCESSES [ROUNDS [RUNS]]]

memory: bisects the N of DOSBox's `loadfix -N` (N KB taken away) for the
largest N at which `QZSETUP C:\\DRIVERS /B` still installs (judged by its
output and by the files on C:), and prints the free conventional memory
there and one KB further: DOSBox's MEM, and the exact size of the block
MS-DOS gives a program, from PROBE (MEMPROBE.EXE) run under the same loadfix,
with the work buffer the installer can have in it (from EXE_MAP).

timing: PROCESSES DOSBox runs (default 3) per cycles setting; in each,
ROUNDS rounds (default 5) of four phases: RUNS (default 4) installs of a
1 MB driver (from A:), as many `COPY /B` of the same file to the same place,
and both again with a 5000-byte driver (from B:), each after a DEL of the
target. A marker file written between the phases gives host timestamps
around them. Prints per copy the median and the spread over the rounds of
the 1 MB phases, of their ratio, and of what the 1 MB adds over the small
driver; and the median ratio of each DOSBox run.

Work files stay under build/bench/.
"""

import os
import re
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests"))
from dos import dosbox, images  # noqa: E402  (images as the scenario runners make them)

WORK = os.path.join(REPO, "build", "bench")
CONFIG_TEXT = b"FILES=20\r\nBUFFERS=20\r\n"
DEVICE_LINE = b"DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"
SUCCESS = b"Device driver has been successfully installed."
# The probe is renamed so that its path (A:\MEMPROB.EXE) is as long as the
# installer's: MS-DOS copies the path into the program's environment block,
# which is allocated from the same memory.
PROBE_NAME = "MEMPROB.EXE"


def driver_bytes(size):
    """The same pattern as tests/bench/call_counts.cpp."""
    return bytes((i * 7) & 0xFF for i in range(size))


def make_kit(folder, exe, floppies):
    """Pristine images in `folder`: a floppy per entry of `floppies` (drive
    letter -> driver bytes and other files), each with the installer, and
    C.img."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(exe, "rb") as f:
        installer = f.read()
    for letter, (driver, extra) in floppies.items():
        floppy = images.Drive(letter, {"kind": "floppy", "size": 1440}, folder)
        floppy.write_file(f"{letter}:\\QZSETUP.EXE", installer, 0x20)
        floppy.write_file(f"{letter}:\\QZDEVICE.SYS", driver, 0x20)
        for name, data in extra:
            floppy.write_file(f"{letter}:\\{name}", data, 0x20)
    disk = images.Drive("C", {"kind": "hdd"}, folder)
    disk.write_file("C:\\CONFIG.SYS", CONFIG_TEXT, 0x20)
    disk.make_dir("C:\\DRIVERS", 0)
    disk.write_file("C:\\DRIVERS\\X", b"x\r\n", 0x20)


def mount_lines(folder):
    lines = [dosbox.mount_image_line(letter.lower(), f"{folder}/{letter}.img", "floppy")
             for letter in "AB" if os.path.exists(os.path.join(folder, f"{letter}.img"))]
    return lines + [dosbox.mount_image_line("c", f"{folder}/C.img", "hdd",
                                            images.HDD_CYLINDERS)]


def run_dosbox(io, lines, cycles, seconds):
    return dosbox.run(io, lines, cycles=cycles, timeout=seconds)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def image_file(image_target, path):
    try:
        return images.tool("mcopy", "-n", "-i", image_target, path, "-")
    except images.DiskError:
        return None


# ------------------------------------------------------------------ memory

def header_figures(exe):
    with open(exe, "rb") as f:
        head = f.read(32)
    word = lambda at: int.from_bytes(head[at:at + 2], "little")  # noqa: E731
    size = os.path.getsize(exe)
    return {"image": size - word(8) * 16, "min_alloc": word(10) * 16, "ss": word(14)}


def map_symbol(map_path, name):
    with open(map_path) as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and words[1] == name and words[0].startswith("0x"):
                return int(words[0], 16)
    raise SystemExit(f"dosbox_bench: no symbol {name} in {map_path}")


def block_from_probe(text, probe, probe_map):
    """The size of the block MS-DOS gave the probe, from the heap size it
    reports: its startup makes the data segment everything from SS to the
    block's top (below 64 KB) and leaves the stack reserve and a 2-byte
    block header off the heap's room, rounded down to even."""
    m = re.search(rb"free memory: (\d+)", text)
    if not m or int(m.group(1)) == 0:
        return None
    heads = header_figures(probe)
    heap_end = int(m.group(1)) + 2 + map_symbol(probe_map, "dos_heap_start")
    data = heap_end + map_symbol(probe_map, "dos_stack_reserve")
    data = (data + 15) // 16 * 16
    if data >= 0x10000:
        return None  # a full data segment: the block is larger than this tells
    return 256 + heads["ss"] * 16 + data


def buffer_in_block(block, exe, exe_map):
    """The free memory the installer finds at start in a block of that size:
    the heap between its .bss and the stack reserve, less a block header."""
    data = min(block - 256 - header_figures(exe)["ss"] * 16, 0x10000)
    room = data - map_symbol(exe_map, "dos_stack_reserve") - map_symbol(exe_map,
                                                                         "dos_heap_start")
    return max(room - 2, 0) & ~1


def memory(exe, exe_map, probe, probe_map):
    kit = os.path.join(WORK, "memory-kit")
    trial = os.path.join(WORK, "memory-trial")
    io = os.path.join(WORK, "memory-io")
    driver = driver_bytes(5000)
    with open(probe, "rb") as f:
        make_kit(kit, exe, {"A": (driver, [(PROBE_NAME, f.read())])})

    def attempt(taken):
        shutil.rmtree(trial, ignore_errors=True)
        shutil.copytree(kit, trial)
        shutil.rmtree(io, ignore_errors=True)
        os.makedirs(io)
        # loadfix takes 64 KB when told 0.
        fix = f"loadfix -{taken} " if taken else ""
        finished = run_dosbox(io, mount_lines(trial) + [
            "a:",
            f"{fix}mem > Y:\\MEM.TXT",
            f"{fix}{PROBE_NAME} > Y:\\PROBE.TXT",
            f"{fix}QZSETUP.EXE C:\\DRIVERS /B > Y:\\OUT.TXT",
        ], "max", 20)
        out = read(os.path.join(io, "OUT.TXT"))
        disk = os.path.join(trial, "C.img") + "@@32256"
        files_ok = (image_file(disk, "::/DRIVERS/QZDEVICE.SYS") == driver and
                    image_file(disk, "::/CONFIG.SYS") == CONFIG_TEXT + DEVICE_LINE and
                    image_file(disk, "::/CONFIG.QZ5") == CONFIG_TEXT)
        ok = finished and SUCCESS in out and files_ok
        said = [line.strip() for line in out.decode("ascii", "replace").splitlines()
                if line.strip() and "kb allocated" not in line and "kb freed" not in line]
        untouched = image_file(disk, "::/CONFIG.SYS") == CONFIG_TEXT and \
            image_file(disk, "::/DRIVERS/QZDEVICE.SYS") is None
        why = "timed out" if not finished else said[0] if said else \
            "nothing printed, nothing changed on C:" if untouched else \
            "nothing printed, but C: changed"
        if finished and SUCCESS in out and not files_ok:
            why = "success reported, but the files on C: are wrong"
        m = re.search(rb"(\d+) Kb free conventional", read(os.path.join(io, "MEM.TXT")))
        return {"ok": ok, "why": why, "mem_kb": int(m.group(1)) if m else None,
                "block": block_from_probe(read(os.path.join(io, "PROBE.TXT")), probe,
                                          probe_map)}

    results = {0: attempt(0)}
    if not results[0]["ok"]:
        print(f"whole install in DOSBox: fails with all memory free ({results[0]['why']})")
        return 1
    low, high = 0, 640
    results[high] = {"ok": False, "why": "(more than DOSBox has)", "mem_kb": None,
                     "block": None}
    while high - low > 1:
        middle = (low + high) // 2
        results[middle] = attempt(middle)
        if results[middle]["ok"]:
            low = middle
        else:
            high = middle

    def free_text(r):
        mem = f"MEM {r['mem_kb']} Kb" if r["mem_kb"] is not None else "MEM -"
        block = f"{r['block']} bytes" if r["block"] is not None else "-"
        return f"{mem} free conventional memory; the block a program gets: {block}"

    heads = header_figures(exe)
    need = heads["image"] + 256 + heads["min_alloc"]
    # DOSBox 0.74 takes the image as whole 512-byte pages, the last one too.
    pages = (heads["image"] + 32 + 511) // 512 * 512 - 32
    dosbox_need = (pages + 256 + heads["min_alloc"] + 15) // 16 * 16
    print(f"with all memory free: {free_text(results[0])}")
    print(f"smallest memory for a whole install (loadfix -N bisected in 1 KB steps, "
          f"{len(results) - 1} DOSBox runs):")
    print(f"  loadfix -{low}: install succeeds; {free_text(results[low])}")
    buffer = buffer_in_block(results[low]["block"], exe, exe_map) \
        if results[low]["block"] else None
    print(f"    where QZSETUP's work buffers can have {buffer} bytes (from its map)")
    print(f"  loadfix -{high}: fails: {results[high]['why']}; {free_text(results[high])}")
    print(f"QZSETUP.EXE's minimum allocation: image {heads['image']} + PSP 256 + "
          f"minalloc {heads['min_alloc']} = {need} bytes: MS-DOS loads it in no less;")
    print(f"  DOSBox 0.74 counts the image in whole pages ({pages} bytes) and wants "
          f"{dosbox_need} bytes")
    print("(MEM holds 1 KB and its environment while it measures and rounds down to "
          "KB; the block is\n MEMPROBE's heap size plus its layout: PSP, code, data, "
          ".bss, stack reserve)")
    print(f"figure-line memory {low} {results[low]['mem_kb']} {results[low]['block']} "
          f"{results[high]['block']} {need} {dosbox_need} {results[0]['mem_kb']} {buffer}")
    return 0


# ------------------------------------------------------------------ timing

SETTINGS = [("fixed 3000", "what cycles=auto gives a real-mode program"),
            ("fixed 100000", "a fast machine: the emulated instructions cost little")]


def spread(values, places=1):
    return (f"{statistics.median(values):7.{places}f}  "
            f"({min(values):.{places}f} to {max(values):.{places}f})")


def timing_process(kit, io, phases, cycles, rounds, runs, driver):
    """One DOSBox process: ms per copy of each phase in each round, or None
    when the run went wrong."""
    trial = os.path.join(WORK, "timing-trial")
    shutil.rmtree(trial, ignore_errors=True)
    shutil.copytree(kit, trial)
    shutil.rmtree(io, ignore_errors=True)
    os.makedirs(io)
    # One install first: it appends the DEVICE line, later ones find it, so
    # every timed install does the same work.
    lines = mount_lines(trial) + ["a:", "QZSETUP.EXE C:\\DRIVERS /B > Y:\\FIRST.TXT"]
    marks = []
    names = list(phases)
    for r in range(rounds):
        # A different phase first in each round cancels a drift in speed.
        for kind in names[r % len(names):] + names[:r % len(names)]:
            marks.append((kind, len(marks)))
            lines.append(f"echo.> Y:\\M{len(marks) - 1}.TXT")
            lines += phases[kind] * runs
        marks.append(("end", len(marks)))
        lines.append(f"echo.> Y:\\M{len(marks) - 1}.TXT")
    # The last phase may have left the small driver or a copy made by COPY.
    lines += phases["install large"]
    lines.append("echo.> Y:\\DONE.TXT")
    finished = run_dosbox(io, lines, cycles, 120)
    stamps = {}
    for _, n in marks:
        path = os.path.join(io, f"M{n}.TXT")
        if os.path.exists(path):
            stamps[n] = os.stat(path).st_mtime_ns
    disk = os.path.join(trial, "C.img") + "@@32256"
    if (not finished or not os.path.exists(os.path.join(io, "DONE.TXT")) or
            len(stamps) != len(marks) or
            SUCCESS not in read(os.path.join(io, "FIRST.TXT")) or
            image_file(disk, "::/DRIVERS/QZDEVICE.SYS") != driver or
            image_file(disk, "::/CONFIG.SYS") != CONFIG_TEXT + DEVICE_LINE):
        return None
    times = {kind: [] for kind in phases}
    # A phase runs from its marker to the next one.
    for (kind, n), (_, following) in zip(marks, marks[1:]):
        if kind != "end":
            times[kind].append((stamps[following] - stamps[n]) / 1e6 / runs)
    return times


def timing(exe, processes, rounds, runs):
    kit = os.path.join(WORK, "timing-kit")
    io = os.path.join(WORK, "timing-io")
    driver = driver_bytes(1024 * 1024)
    small = driver_bytes(5000)
    make_kit(kit, exe, {"A": (driver, []), "B": (small, [])})
    target = "C:\\DRIVERS\\QZDEVICE.SYS"
    phases = {}
    for letter, size in (("A", "large"), ("B", "small")):
        phases["install " + size] = ["del " + target,
                                     f"{letter}:\\QZSETUP.EXE C:\\DRIVERS /B > NUL"]
        phases["copy " + size] = ["del " + target,
                                  f"copy /b {letter}:\\QZDEVICE.SYS {target} > NUL"]
    print(f"1 MB driver: QZSETUP C:\\DRIVERS /B (the whole install) against COPY /B of the same"
          f" file, each\n  after a DEL of the target; per setting {processes} DOSBox runs of "
          f"{rounds} rounds of {runs} of each;\n  ms per copy: median (min to max) over the "
          f"rounds. \"1 MB more\": the same less a run with\n  a {len(small)}-byte driver, the "
          f"time the 1 MB itself takes")
    figures = []
    for cycles, about in SETTINGS:
        times = {kind: [] for kind in phases}
        per_process = []
        for _ in range(processes):
            got = timing_process(kit, io, phases, cycles, rounds, runs, driver)
            if got is None:
                print(f"cycles={cycles}: the run did not finish as it should (see {io})")
                return 1
            for kind in phases:
                times[kind] += got[kind]
            per_process.append(statistics.median(
                [i / c for i, c in zip(got["install large"], got["copy large"])]))
        # Per round, so that each ratio compares phases run close together.
        whole = [i / c for i, c in zip(times["install large"], times["copy large"])]
        more = {kind: [a - b for a, b in zip(times[kind + " large"], times[kind + " small"])]
                for kind in ("install", "copy")}
        marginal = [i / c for i, c in zip(more["install"], more["copy"])]
        print(f"cycles={cycles} ({about}):")
        print(f"  QZSETUP            {spread(times['install large'])}")
        print(f"  COPY /B            {spread(times['copy large'])}")
        print(f"  ratio              {spread(whole, 2)}   per round; goal: at most 1")
        print(f"  QZSETUP, 1 MB more {spread(more['install'])}")
        print(f"  COPY /B, 1 MB more {spread(more['copy'])}")
        print(f"  ratio              {spread(marginal, 2)}   per round")
        print("  ratio, median of each DOSBox run: " +
              ", ".join(f"{r:.2f}" for r in per_process))
        m = statistics.median
        figures.append(f"{cycles.replace(' ', '_')} {m(times['install large']):.1f} "
                       f"{m(times['copy large']):.1f} {m(whole):.2f} {min(whole):.2f} "
                       f"{max(whole):.2f} {m(more['install']):.1f} {m(more['copy']):.1f} "
                       f"{m(marginal):.2f} {min(marginal):.2f} {max(marginal):.2f} "
                       f"{processes} {min(per_process):.2f} {max(per_process):.2f}")
    for f in figures:
        print("figure-line timing " + f)
    return 0


def main(argv):
    if len(argv) >= 6 and argv[1] == "memory":
        return memory(*argv[2:6])
    if len(argv) >= 3 and argv[1] == "timing":
        counts = [int(a) for a in argv[3:6]] + [3, 5, 4][len(argv[3:6]):]
        return timing(argv[2], *counts)
    print("\n".join(__doc__.strip().splitlines()[3:5]), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
