"""The dosbox runner: every chosen row in one DOSBox 0.74 process (the
backend is dosbox.py), each on its own images or host directories, with its
keys, output and exit status in files on DOSBox's I/O drive."""

import os
import shutil

from .. import batch, case as cases, dosbox, images

NAME = "dosbox"
NEEDS_INSTALLER = True
# All rows in one process: DOSBox starts in about a second, a row takes
# a tenth of that.
BATCH = True


def available():
    return dosbox.available()


def run(chosen, work):
    """{row name: problems}: all rows in one DOSBox process."""
    shutil.rmtree(work, ignore_errors=True)
    io_dir = os.path.join(work, "io")
    os.makedirs(io_dir)
    results, ready, lines = {}, [], []
    for i, case in enumerate(chosen, 1):
        sc, tag = case.sc, f"S{i:03d}"
        try:
            folder = os.path.join(work, f"{tag}-{sc.name}")[:200]
            os.makedirs(folder)
            drives = cases.image_drives(case, folder)
            before = images.snapshot(drives)
            with open(os.path.join(io_dir, f"{tag}.KEY"), "wb") as f:
                f.write(sc.keys)
            io = f"{dosbox.IO_DRIVE}:\\{tag}"
            # DOSBox keeps only PATH=Z:\ of its own; COMSPEC is always
            # cleared, and state carries over to the next row in the process.
            # A second mount of a folder of a host drive, after the drives.
            aliases = [(letter, drives[a["dir"][0]].host(a["dir"]))
                       for letter, a in sorted(sc.aliases.items())]
            lines += ([f"echo {tag} {sc.name}"] +
                      [dosbox.mount_line(d) for d in drives.values()] +
                      [f'mount {letter} "{host_dir}"' for letter, host_dir in aliases] +
                      [f"ver set {sc.version[0]} {sc.version[1]}"] +
                      batch.command_lines(sc, io, ["COMSPEC"]) +
                      ["z:"] + [f"set {n}=" for n in batch.env_names(sc, ["COMSPEC"])] +
                      ["ver set 5 0"] +
                      [f"mount -u {letter}" for letter, _ in aliases] +
                      [dosbox.unmount_line(d) for d in drives.values()])
            ready.append((case, tag, drives, before))
        except (images.DiskError, cases.CaseError, ValueError) as e:
            results[case.name] = [f"setup: {e}"]
    timeout = 30 + 5 * len(ready)
    finished = dosbox.run(io_dir, lines, timeout=timeout)
    for case, tag, drives, before in ready:
        base = os.path.join(io_dir, tag)
        status = batch.parse_status(batch.read_back(base + ".RC"))
        if status is None:
            detail = ("" if finished else f"DOSBox did not finish within {timeout} s; ") + \
                f"see {io_dir}/dosbox.log"
            run = cases.Run("no-status", detail=detail)
        else:
            run = cases.Run("exited", status, batch.read_back(base + ".OUT") or b"", before,
                            images.snapshot(drives))
        results[case.name] = case.judge(run)
    return results
