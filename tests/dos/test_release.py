"""The release checks, group `release`: scripts/dist makes dist/ and
scripts/check-release checks it (its own PASS/FAIL lines stand in the
failure text)."""

import os
import subprocess

import pytest

from dos import fixtures

pytestmark = [pytest.mark.group("release"), pytest.mark.xdist_group("release")]
made = {}


def script(name):
    if name not in made:
        done = subprocess.run([os.path.join(fixtures.REPO, "scripts", name)],
                              cwd=fixtures.REPO, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        made[name] = done.returncode, done.stdout.decode(errors="replace")
    return made[name]


def test_dist():
    status, text = script("dist")
    if status:
        pytest.fail(f"scripts/dist ended with status {status}:\n{text[-4000:]}", pytrace=False)


def test_check_release():
    if script("dist")[0]:
        pytest.fail("no release: scripts/dist failed", pytrace=False)
    status, text = script("check-release")
    if status:
        failed = "\n".join(line for line in text.splitlines() if not line.startswith("PASS"))
        pytest.fail(f"scripts/check-release ended with status {status}:\n{failed}",
                    pytrace=False)
