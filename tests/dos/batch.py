"""Batch files for the DOS runners, the same on DOSBox, FreeDOS and EDR-DOS."""

import re


def error_level_batches(drive):
    """{name: lines} of EL.BAT and the ELN.BAT it calls, both in the root of
    `drive` (a letter): `call X:\\EL.BAT FILE` after a program turns its
    ERRORLEVEL into `rc N` in FILE. Status 0 is told by the first line, as
    a shell reads a batch file line by line from the disk and a long one
    costs time; any other goes through a descending chain of IF ERRORLEVEL N,
    which holds for every code N and above. No line writes the file under
    an IF: DOSBox opens such a redirection even when the IF is false, and
    SvarCOM writes nothing into it (it prints the text on the screen), so
    every IF is a GOTO."""
    chain = ["@echo off"]
    chain += [f"if errorlevel {n} goto e{n}" for n in range(255, 0, -1)]
    for n in range(255, 0, -1):
        # The space keeps "1>" from being read as a handle number.
        chain += [f":e{n}", f"echo rc {n} >%1", "goto end"]
    chain.append(":end")
    return {"EL.BAT": ["@echo off", "if errorlevel 1 goto other", "echo rc 0 >%1", "goto end",
                       ":other", f"call {drive}:\\ELN.BAT %1", ":end"],
            "ELN.BAT": chain}


def read_back(path):
    """The bytes of a host file (a run's output, a built fixture), or None
    when there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def parse_status(data):
    """The N of the `rc N` that the batch above wrote, or None."""
    m = re.search(rb"rc (\d+)", data or b"")
    return int(m.group(1)) if m else None


def dos_text(lines):
    # A line's characters are its bytes (a row's name beyond ASCII).
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def write_dos_text(path, lines):
    with open(path, "wb") as f:
        f.write(dos_text(lines))


def command_text(line):
    """A command line as a batch file must hold it to run it as typed."""
    if any(c in line for c in "<>|"):
        raise ValueError(f"run line {line!r}: < > | belong to the runner")
    return line.replace("%", "%%")


def env_names(sc, present):
    return sorted({e.split("=", 1)[0].upper() for e in sc.env} | set(present))


def command_lines(sc, io, present, launcher=None):
    """From the shell's prompt to the status in {io}.RC for the row `sc`:
    clears the names the shell has (`present`) and those the row sets, sets
    the row's and runs its line as typed; the row's DOS version aside, which
    each runner sets its own way. launcher: a program that starts the row's
    program with the row's environment itself (the shell's stays as it is),
    run in place of the line."""
    if launcher:
        setting, command = [], launcher
    else:
        setting = ([f"set {n}=" for n in env_names(sc, present)] +
                   [f"set {command_text(e)}" for e in sc.env])
        command = command_text(sc.run)
    return setting + [
        f"{sc.current[0]}:",
        f"cd {sc.current[2:] or chr(92)}",
        f"{command} < {io}.KEY > {io}.OUT",
        f"call {io[:2]}\\EL.BAT {io}.RC",
    ]
