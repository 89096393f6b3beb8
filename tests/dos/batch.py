"""Batch files for the DOS runners, the same on DOSBox and on FreeDOS."""

import re


def error_level_batch():
    """Turns ERRORLEVEL into `rc N` in the file named by %1. IF ERRORLEVEL N
    holds for every code N and above, so a descending chain finds it; the
    line that writes is reached through GOTO, because DOSBox opens a
    redirection even when the IF before it is false."""
    lines = ["@echo off"]
    lines += [f"if errorlevel {n} goto e{n}" for n in range(255, -1, -1)]
    for n in range(255, -1, -1):
        # The space keeps "0>" from being read as a handle number.
        lines += [f":e{n}", f"echo rc {n} >%1", "goto end"]
    lines.append(":end")
    return lines


def parse_status(data):
    """The N of the `rc N` that the batch above wrote, or None."""
    m = re.search(rb"rc (\d+)", data or b"")
    return int(m.group(1)) if m else None


def dos_text(lines):
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def write_dos_text(path, lines):
    with open(path, "wb") as f:
        f.write(dos_text(lines))


def command_text(line):
    """A command line as a batch file must hold it to run it as typed."""
    if any(c in line for c in "<>|"):
        raise ValueError(f"run line {line!r}: < > | belong to the runner")
    return line.replace("%", "%%")
