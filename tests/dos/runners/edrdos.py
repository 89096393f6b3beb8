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


# Measured: a "?" before the keyword asks at boot, also with a quoted text
# behind it ('?"Load it?"DEVICE=' prints the text alone as its question), as
# does one behind the keyword (DEVICE?=); Y or Enter starts the driver, and the boot check answers Y
# (qemu.EDRDOS.boot_question). "!", "1?" and "12?" are not prefixes here but
# an invalid command, and the line starts nothing.
PREFIX = re.compile(rb'[ \t]*(\?[ \t]*(?:"[^"]*")?|!|[0-9]+\?)?[ \t]*(.*)', re.S)
ASKED_BEHIND = re.compile(rb"([A-Za-z]+)\?(?=[ \t]*=)")


def line_at_boot(config, line):
    """A line as this kernel reads it, a question at boot answered Y: (the
    line without its "?", None), or (None, None) for one it refuses."""
    prefix, rest = PREFIX.match(line).groups()
    if prefix is not None and not prefix.startswith(b"?"):
        return None, None
    return ASKED_BEHIND.sub(rb"\1", rest, count=1), None


def run(chosen, work):
    """{row name: problems}, one qemu boot (and boot check) after another."""
    return qemu.run_rows(chosen, work, KERNEL, line_at_boot)
