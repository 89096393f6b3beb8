"""pytest over tests/dos: the rows of the scenario tables, one test per row
and runner (test_rows.py, named RUNNER::TABLE.ROW), and the other checks of
whole programs, each counted under a runner or group (the `group` mark):
sim, dosbox, dosbox-x, freedos, freedos13, edrdos, power-cut, release, fuzz.

At the end it prints, and writes into the file named by --qz-summary, one
line per group, `GROUP: N passed, N failed, N skipped`; above the line of a
runner that cannot run here, `RUNNER skipped: WHY`; above that of another
group, `GROUP: N skipped: WHY` for each reason its tests were skipped; above
that of a runner that starts a row again where its emulator itself failed
(RERUNS), how often it did; and the total.
"""

import os

from dos import runners

# The runners' groups, then the power-cut check on the kernels, the checks
# of the release and the fuzz runs.
GROUPS = runners.names() + ("power-cut", "release", "fuzz")
# test_tables.py is a unit test of the reader, run by ctest.
collect_ignore = ["test_tables.py"]


def pytest_addoption(parser):
    parser.addoption("--qz-summary", metavar="FILE",
                     help="write the closing counts (one line per group, then the total) here")


def pytest_configure(config):
    config.addinivalue_line("markers", "group(name): the runner or group a test counts under")


def pytest_collection_modifyitems(items):
    for item in items:
        mark = item.get_closest_marker("group")
        item.user_properties.append(("group", mark.args[0] if mark else "other"))


def group_of(report):
    return dict(getattr(report, "user_properties", ())).get("group", "other")


def closing_lines(stats):
    """The closing lines from pytest's reports."""
    state = {}  # nodeid -> (group, passed|failed|skipped)
    why = {}  # group that is no runner -> {reason a test skipped: how many}
    reruns = {}  # group -> {nodeid: runs started again}
    rank = {"passed": 0, "skipped": 1, "failed": 2}
    collect_faults = 0
    for key in ("passed", "failed", "skipped", "error"):
        for report in stats.get(key, []):
            if not hasattr(report, "when"):  # a collection report
                collect_faults += report.failed
                continue
            outcome = "failed" if report.failed else report.outcome
            props = dict(getattr(report, "user_properties", ()))
            if "reruns" in props:
                reruns.setdefault(group_of(report), {})[report.nodeid] = props["reruns"]
            if report.when != "call" and outcome == "passed":
                continue
            if outcome == "skipped" and group_of(report) not in runners.all_runners() \
                    and isinstance(report.longrepr, tuple):
                reasons = why.setdefault(group_of(report), {})
                reason = report.longrepr[2].removeprefix("Skipped: ")
                reasons[reason] = reasons.get(reason, 0) + 1
            old = state.get(report.nodeid, (None, "passed"))[1]
            if report.nodeid not in state or rank[outcome] > rank[old]:
                state[report.nodeid] = (group_of(report), outcome)
    counts = {g: {"passed": 0, "failed": 0, "skipped": 0} for g in GROUPS}
    for group, outcome in state.values():
        counts.setdefault(group, {"passed": 0, "failed": 0, "skipped": 0})[outcome] += 1
    lines = []
    for group, c in counts.items():
        runner = runners.all_runners().get(group)
        if runner and c["skipped"] and not c["passed"] and not c["failed"]:
            able, why = runner.available()
            if not able:
                lines.append(f"{group} skipped: {why}")
        for reason, count in why.get(group, {}).items():
            lines.append(f"{group}: {count} skipped: {reason}")
        if group in reruns:
            again = [n for n in reruns[group].values() if n]
            lines.append(f"{group}: {sum(again)} runs started again after the emulator itself "
                         f"failed, in {len(again)} of {len(reruns[group])} rows")
        lines.append(f"{group}: {c['passed']} passed, {c['failed']} failed, "
                     f"{c['skipped']} skipped")
    if collect_faults:
        lines.append(f"collection: {collect_faults} failed")
    total = {k: sum(c[k] for c in counts.values()) for k in ("passed", "failed", "skipped")}
    total["failed"] += collect_faults
    lines.append(f"{total['passed']} passed, {total['failed']} failed, {total['skipped']} skipped")
    return lines


def pytest_terminal_summary(terminalreporter, config):
    if hasattr(config, "workerinput"):
        return
    lines = closing_lines(terminalreporter.stats)
    terminalreporter.section("counts by runner")
    for line in lines:
        terminalreporter.write_line(line)
    path = config.getoption("--qz-summary")
    if path:
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
