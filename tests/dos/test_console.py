"""The rows at the console (console_rows.ROWS), as tests of the runners of
real kernels (freedos, edrdos)."""

import os

import pytest

from dos import console_rows
from dos.runners import WORK, edrdos, freedos
from dos.test_rows import installer


@pytest.mark.parametrize("runner,row", [
    pytest.param(runner, row, id=f"{runner.NAME}::{row['name']}",
                 marks=pytest.mark.group(runner.NAME))
    for runner in (freedos, edrdos) for row in console_rows.ROWS])
def test_console(runner, row):
    able, why = runner.available()
    if not able:
        pytest.skip(f"{runner.NAME} skipped: {why}")
    faults = console_rows.run_row(installer(), row,
                                  os.path.join(WORK, "console", runner.NAME, row["name"]),
                                  runner.KERNEL)
    if faults:
        pytest.fail("\n".join(faults), pytrace=False)
