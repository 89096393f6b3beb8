"""The rows of the scenario tables: one test per row and runner,
RUNNER::TABLE.ROW (e.g. freedos::config.mid-file-ctrl-z-edit). A row the
table leaves out of a runner is skipped with its `why`; a runner that cannot
run here skips all its rows with the reason. A table that cannot be read is
one failing test per runner, RUNNER::TABLE.table-fault."""

import os

import pytest

from dos import case, runners, tables

WORK = runners.WORK


class TableFault:
    def __init__(self, table, message):
        self.name, self.message = f"{table}.table-fault", message


def rows():
    params = []
    for name, runner in runners.all_runners().items():
        marks = [pytest.mark.group(name)]
        if runner.BATCH:
            # One worker takes them all, so that the batch runs once.
            marks.append(pytest.mark.xdist_group(name))
        scenarios, faults = tables.load(name)
        for sc in scenarios + [TableFault(*f) for f in faults]:
            params.append(pytest.param(name, sc, id=f"{name}::{sc.name}", marks=marks))
    return params


def installer():
    """The bytes of the QZSETUP.EXE the DOS runners run."""
    try:
        with open(runners.INSTALLER, "rb") as f:
            return f.read()
    except OSError:
        pytest.fail(f"no installer at {runners.INSTALLER}: build it with cmake --preset dos "
                    "&& cmake --build --preset dos", pytrace=False)


@pytest.fixture(scope="session")
def availability():
    """name -> available() of every runner, asked once."""
    return {name: runner.available() for name, runner in runners.all_runners().items()}


@pytest.fixture(scope="session")
def batches(request):
    """name -> {row name: problems} of a batch runner, from one run of all
    the rows of it that this session runs."""
    done = {}

    def results(name):
        if name not in done:
            exe = installer()
            chosen = [case.Case(item.callspec.params["sc"], exe)
                      for item in request.session.items
                      if getattr(item, "callspec", None)
                      and item.callspec.params.get("runner") == name
                      and not isinstance(item.callspec.params["sc"], TableFault)
                      and name in item.callspec.params["sc"].runners]
            # A folder per worker: without --dist loadgroup each worker runs
            # the batch of its own.
            worker = os.environ.get("PYTEST_XDIST_WORKER")
            work = os.path.join(WORK, name + (f"-{worker}" if worker else ""))
            done[name] = runners.all_runners()[name].run(chosen, work)
        return done[name]
    return results


@pytest.mark.parametrize("runner,sc", rows())
def test_row(runner, sc, availability, batches, request):
    if isinstance(sc, TableFault):
        pytest.fail(sc.message, pytrace=False)
    able, why = availability[runner]
    if not able:
        pytest.skip(f"{runner} skipped: {why}")
    if runner not in sc.runners:
        pytest.skip(sc.why)
    module = runners.all_runners()[runner]
    if module.BATCH:
        problems = batches(runner)[sc.name]
    else:
        exe = installer() if module.NEEDS_INSTALLER else None
        problems = module.run([case.Case(sc, exe)], os.path.join(WORK, runner))[sc.name]
    reruns = getattr(module, "RERUNS", {}).get(sc.name)
    if reruns is not None:
        request.node.user_properties.append(("reruns", reruns))
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)
