"""One scenario row as every runner takes it, and its one judge.

A runner turns a row (tables.Scenario) into a Case, seeds its machine from
Case.seeds() (parents before what they hold, each entry once), runs the
command line, and hands back a Run: how the program ended, its status and
console bytes, every file and directory before and after, and, where the
runner can tell, the handles left open and the memory left allocated.
Case.judge(run) gives the problems, the same for every runner.
"""

from . import images, tables

ATTR_BITS = images.ATTR_BITS
ATTR_MASK = images.ATTR_MASK
SUCCESS = b"\r\nDevice driver has been successfully installed.\r\n"
# What stands in the simulation for QZSETUP.EXE, which it does not load.
INSTALLER_PLACEHOLDER = b"MZ placeholder of QZSETUP.EXE"


class CaseError(Exception):
    """A row that cannot be set up as it stands."""


class Run:
    """What a runner saw. outcome: "exited" (status holds the exit status),
    or how the program failed to end: "ctrl-c", "returned", "hung",
    "crashed", or "no-status" when a DOS runner found no status recorded.
    before, after: path -> (attributes, bytes or None for a directory), a
    directory's path ending in a backslash. open_files, allocated: None where
    the runner cannot see them. detail: text that explains a failed outcome."""

    def __init__(self, outcome, status=None, out=b"", before=None, after=None,
                 open_files=None, allocated=None, detail=""):
        self.outcome, self.status, self.out = outcome, status, out
        self.before, self.after = before or {}, after or {}
        self.open_files, self.allocated, self.detail = open_files, allocated, detail


def attr_text(attr, mask=ATTR_MASK):
    text = "".join(ch + ("" if mask & bit else "?") for ch, bit in ATTR_BITS.items()
                   if attr & bit or not mask & bit)
    return text or "-"


def show(data, limit=160):
    text = repr(bytes(data))[2:-1]
    return text if len(text) <= limit else text[:limit] + "..."


def short_diff(expected, actual):
    i = 0
    while i < min(len(expected), len(actual)) and expected[i] == actual[i]:
        i += 1
    start = max(0, i - 40)
    return (f"first difference at byte {i} (expected {len(expected)} bytes, got {len(actual)})\n"
            f"      expected: {show(expected[start:i + 60])}\n"
            f"      actual:   {show(actual[start:i + 60])}")


