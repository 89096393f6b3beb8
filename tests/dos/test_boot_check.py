"""The boot check itself, as tests of the runners of real kernels (freedos,
edrdos): each case of boot_checks.cases(kernel) and of
boot_checks.AS_LEFT_CASES boots once and the check must come out as the
case says."""

import os

import pytest

from dos import boot_checks
from dos.runners import WORK, edrdos, freedos

RUNNERS = (freedos, edrdos)


def params(cases_of):
    return [pytest.param(runner, case, id=f"{runner.NAME}::{case[0]}",
                         marks=pytest.mark.group(runner.NAME))
            for runner in RUNNERS for case in cases_of(runner)]


drives_made = {}


def drives(runner):
    able, why = runner.available()
    if not able:
        pytest.skip(f"{runner.NAME} skipped: {why}")
    if runner.NAME not in drives_made:
        work = os.path.join(WORK, "boot-check", runner.NAME, str(os.getpid()))
        os.makedirs(work, exist_ok=True)
        drives_made[runner.NAME] = work, boot_checks.make_drives(work, runner.KERNEL)
    return drives_made[runner.NAME]


@pytest.mark.parametrize("runner,case", params(lambda r: boot_checks.cases(r.NAME)))
def test_boot_check(runner, case):
    work, (floppies, hdds) = drives(runner)
    good, text = boot_checks.run_case(work, floppies, hdds, case, kernel=runner.KERNEL)
    if not good:
        pytest.fail(text, pytrace=False)


@pytest.mark.parametrize("runner,case",
                         params(lambda r: boot_checks.AS_LEFT_CASES[r.NAME]))
def test_boot_check_as_left(runner, case):
    work, (_, hdds) = drives(runner)
    good, text = boot_checks.run_as_left_case(work, hdds, case, runner.KERNEL)
    if not good:
        pytest.fail(text, pytrace=False)
