"""The boot check itself, as tests of the freedos runner: each case of
boot_checks.CASES and boot_checks.AS_LEFT_CASES boots once and the check
must come out as the case says."""

import os

import pytest

from dos import boot_checks, qemu
from dos.runners import WORK

pytestmark = pytest.mark.group("freedos")


@pytest.fixture(scope="module")
def drives():
    able, why = qemu.available()
    if not able:
        pytest.skip(f"freedos skipped: {why}")
    work = os.path.join(WORK, "boot-check", str(os.getpid()))
    os.makedirs(work, exist_ok=True)
    return work, boot_checks.make_drives(work)


@pytest.mark.parametrize("case", boot_checks.CASES, ids=[c[0] for c in boot_checks.CASES])
def test_boot_check(drives, case):
    work, (floppies, hdds) = drives
    good, text = boot_checks.run_case(work, floppies, hdds, case)
    if not good:
        pytest.fail(text, pytrace=False)


@pytest.mark.parametrize("case", boot_checks.AS_LEFT_CASES,
                         ids=[c[0] for c in boot_checks.AS_LEFT_CASES])
def test_boot_check_as_left(drives, case):
    work, (_, hdds) = drives
    good, text = boot_checks.run_as_left_case(work, hdds, case)
    if not good:
        pytest.fail(text, pytrace=False)
