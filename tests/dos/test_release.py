"""The release checks, group `release`: scripts/dist makes dist/, then
scripts/check-release runs once and each of its checks (the fixed set that
`scripts/check-release --list` names) is a test of its own, judged from its
PASS or FAIL line."""

import os
import subprocess

import pytest

from dos import fixtures

pytestmark = [pytest.mark.group("release"), pytest.mark.xdist_group("release")]
CHECK_RELEASE = os.path.join(fixtures.REPO, "scripts", "check-release")
made = {}


def script(name):
    if name not in made:
        done = subprocess.run([os.path.join(fixtures.REPO, "scripts", name)],
                              cwd=fixtures.REPO, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        made[name] = done.returncode, done.stdout.decode(errors="replace")
    return made[name]


def listed():
    """The names of check-release's checks, or the text of why they could
    not be listed (a test that fails)."""
    done = subprocess.run([CHECK_RELEASE, "--list"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    if done.returncode or not done.stdout.strip():
        return [], f"scripts/check-release --list ended with status {done.returncode}:\n" \
            + done.stderr[-2000:]
    return done.stdout.splitlines(), None


NAMES, LIST_FAULT = listed()


def verdicts():
    """name -> [(passed, problem)] from check-release's PASS/FAIL lines."""
    found = {}
    for line in script("check-release")[1].splitlines():
        word, _, rest = line.partition(" ")
        if word not in ("PASS", "FAIL"):
            continue
        # A name may hold ": " itself: the longest listed name that the line
        # starts with is its check.
        names = [n for n in NAMES if rest == n or rest.startswith(n + ": ")]
        if names:
            name = max(names, key=len)
            found.setdefault(name, []).append((word == "PASS", rest[len(name) + 2:]))
    return found


def test_dist():
    status, text = script("dist")
    if status:
        pytest.fail(f"scripts/dist ended with status {status}:\n{text[-4000:]}", pytrace=False)


@pytest.mark.parametrize("name", NAMES or ["check-release --list"])
def test_check(name):
    if LIST_FAULT:
        pytest.fail(LIST_FAULT, pytrace=False)
    if script("dist")[0]:
        pytest.fail("no release: scripts/dist failed", pytrace=False)
    seen = verdicts().get(name)
    if not seen:
        status, text = script("check-release")
        pytest.fail(f"no PASS or FAIL line (scripts/check-release ended with status "
                    f"{status}):\n{text[-3000:]}", pytrace=False)
    problems = [problem for passed, problem in seen if not passed]
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)

