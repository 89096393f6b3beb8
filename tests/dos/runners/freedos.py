"""The freedos runner: each row on the FreeDOS kernel in qemu (qemu.py),
booted once per row from the row's own A: made bootable; then, for a row
that ends in success with a DEVICE line naming a driver of
qemu.BOOT_DRIVERS, a boot of what the row left, to see the kernel start that
driver as the line says (qemu.boot_checks, with FreeDOS's line prefixes read
here)."""

import re

from .. import qemu

NAME = "freedos"
# Whether rows run the real QZSETUP.EXE (the simulation runs the product
# linked into qz_sim_row).
NEEDS_INSTALLER = True
BATCH = False
KERNEL = qemu.FREEDOS


def available():
    return qemu.available(KERNEL)


MENU_PREFIX = re.compile(rb"[ \t]*(!|\?|[0-9]+\?)?[ \t]*(.*)", re.S)


def menu_choice(config):
    """The menu choice the FreeDOS kernel takes at boot: MENUDEFAULT=N,0
    makes it take N at once; None without one."""
    found = re.search(rb"^[ \t]*MENUDEFAULT[ \t]*=[ \t]*([0-9])", config, re.M | re.I)
    return found.group(1) if found else None


def line_at_boot(config, line):
    """A line of `config` as the FreeDOS kernel reads it under the file's
    menu choice: (the line behind its prefix, or None when the kernel skips
    it under that choice), or (None, "asks") for a "?" line (a boot would
    wait for a key), or (None, "no choice") for a menu line without
    MENUDEFAULT."""
    prefix, rest = MENU_PREFIX.match(line).groups()
    if prefix is None or prefix == b"!":
        return rest, None
    if prefix == b"?":
        return None, "asks"
    choice = menu_choice(config)
    if choice is None:
        return None, "no choice"
    return (rest if choice in prefix[:-1] else None), None


def run(chosen, work):
    """{row name: problems}, one qemu boot (and boot check) after another."""
    return qemu.run_rows(chosen, work, KERNEL, line_at_boot)
