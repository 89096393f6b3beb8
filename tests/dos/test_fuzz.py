"""The fuzz runs, group `fuzz`: scripts/fuzz runs every libFuzzer target for
its short while, all at once; each target is a test of its own, failed by a
finding."""

import os
import re
import subprocess

import pytest

from dos import fixtures

pytestmark = [pytest.mark.group("fuzz"), pytest.mark.xdist_group("fuzz")]


def targets():
    """The targets the fuzz build makes (QZ_FUZZ_TARGETS in cmake/host-extra.cmake)."""
    with open(os.path.join(fixtures.REPO, "cmake", "host-extra.cmake")) as f:
        m = re.search(r"set\(QZ_FUZZ_TARGETS ([^)]*)\)", f.read())
    return m.group(1).split() if m else ["QZ_FUZZ_TARGETS"]


@pytest.fixture(scope="session")
def fuzz_run():
    """(status, output) of one scripts/fuzz run."""
    done = subprocess.run([os.path.join(fixtures.REPO, "scripts", "fuzz")],
                          cwd=fixtures.REPO, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode(errors="replace")


@pytest.mark.parametrize("target", targets())
def test_fuzz(target, fuzz_run):
    status, text = fuzz_run
    lines = text.splitlines()
    for n, line in enumerate(lines):
        m = re.match(rf"{re.escape(target)}\s+\S+ executions\s+(\d+) findings", line)
        if m:
            if m.group(1) != "0":
                detail = "\n".join(lines[n:n + 8])
                pytest.fail(f"{target}: {m.group(1)} finding(s)\n{detail}", pytrace=False)
            return
    pytest.fail(f"no line for {target} from scripts/fuzz (status {status}):\n{text[-3000:]}",
                pytrace=False)
