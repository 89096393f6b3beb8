"""The rows at FreeDOS's console (console_rows.ROWS), as tests of the freedos
runner."""

import os

import pytest

from dos import console_rows, qemu
from dos.runners import WORK
from dos.test_rows import installer

pytestmark = pytest.mark.group("freedos")


@pytest.mark.parametrize("row", console_rows.ROWS, ids=[r["name"] for r in console_rows.ROWS])
def test_console(row):
    able, why = qemu.available()
    if not able:
        pytest.skip(f"freedos skipped: {why}")
    faults = console_rows.run_row(installer(), row, os.path.join(WORK, "console", row["name"]))
    if faults:
        pytest.fail("\n".join(faults), pytrace=False)
