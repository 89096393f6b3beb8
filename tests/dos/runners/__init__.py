"""The runners of the scenario rows, one module each. A runner module has

    NAME                  its name in test names and in the closing lines
    BATCH                 True when it runs all chosen rows at once (one
                          emulator process), False when row by row
    NEEDS_INSTALLER       True when rows run build/dos/QZSETUP.EXE
    available()           (True, "") or (False, why it cannot run here)
    run(cases, work)      {row name: problems} for those case.Case; work is
                          a folder of its own for what it makes
    RERUNS (optional)     {row name: runs started again}, where a runner runs
                          a row again after its emulator itself failed

and judges every run with case.Case.judge.
"""

import os

from .. import fixtures
from . import dosbox, dosbox_x, edrdos, freedos, sim

# What the runners make, one folder each.
WORK = os.path.join(fixtures.REPO, "build", "test-work")
INSTALLER = os.environ.get("QZ_INSTALLER") or os.path.join(fixtures.REPO, "build", "dos",
                                                           "QZSETUP.EXE")

RUNNERS = {module.NAME: module for module in (sim, dosbox, dosbox_x, freedos, edrdos)}
