"""The runners of the scenario rows, one module each. A runner module has

    NAME                  its name in test names, in the tables' `runners`
                          and `[NAME]` lines and in the closing lines
    BATCH                 True when it runs all chosen rows at once (one
                          emulator process), False when row by row
    NEEDS_INSTALLER       True when rows run build/dos/QZSETUP.EXE
    available()           (True, "") or (False, why it cannot run here)
    run(cases, work)      {row name: problems} for those case.Case; work is
                          a folder of its own for what it makes
    ECHOES_KEYS           (optional, True when left out) whether a key read
                          through function 01h from a redirected file is
                          echoed, as MS-DOS does
    KERNEL                (a runner of a real kernel in qemu only) its
                          qemu.Kernel: the boot check's cases and the
                          console rows then run on it too
    RERUNS                (optional) {row name: runs started again}, where a
                          runner runs a row again after its emulator itself
                          failed

and judges every run with case.Case.judge. MODULES is the one list of them:
a runner is its module and its line there.
"""

import functools
import importlib
import os

from .. import fixtures

# In the order of the closing lines.
MODULES = ("sim", "dosbox", "dosbox_x", "freedos", "freedos13", "edrdos")

# What the runners make, one folder each.
WORK = os.path.join(fixtures.REPO, "build", "test-work")
INSTALLER = os.environ.get("QZ_INSTALLER") or os.path.join(fixtures.REPO, "build", "dos",
                                                           "QZSETUP.EXE")


@functools.cache
def all_runners():
    """NAME -> module of every runner. Imported on first use: the runners
    read the tables, and the tables' reader asks here which runners there are."""
    modules = [importlib.import_module(f"{__name__}.{name}") for name in MODULES]
    return {module.NAME: module for module in modules}


def names():
    return tuple(all_runners())


def echoes_keys(name):
    return getattr(all_runners()[name], "ECHOES_KEYS", True)


def kernel_runners():
    """The runners of real kernels in qemu (those with a KERNEL)."""
    return [module for module in all_runners().values() if hasattr(module, "KERNEL")]
