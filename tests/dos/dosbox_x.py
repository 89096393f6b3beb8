"""The DOSBox-X backend: the only place of the tree that configures and
starts DOSBox-X, the WebAssembly build of the npm package `emulators`
(pinned by dosbox-x/package-lock.json; `npm ci` there installs it), run
headless by Node.js through dosbox-x/run.js.

    run(folder, lines, timeout=30) -> Result(finished, seconds, error)

runs the batch `lines` in a DOSBox-X of its own: every file under `folder`
is copied into the emulator's file system, where folder/IO is mounted as Y:
and holds RUN.BAT (the lines), EL.BAT and ELN.BAT; afterwards `folder`
holds the files as DOSBox-X left them and folder/dosbox-x.log its console
with the time of each line.
The lines mount the drives they need (mount_line, with paths relative to
`folder`). One Node process per Python process runs these one after another.
finished is False when the batch did not end within `timeout` seconds;
error tells why there was no run at all (DOSBox-X failed, run.js gave no
answer), else it is None.
"""

import json
import os
import re
import select
import subprocess
import time
import zipfile
from collections import namedtuple

from .batch import error_level_batches, write_dos_text
from .dosbox import IO_DRIVE, SILENT

HERE = os.path.dirname(os.path.abspath(__file__))
NODE_DIR = os.path.join(HERE, "dosbox-x")
PACKAGE = "emulators"
VERSION = "8.4.2"
# Debian 12's Node.js; run.js needs nothing newer than it.
MIN_NODE = 18
IO_FOLDER = "IO"
# Where the files of `folder` are inside the emulator.
ROOT = "/home/web_user"
SENTINEL = "QZ-BATCH-ENDED"
SCREEN = "screen.txt"
Result = namedtuple("Result", "finished seconds error")

# The BIOS's logo is skipped and the cycles are fixed: else DOSBox-X spends
# a second of its BIOS's time before the autoexec, at the slow start of
# cycles=max.
CONF = """[dosbox]
memsize=16
startbanner=false
fastbioslogo=true
[cpu]
core=normal
cputype=386
cycles=fixed {cycles}
"""+SILENT+"""[autoexec]
mount {io} "{root}/{io_folder}"
call {io}:\\RUN.BAT
echo {sentinel}
"""
CYCLES = 200000


def node_version():
    """Node.js's major version, or None when there is no node."""
    try:
        out = subprocess.run(["node", "--version"], capture_output=True, text=True,
                             timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    m = re.match(r"v(\d+)\.", out)
    return int(m.group(1)) if m else None


def available():
    """(True, "") or (False, why DOSBox-X cannot run here)."""
    major = node_version()
    if major is None:
        return False, "node is not installed (scripts/ensure-packages nodejs)"
    if major < MIN_NODE:
        return False, f"Node.js {major} is too old: DOSBox-X's package needs {MIN_NODE} or later"
    try:
        with open(os.path.join(NODE_DIR, "node_modules", PACKAGE, "package.json")) as f:
            version = json.load(f).get("version")
    except (OSError, ValueError):
        version = None
    if version != VERSION:
        return False, (f"{PACKAGE} {VERSION} is not installed in tests/dos/dosbox-x "
                       "(npm ci there; scripts/test does it)")
    return True, ""


def inner(folder, path):
    """A host path under `folder` as DOSBox-X sees it."""
    return f"{ROOT}/{os.path.relpath(path, folder)}"


def mount_line(drive, folder):
    """The command that gives an images.Drive of `folder` its letter."""
    if drive.kind == "host":
        return f'mount {drive.letter} "{inner(folder, drive.root)}"'
    place = inner(folder, drive.image)
    if drive.kind == "floppy":
        return f'imgmount {drive.letter} "{place}" -t floppy'
    return f'imgmount {drive.letter} "{place}" -t hdd -size 512,63,16,{drive.size}'


class Node:
    """The Node process of this Python process, started at its first job;
    its standard error goes to node.err in the folder of the first job's
    folder."""

    process = None

    @classmethod
    def job(cls, request, timeout):
        """run.js's answer to one request, or None when it gave none within
        `timeout` or ended (the next job then starts another)."""
        if cls.process is None or cls.process.poll() is not None:
            err = os.path.join(os.path.dirname(request["dir"]), "node.err")
            with open(err, "ab") as f:
                cls.process = subprocess.Popen(["node", os.path.join(NODE_DIR, "run.js")],
                                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                               stderr=f, cwd=NODE_DIR)
        p = cls.process
        p.stdin.write((json.dumps(request) + "\n").encode())
        p.stdin.flush()
        end = time.monotonic() + timeout
        answer = None
        while time.monotonic() < end:
            ready, _, _ = select.select([p.stdout], [], [], max(0.0, end - time.monotonic()))
            if ready:
                line = p.stdout.readline()
                answer = json.loads(line) if line else None
                break
        if answer is not None and not answer.get("error"):
            return answer
        # After the emulator's own failure run.js ends: the next job goes to
        # a Node process of its own, not into the pipe of this one.
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        cls.process = None
        return answer


def run(folder, lines, timeout=30):
    io_dir = os.path.join(folder, IO_FOLDER)
    os.makedirs(io_dir, exist_ok=True)
    write_dos_text(os.path.join(io_dir, "RUN.BAT"), ["@echo off"] + lines)
    for name, lines_of in error_level_batches(IO_DRIVE).items():
        write_dos_text(os.path.join(io_dir, name), lines_of)
    conf = CONF.format(cycles=CYCLES, io=IO_DRIVE, root=ROOT, io_folder=IO_FOLDER,
                       sentinel=SENTINEL)
    log = os.path.join(folder, "dosbox-x.log")
    # The folder goes in as a zip file: the package makes no empty directory
    # of a list of files.
    bundle = folder.rstrip("/") + ".zip"
    with zipfile.ZipFile(bundle, "w", zipfile.ZIP_STORED) as z:
        for top, dirs, files in os.walk(folder):
            for name in dirs + files:
                z.write(os.path.join(top, name), os.path.relpath(os.path.join(top, name), folder))
    request = {"bundle": bundle, "dir": folder, "conf": conf, "sentinel": SENTINEL,
               "timeout": timeout, "screen": os.path.join(folder, SCREEN), "log": log}
    # The emulator's own start and the file tree's way back come on top.
    answer = Node.job(request, timeout + 60)
    os.remove(bundle)
    if answer is None:
        return Result(False, None, f"run.js gave no answer (see {os.path.dirname(folder)}/node.err)")
    return Result(answer.get("finished", False), answer.get("seconds"), answer.get("error"))