class Case:
    """A row and the installer's bytes (None for the simulation's
    placeholder)."""

    def __init__(self, sc, installer=None):
        self.sc = sc
        self.installer = INSTALLER_PLACEHOLDER if installer is None else installer

    @property
    def name(self):
        return self.sc.full_name

    def resolve(self, parts, before):
        data = b""
        for p in parts:
            if p[0] == "bytes":
                data += p[1]
            elif p[0] == "installer":
                data += self.installer
            else:
                if p[1] not in before or before[p[1]][1] is None:
                    raise CaseError(f"was {p[1]}: no such file before the run")
                data += before[p[1]][1]
        return data

    def seeds(self):
        """("dir", PATH, ATTR) and ("file", PATH, ATTR, BYTES) in the order
        to make them: a parent that the row does not list comes first, plain."""
        made, plan = set(), []
        for seed in self.sc.seeds:
            path = seed["path"]
            parts = path[3:].split("\\")
            for k in range(1, len(parts)):
                parent = path[:3] + "\\".join(parts[:k])
                if parent not in made:
                    plan.append(("dir", parent, 0))
                    made.add(parent)
            if seed["dir"]:
                if path in made:
                    raise CaseError(f"{path}: list a directory before what it holds")
                plan.append(("dir", path, seed["attr"]))
                made.add(path)
            else:
                plan.append(("file", path, seed["attr"], self.resolve(seed["parts"], {})))
        return plan

    def program(self):
        return program(self.sc.run, self.sc.current)

    def judge(self, run):
        """The problems of a run, [] when it is as the row says."""
        sc, problems = self.sc, []
        if run.outcome != "exited":
            problems.append(f"the program did not exit: {run.outcome}"
                            + (f"\n{run.detail}" if run.detail else ""))
            if run.outcome in ("crashed", "no-status"):
                return problems
        elif run.status != sc.status:
            problems.append(f"exit status {run.status}, expected {sc.status}")
        if run.out != sc.out:
            problems.append("console output differs: " + short_diff(sc.out, run.out or b""))
        if run.open_files:
            problems.append(f"{run.open_files} file(s) left open")
        if run.allocated:
            problems.append(f"{run.allocated} bytes of memory left allocated")
        before, after, stated = run.before, run.after, set()
        for r in sc.results:
            path = r["path"]
            stated.add(path)
            got = after.get(path) or after.get(path + "\\")
            if r.get("absent"):
                if got is not None:
                    problems.append(f"{path} exists, expected absent")
                continue
            if got is None:
                problems.append(f"{path} is missing")
                continue
            if bool(r.get("dir")) != (got[1] is None):
                problems.append(f"{path} is {'not ' if r.get('dir') else ''}a directory")
                continue
            if not r.get("dir"):
                try:
                    want = self.resolve(r["parts"], before)
                except CaseError as e:
                    problems.append(str(e))
                    continue
                if got[1] != want:
                    problems.append(f"{path} differs: " + short_diff(want, got[1]))
            if r["attr"] is not None and (got[0] & r["attr"][1]) != r["attr"][0]:
                problems.append(f"{path} attributes {attr_text(got[0])}, "
                                f"expected {attr_text(*r['attr'])}")
        for path in sorted(set(before) | set(after)):
            if path in stated or path.rstrip("\\") in stated:
                continue
            b, a = before.get(path), after.get(path)
            if b == a:
                continue
            if b is None:
                problems.append(f"{path} appeared ({attr_text(a[0])}, "
                                f"{'dir' if a[1] is None else len(a[1])} bytes)")
            elif a is None:
                problems.append(f"{path} disappeared")
            elif b[1] != a[1]:
                problems.append(f"{path} changed: " + short_diff(b[1] or b"", a[1] or b""))
            else:
                problems.append(f"{path} attributes {attr_text(b[0])} became {attr_text(a[0])}")
        return problems


def program(run, current):
    """(program path, command tail) of a run line typed in the directory
    `current`, as the command interpreter takes it: the current drive and
    directory complete a name typed without them, and a name without an
    extension is an EXE."""
    end = next((i for i, c in enumerate(run) if c in " \t"), len(run))
    name, tail = tables.ascii_upper(run[:end]), run[end:]
    if name[1:2] != ":":
        name = current[:2] + name
    if name[2:3] != "\\":
        folder = current if name[0] == current[0] else name[:2] + "\\"
        name = folder.rstrip("\\") + "\\" + name[2:]
    if "." not in name[name.rfind("\\"):]:
        name += ".EXE"
    return name, tail


def image_drives(case, folder, boot_images=None, hidden=(), host_dirs=True):
    """The row's drives as images (or, for `host` where host_dirs, host
    directories) in `folder`, seeded: letter -> images.Drive.

    boot_images: letter -> make(path, layout) of a ready image for that
    floppy (the FreeDOS boot floppy); hidden: names on such an image that
    belong to the runner and stay out of the snapshots."""
    drives = {}
    for letter, layout in sorted(case.sc.drives.items()):
        if layout["kind"] == "host" and not host_dirs:
            layout = dict(layout, kind="hdd")
        make = (boot_images or {}).get(letter)
        image = make(f"{folder}/{letter}.img", layout) if make else None
        drives[letter] = images.Drive(letter, layout, folder, image, hidden if image else ())
    for item in case.seeds():
        drive = drives[item[1][0]]
        if item[0] == "dir":
            drive.make_dir(item[1], item[2])
        else:
            drive.write_file(item[1], item[3], item[2])
    for letter, layout in case.sc.drives.items():
        if layout["free"] is not None:
            drives[letter].leave_free(layout["free"])
    return drives
