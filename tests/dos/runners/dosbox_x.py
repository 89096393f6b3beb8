"""The dosbox-x runner: each row in a DOSBox-X of its own (the backend is
dosbox_x.py), on its own images or host directories, with its keys, output
and exit status in files on DOSBox-X's I/O drive; the rows of one pytest
worker one after another in its one Node process."""

import os
import shutil

from .. import batch, case, dosbox_x, images

NAME = "dosbox-x"
# Whether rows run the real QZSETUP.EXE (the simulation runs the product
# linked into qz_sim_row).
NEEDS_INSTALLER = True
BATCH = False
# The names DOSBox-X's shell puts into the environment that a row clears.
# PATH stays, as in DOSBox 0.74: a program started with an environment that
# is empty does not find its own path behind it in DOSBox-X.
SHELL_ENV = ["BLASTER", "COMSPEC", "PROMPT"]
IO = f"{dosbox_x.IO_DRIVE}:\\QZ"
# A row is run again, on fresh drives, only where the emulator itself failed
# (so no judgement was made), up to ATTEMPTS runs in all; RERUNS holds the
# runs each row was started again, for the closing lines.
ATTEMPTS = 3
RERUNS = {}


def available():
    return dosbox_x.available()


def run(chosen, work):
    """{row name: problems}, each row in a DOSBox-X of its own."""
    return {row.sc.name: run_one(row, work) for row in chosen}


def run_one(row, work):
    for attempt in range(ATTEMPTS):
        folder = os.path.join(work, row.sc.name)[:200]
        setup = seed(row, folder)
        if isinstance(setup, list):
            return setup
        drives, before, io_dir = setup
        try:
            lines = setup_lines(row.sc, folder, drives)
        except ValueError as e:
            return [f"setup: {e}"]
        result = dosbox_x.run(folder, lines)
        if not result.error:
            break
    RERUNS[row.sc.name] = attempt
    log = os.path.join(folder, "dosbox-x.log")
    status = batch.parse_status(batch.read_back(os.path.join(io_dir, "QZ.RC")))
    out = batch.read_back(os.path.join(io_dir, "QZ.OUT"))
    if result.error:
        run = case.Run("crashed", detail=f"{result.error} ({ATTEMPTS} times); see {log}")
    elif not result.finished:
        run = case.Run("hung", detail=f"DOSBox-X did not end the batch in time; see {log}")
    elif status is None or out is None:
        run = case.Run("no-status", detail=f"see {log}")
    else:
        run = case.Run("exited", status, out, before, images.snapshot(drives))
    problems = row.judge(run)
    if run.outcome != "exited":
        return problems
    problems += images.fsck_faults(drives)
    return problems


def seed(row, folder):
    """(drives, snapshot before, I/O folder) of the row made afresh in
    `folder`, or its setup problems."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        drives = case.image_drives(row, folder)
        before = images.snapshot(drives)
    except (images.DiskError, case.CaseError) as e:
        return [f"setup: {e}"]
    io_dir = os.path.join(folder, dosbox_x.IO_FOLDER)
    os.makedirs(io_dir)
    with open(os.path.join(io_dir, "QZ.KEY"), "wb") as f:
        f.write(row.sc.keys)
    return drives, before, io_dir


def setup_lines(sc, folder, drives):
    # A second mount of a folder of a host drive, after the drives.
    aliases = [f'mount {letter} "{dosbox_x.inner(folder, drives[a["dir"][0]].host(a["dir"]))}"'
               for letter, a in sorted(sc.aliases.items())]
    return ([dosbox_x.mount_line(d, folder) for d in drives.values()] + aliases +
            [f"ver set {sc.version[0]} {sc.version[1]}"] +
            batch.command_lines(sc, IO, SHELL_ENV))
