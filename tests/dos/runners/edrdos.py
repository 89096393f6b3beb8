"""The edrdos runner: each row on the Enhanced DR-DOS kernel with SvarCOM in
qemu (qemu.py, qemu.EDRDOS), as the freedos runner runs them on FreeDOS:
booted once per row, the program started through QZEXEC.COM with the row's
environment, then the boot check of what a success left, the start-up file
(DCONFIG.SYS before CONFIG.SYS) read as this kernel reads its lines."""

import re

from .. import qemu

NAME = "edrdos"
NEEDS_INSTALLER = True
BATCH = False
KERNEL = qemu.EDRDOS


def available():
    return qemu.available(KERNEL)


# Measured: a "?" before the keyword asks at boot (Y or Enter starts the
# driver), also with a quoted question text behind it ('?"Load it?"DEVICE=',
# which prints the text alone), as does a "?" behind it (DEVICE?=); "!",
# "1?" and "12?" are not prefixes here but an invalid command, and the line
# starts nothing.
PREFIX = re.compile(rb'[ \t]*(\?[ \t]*(?:"[^"]*")?|!|[0-9]+\?)?[ \t]*(.*)', re.S)


def line_at_boot(config, line):
    """A line as this kernel reads it: (the line, None); (None, None) for
    one it refuses; (the line behind its "?", "asks") for one asked for at
    boot, booted answering Y; (None, "asks") for a DEVICE?= line (its
    question is not answered here)."""
    prefix, rest = PREFIX.match(line).groups()
    if re.match(rb"[ \t]*[A-Za-z]+\?[ \t]*=", rest):
        return None, "asks"
    if prefix is not None and prefix.startswith(b"?"):
        return rest, "asks"
    if prefix is not None:
        return None, None
    return rest, None


def run(chosen, work):
    """{row name: problems}, one qemu boot (and boot check) after another."""
    return qemu.run_rows(chosen, work, KERNEL, line_at_boot)
