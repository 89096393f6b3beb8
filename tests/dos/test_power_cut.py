"""The power-cut check (power_cut.py) as tests: one per row of
tests/scenarios/power-cut and kernel, power-cut::KERNEL::TABLE.ROW, all
counted under the group power-cut. The cuts of every chosen test run in
one pool, once, in one worker."""

import pytest

from dos import power_cut, qemu

pytestmark = [pytest.mark.group("power-cut"), pytest.mark.xdist_group("power-cut")]


def params():
    return [pytest.param(c, id=f"power-cut::{c[0]}") for c in power_cut.cases()]


@pytest.fixture(scope="session")
def power_cuts(request):
    """{test name: problems} of every power-cut test this session runs on
    a kernel that can run here, from one check()."""
    done = {}

    def results(name):
        if not done:
            chosen = [item.callspec.params["chosen"] for item in request.session.items
                      if getattr(item, "callspec", None) and "chosen" in item.callspec.params
                      and qemu.available(item.callspec.params["chosen"][3])[0]]
            done.update(power_cut.check(chosen))
        return done[name]
    return results


@pytest.mark.parametrize("chosen", params())
def test_power_cut(chosen, power_cuts):
    name, _, _, kernel, sc, why = chosen
    able, reason = qemu.available(kernel)
    if not able:
        pytest.skip(f"{kernel.name}: {reason}")
    problems = power_cuts(name)
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)
