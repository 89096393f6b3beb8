"""The sim runner: each row on the simulated MS-DOS, through qz_sim_row
(tests/dos/runners/sim_row.cpp, built by the host build with the sanitizers
of qz_tests), which seeds the machine as told, runs the whole program from
its startup and reports what the run left; case.Case judges it."""

import os
import subprocess

from .. import case
from .. import fixtures

NAME = "sim"
# Whether rows run the real QZSETUP.EXE (the simulation runs the product
# linked into qz_sim_row).
NEEDS_INSTALLER = False
BATCH = False
# What a drive has free in the simulation when its line names no figure.
DEFAULT_FREE = 1000000
PROGRAM = os.environ.get("QZ_SIM_ROW") or os.path.join(fixtures.REPO, "build", "host",
                                                        "qz_sim_row")
# Ends a run that the simulation never ends (a program waiting for ever).
TIMEOUT = 60


def available():
    if not os.access(PROGRAM, os.X_OK):
        return False, f"no {PROGRAM} (cmake --preset host && cmake --build --preset host)"
    return True, ""


def hexed(data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return data.hex() or "-"


def unhex(text):
    return b"" if text == "-" else bytes.fromhex(text)


def description(row):
    """The machine of a row as qz_sim_row reads it."""
    sc = row.sc
    lines = [f"dos {sc.version[0]} {sc.version[1]}"]
    if sc.oem is not None:
        lines.append(f"oem {sc.oem}")
    if sc.build is not None:
        lines.append(f"build {sc.build}")
    # Before any file: names on the disks keep the form they were made in.
    lines += [f"fold {a} {b}" for a, b in sc.folds]
    for letter, d in sorted(sc.drives.items()):
        lines.append(f"drive {letter} {DEFAULT_FREE if d['free'] is None else d['free']}")
    lines += [f"env {hexed(e)}" for e in sc.env]
    for item in row.seeds():
        if item[0] == "dir":
            lines.append(f"dir {hexed(item[1])} {item[2]}")
        else:
            lines.append(f"file {hexed(item[1])} {item[2]} {hexed(item[3])}")
    # After the directories they stand for are made.
    for letter, alias in sorted(sc.aliases.items()):
        how = "mount" if alias["how"] == "network" else alias["how"]
        lines.append(f"alias {letter} {how} {hexed(alias['dir'])}")
        if alias["network"]:
            lines.append(f"network {letter} {hexed(alias['network'])}")
    # After every file, on the joined drive too.
    lines += [f"join {letter} {hexed(directory)}" for letter, directory in sorted(sc.joins.items())]
    program, tail = row.program()
    lines += [f"current {hexed(sc.current)}", f"program {hexed(program)}",
              f"tail {hexed(tail)}", f"keys {hexed(sc.keys)}"]
    return "\n".join(lines) + "\n"


def parse_report(text):
    """The Run of qz_sim_row's report, or None when it is not whole."""
    run = case.Run("crashed")
    whole = False
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        key = words[0]
        if key in ("before", "after") and len(words) == 4:
            path = unhex(words[1]).upper().decode("latin-1")
            attr = int(words[2]) & case.ATTR_MASK
            entry = (attr, None if words[3] == "dir" else unhex(words[3]))
            (run.before if key == "before" else run.after)[path] = entry
        elif key == "outcome":
            run.outcome = words[1]
        elif key == "status":
            run.status = int(words[1])
        elif key == "out":
            run.out = unhex(words[1])
        elif key == "open":
            run.open_files = int(words[1])
        elif key == "allocated":
            run.allocated = int(words[1])
        elif key == "end":
            whole = True
    return run if whole else None


def run_row(row):
    try:
        done = subprocess.run([PROGRAM], input=description(row).encode("ascii"),
                              capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return case.Run("hung", detail=f"qz_sim_row still running after {TIMEOUT} s")
    run = parse_report(done.stdout.decode("ascii", "replace"))
    if run is None or done.returncode != 0:
        return case.Run("crashed", detail=f"qz_sim_row ended with status {done.returncode}:\n"
                         + done.stderr.decode(errors="replace")[-3000:])
    return run


def run(chosen, work):
    """{row name: problems} of each row."""
    results = {}
    for row in chosen:
        try:
            results[row.sc.name] = row.judge(run_row(row))
        except case.CaseError as e:
            results[row.sc.name] = [f"setup: {e}"]
    return results
