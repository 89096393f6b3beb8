"""The freedos13 runner: the freedos runner's rows, boot checks and console
rows on FreeDOS 1.3 (kernel 2043, FreeCOM 0.85a; qemu.FREEDOS13), whose
kernel reads a line of the start-up file as 2040 does (freedos.line_at_boot)
and also reads CHAIN= lines."""

from .. import qemu
from . import freedos

NAME = "freedos13"
NEEDS_INSTALLER = True
BATCH = False
KERNEL = qemu.FREEDOS13
line_at_boot = freedos.line_at_boot


def available():
    return qemu.available(KERNEL)


def run(chosen, work):
    """{row name: problems}, one qemu boot (and boot check) after another."""
    return qemu.run_rows(chosen, work, KERNEL, line_at_boot)
