"""The release, group `release`: scripts/dist makes dist/ once, and each
test checks one thing of it: the floppy image (fsck.fat, its files read back
with mtools), the package (8.3 upper-case names, the FreeDOS layout entry by
entry, directories included, as zip -k makes it, every entry at the time of
the last commit, the LSM, the sources), the README and the licence text,
that scripts/dist run once more elsewhere gives the same bytes, and a real
install from the floppy in DOSBox: A: the floppy, C: a hard-disk image with a
CONFIG.SYS and a C:\\DRIVERS that holds a file, `A:\\QZSETUP.EXE C:\\DRIVERS
/B` typed at the A:\\ prompt. The sample driver is also started the way
MS-DOS starts a driver at boot (packaging/init-probe.s), to see it decline
to load. The README's undo is typed as written on the kernels in qemu
(FreeDOS 1.3 above all, whose shell cannot copy over a hidden file) after
an install from the floppy that changed a hidden start-up file: the file
must be back byte for byte with its bits. A test whose release could not
be made or read fails in its setup.
Work files stay in build/release-check/; `scripts/check-release` runs this
module alone."""

import calendar
import io
import os
import re
import shutil
import subprocess
import time
import warnings
import zipfile

import pytest

from dos import dosbox, fixtures, images, qemu
from dos.batch import parse_status

pytestmark = [pytest.mark.group("release"), pytest.mark.xdist_group("release")]

REPO = fixtures.REPO
DIST = os.path.join(REPO, "dist")
WORK = os.path.join(REPO, "build", "release-check")
FLOPPY_FILES = ["QZSETUP.EXE", "QZDEVICE.SYS", "README.TXT", "LICENSE.TXT"]
# Where the package holds each file of the floppy.
PACKAGE_PATHS = {
    "QZSETUP.EXE": "BIN/QZSETUP.EXE",
    "QZDEVICE.SYS": "BIN/QZDEVICE.SYS",
    "README.TXT": "DOC/QZSETUP/README.TXT",
    "LICENSE.TXT": "DOC/QZSETUP/LICENSE.TXT",
}
LSM_PATH = "APPINFO/QZSETUP.LSM"
SOURCES_PATH = "SOURCE/QZSETUP/SOURCES.ZIP"
# Every entry of the package in its order, directory entries included.
PACKAGE_ENTRIES = ["APPINFO/", LSM_PATH, "BIN/", "BIN/QZSETUP.EXE",
                   "BIN/QZDEVICE.SYS", "DOC/", "DOC/QZSETUP/", "DOC/QZSETUP/README.TXT",
                   "DOC/QZSETUP/LICENSE.TXT", "SOURCE/", "SOURCE/QZSETUP/", SOURCES_PATH]
MSDOS_DIRECTORY = 0x10
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Primary-site", "Platforms", "Copying-policy"]
# 66 lines: one printed page.
README_LINES, README_COLUMNS = 66, 78
OLD_CONFIG = b"FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n"
DEVICE_LINE = b"DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"
SUCCESS = (b"\r\nDevice driver has been successfully installed.\r\n"
           b"You must reboot your computer to activate the device driver!\r\n")
# What the sample's INIT leaves, as MS-DOS reads it: done with an error,
# no units, nothing resident, and a header no MS-DOS version links in.
DECLINED = b"status=810C units=00 end=0000:0000 attr=0000\r\n"
NOTICE = b"QZDEVICE.SYS: sample file for trying QZSETUP, not a driver; not loaded.\r\n"
INSTALL_LINE = "A:\\QZSETUP.EXE C:\\DRIVERS /B"
# What the install must leave on C: (None: the floppy's QZDEVICE.SYS).
INSTALLED = {
    "C:\\DRIVERS\\QZDEVICE.SYS": None,
    "C:\\CONFIG.SYS": OLD_CONFIG + DEVICE_LINE,
    "C:\\CONFIG.QZ5": OLD_CONFIG,
}


# The undo's commands in the README: the lines of its example typed at the
# C:\> prompt, each up to the blanks before its comment.
UNDO_COMMAND = re.compile(rb"^    C:\\>(\S+(?: \S+)*)", re.M)
# The kernels the undo is typed on, each with the start-up file it reads
# (the README's FDCONFIG or DCONFIG for CONFIG).
UNDO_KERNELS = {"freedos13": (qemu.FREEDOS13, "FDCONFIG"), "freedos": (qemu.FREEDOS, "FDCONFIG"),
                "edrdos": (qemu.EDRDOS, "DCONFIG")}
HIDDEN = images.ATTR_BITS["H"] | images.ATTR_BITS["A"]


def fail(text):
    pytest.fail(text, pytrace=False)


def run(*args, data=None):
    return subprocess.run(args, input=data, capture_output=True, env=images.MTOOLS_ENV)


def dist_script(*args):
    done = subprocess.run([os.path.join(REPO, "scripts", "dist"), *args], cwd=REPO,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode(errors="replace")


def is_83_upper(name):
    return re.fullmatch(r"[A-Z0-9_$~!#%&@^()'{}-]{1,8}(\.[A-Z0-9_$~!#%&@^()'{}-]{1,3})?",
                        name) is not None


def dos_text_problem(data, max_lines=None):
    """Why data is not plain ASCII text with CR LF line ends, or None."""
    if any(b > 126 or (b < 32 and b not in (9, 10, 13)) for b in data):
        return "not plain ASCII"
    if not data.endswith(b"\r\n"):
        return "does not end with CR LF"
    if data.count(b"\r") != data.count(b"\n") or data.count(b"\r\n") != data.count(b"\n"):
        return "a line end that is not CR LF"
    lines = data.count(b"\n")
    if max_lines is not None and lines > max_lines:
        return f"{lines} lines, more than {max_lines}"
    return None


def assemble(source, name, origin):
    return fixtures.assembled(os.path.join(REPO, source), os.path.join(WORK, name), origin)


def release_epoch():
    """The time scripts/dist gives every file: SOURCE_DATE_EPOCH, else the
    last commit's."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    return int(subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=REPO,
                              capture_output=True, check=True).stdout)


# ---------------------------------------------------------------- fixtures

@pytest.fixture(scope="session")
def made():
    """(status, output) of the one scripts/dist run."""
    return dist_script()


@pytest.fixture(scope="session")
def dist(made):
    """{"QZSETUP.IMG": path, "QZSETUP.ZIP": path} of the release made, with
    an empty build/release-check/."""
    if made[0]:
        fail("no release: scripts/dist failed")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    return {name: os.path.join(DIST, name) for name in ("QZSETUP.IMG", "QZSETUP.ZIP")}


@pytest.fixture(scope="session")
def image(dist):
    if not os.path.isfile(dist["QZSETUP.IMG"]):
        fail("no dist/QZSETUP.IMG")
    return dist["QZSETUP.IMG"]


@pytest.fixture(scope="session")
def archive(dist):
    try:
        with zipfile.ZipFile(dist["QZSETUP.ZIP"]) as opened:
            return {"names": opened.namelist(), "infos": opened.infolist(),
                    "data": {n: opened.read(n) for n in opened.namelist()},
                    "path": dist["QZSETUP.ZIP"]}
    except (OSError, zipfile.BadZipFile) as e:
        fail(f"dist/QZSETUP.ZIP: {e}")


@pytest.fixture(scope="session")
def package(archive):
    """{floppy name: bytes} of the files the package holds."""
    return {name: archive["data"][path] for name, path in PACKAGE_PATHS.items()
            if path in archive["data"]}


@pytest.fixture(scope="session")
def lsm(archive):
    """The LSM's lines, without the empty ones at the end."""
    if LSM_PATH not in archive["data"]:
        fail(f"no {LSM_PATH} in the package")
    data = archive["data"][LSM_PATH]
    lines = data.decode("ascii", errors="replace").replace("\r\n", "\n").split("\n")
    while lines and lines[-1] == "":
        lines.pop()
    return data, lines


@pytest.fixture(scope="session")
def again(dist):
    """The folder of a second scripts/dist run, in a place of its own."""
    folder = os.path.join(WORK, "again")
    status, text = dist_script(os.path.join(folder, "dist"), os.path.join(folder, "work"))
    if status:
        fail("scripts/dist failed: " + text.strip()[-2000:])
    return os.path.join(folder, "dist")


@pytest.fixture(scope="session")
def install(image, package):
    """The install from the floppy in DOSBox, then the sample started as at
    boot: {"before", "after": C:'s snapshots, "floppy": whether A: changed,
    file name on the I/O drive: bytes or None}."""
    for name in ("QZSETUP.EXE", "QZDEVICE.SYS"):
        if name not in package:
            fail(f"no {name} in the package")
    io_dir = os.path.join(WORK, "io")
    os.makedirs(io_dir)
    floppy = os.path.join(WORK, "A.img")
    shutil.copyfile(image, floppy)
    floppy_drive = images.Drive("A", {"kind": "floppy"}, WORK, image=floppy)
    disk = images.Drive("C", {"kind": "hdd"}, WORK)
    disk.write_file("C:\\CONFIG.SYS", OLD_CONFIG)
    disk.make_dir("C:\\DOS", 0)
    disk.write_file("C:\\DOS\\HIMEM.SYS", b"sample memory manager\r\n")
    disk.make_dir("C:\\DRIVERS", 0)
    disk.write_file("C:\\DRIVERS\\MOUSE.SYS", b"sample mouse driver\r\n")
    before = disk.snapshot()
    with open(os.path.join(io_dir, "PROBE.COM"), "wb") as f:
        f.write(assemble("packaging/init-probe.s", "INITPROB.COM", 0x100))
    open(os.path.join(io_dir, "KEYS.TXT"), "wb").close()
    drive = dosbox.IO_DRIVE
    dosbox.run(io_dir, [
        dosbox.mount_line(floppy_drive),
        dosbox.mount_line(disk),
        "set COMSPEC=C:\\COMMAND.COM",
        "a:",
        "cd \\",
        f"{INSTALL_LINE} < {drive}:\\KEYS.TXT > {drive}:\\OUT.TXT",
        f"call {drive}:\\EL.BAT {drive}:\\RC.TXT",
        f"{drive}:\\PROBE.COM A:\\QZDEVICE.SYS > {drive}:\\PROBE.TXT",
        "z:",
        dosbox.unmount_line(floppy_drive),
        dosbox.unmount_line(disk),
    ])
    seen = {"before": before, "after": disk.snapshot()}
    with open(floppy, "rb") as a, open(image, "rb") as b:
        seen["floppy"] = a.read() != b.read()
    for name in ("RC.TXT", "OUT.TXT", "PROBE.TXT"):
        try:
            with open(os.path.join(io_dir, name), "rb") as f:
                seen[name] = f.read()
        except OSError:
            seen[name] = None
    return seen


# ------------------------------------------------------------------ checks

def test_dist(made):
    status, text = made
    if status:
        fail(f"scripts/dist ended with status {status}:\n{text[-4000:]}")


def test_dist_holds_image_and_package(dist):
    missing = [p for p in dist.values() if not os.path.isfile(p)]
    if missing:
        fail(f"missing {missing} (run scripts/dist)")


def test_zip_opens(archive):
    assert archive["names"]


def test_zip_unzip_finds_no_errors(archive):
    if run("unzip", "-tq", archive["path"]).returncode:
        fail("unzip -t failed")


def test_zip_names_are_83_upper_case(archive):
    bad = [n for n in archive["names"]
           if not all(is_83_upper(p) for p in n.rstrip("/").split("/"))]
    if bad:
        fail(f"not 8.3 upper case: {bad}")


def test_zip_freedos_layout_exactly(archive):
    if archive["names"] != PACKAGE_ENTRIES:
        fail(f"holds {archive['names']}, expected {PACKAGE_ENTRIES}")


def test_zip_entries_made_under_msdos(archive):
    """As zip -k makes them: directories with the directory attribute, no
    extra fields."""
    bad = []
    for info in archive["infos"]:
        is_dir = info.filename.endswith("/")
        attr = info.external_attr & 0xFF
        if info.create_system != 0:
            bad.append(f"{info.filename} made on system {info.create_system}")
        elif is_dir != bool(attr & MSDOS_DIRECTORY):
            bad.append(f"{info.filename} has DOS attributes {attr:02X}h")
        elif info.extra:
            bad.append(f"{info.filename} has extra fields")
    if bad:
        fail("; ".join(bad))


def test_zip_entries_at_last_commit_time(archive):
    """Every entry, directories too (or at SOURCE_DATE_EPOCH), stored as
    MS-DOS time (2 s steps, rounded up) in UTC, as scripts/dist sets TZ."""
    epoch = release_epoch()
    bad = [f"{i.filename} {i.date_time}" for i in archive["infos"]
           if not 0 <= calendar.timegm(i.date_time + (0, 0, 0)) - epoch <= 1]
    if bad:
        fail(f"not at {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime(epoch))} UTC: "
             + "; ".join(bad))


def test_lsm_is_dos_text(lsm):
    problem = dos_text_problem(lsm[0])
    if problem:
        fail(problem)


def test_lsm_begin3_first_end_last(lsm):
    lines = lsm[1]
    if not (lines and lines[0] == "Begin3" and lines[-1] == "End"):
        fail(f"starts {lines[:1]}, ends {lines[-1:]}")


def lsm_values(lines):
    values = {}
    for line in lines[1:-1]:
        m = re.match(r"([A-Za-z-]+):\s*(.*)$", line)
        if m:
            values[m.group(1)] = m.group(2).strip()
    return values


@pytest.mark.parametrize("field", LSM_FIELDS)
def test_lsm_field_present(lsm, field):
    if not lsm_values(lsm[1]).get(field):
        fail("missing or empty")


def test_lsm_entered_date_is_iso(lsm):
    value = lsm_values(lsm[1]).get("Entered-date", "")
    if not re.fullmatch(r"\d{4}-\d\d-\d\d", value):
        fail(f"{value!r}")


def test_sources_zip_holds_every_tracked_file(archive):
    if SOURCES_PATH not in archive["data"]:
        fail(f"no {SOURCES_PATH} in the package")
    with zipfile.ZipFile(io.BytesIO(archive["data"][SOURCES_PATH])) as inner:
        bad = inner.testzip()
        if bad:
            fail(f"damaged member {bad}")
        names = set(inner.namelist())
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=REPO, capture_output=True,
                             check=True).stdout.decode().split("\0")
    missing = [p for p in tracked if p and os.path.isfile(os.path.join(REPO, p))
               and p not in names]
    if missing:
        fail(f"{len(missing)} tracked files missing, e.g. {missing[:3]}")


def test_floppy_is_fat12_1440k(image):
    if not (os.path.getsize(image) == 1474560
            and "FAT12" in run("minfo", "-i", image, "::").stdout.decode()):
        fail(f"{os.path.getsize(image)} bytes, not a FAT12 1.44 MB image")


def test_floppy_fsck_finds_no_errors(image):
    r = run("fsck.fat", "-n", image)
    if r.returncode:
        fail(r.stdout.decode(errors="replace").strip())


def test_floppy_holds_these_files_only(image):
    r = run("mdir", "-a", "-b", "-i", image, "::")
    if r.returncode:
        fail(r.stderr.decode(errors="replace").strip())
    names = sorted(line.strip()[3:] for line in r.stdout.decode().splitlines() if line.strip())
    if names != sorted(FLOPPY_FILES):
        fail(f"holds {names}, expected {sorted(FLOPPY_FILES)}")


@pytest.mark.parametrize("name", FLOPPY_FILES)
def test_floppy_file_equals_the_package(image, package, name):
    data = images.read_file(image, "::/" + name)
    if data is None:
        fail("mcopy cannot read it back")
    if package.get(name) is None:
        fail("nothing to compare with in the package")
    if data != package[name]:
        fail("differs from the package's copy")


def test_readme_is_dos_text_of_one_page(package):
    problem = dos_text_problem(package["README.TXT"], max_lines=README_LINES)
    if problem:
        fail(problem)


def test_readme_lines_fit_the_screen(package):
    width = max(len(line) for line in package["README.TXT"].split(b"\r\n"))
    if width > README_COLUMNS:
        fail(f"a line of {width} columns")


def test_licence_is_the_trees_with_cr_lf(package):
    data = package["LICENSE.TXT"]
    with open(os.path.join(REPO, "LICENSE"), "rb") as f:
        licence = f.read()
    problem = dos_text_problem(data)
    if problem:
        fail(problem)
    if data != licence.replace(b"\n", b"\r\n"):
        fail("differs from LICENSE")


@pytest.mark.parametrize("name", ["QZSETUP.IMG", "QZSETUP.ZIP"])
def test_dist_again_gives_the_same_bytes(dist, again, name):
    with open(dist[name], "rb") as a, open(os.path.join(again, name), "rb") as b:
        first, second = a.read(), b.read()
    if first != second:
        at = next(i for i, (x, y) in enumerate(zip(first, second)) if x != y) \
            if len(first) == len(second) else None
        fail((f"{len(first)} and {len(second)} bytes" if at is None
              else f"first difference at byte {at}")
             + " (another tree, day or SOURCE_DATE_EPOCH than the one that made it?)")


def test_exe_header_covers_the_file(package):
    data = package["QZSETUP.EXE"]
    if data[:2] != b"MZ":
        fail("no MZ signature")
    last, pages = int.from_bytes(data[2:4], "little"), int.from_bytes(data[4:6], "little")
    size = (pages - 1) * 512 + (last or 512)
    if size != len(data):
        fail(f"header says {size} bytes, file has {len(data)}")


def test_sample_built_from_its_source(package):
    if package["QZDEVICE.SYS"] != assemble("packaging/sample-driver.s", "QZDEVICE.SYS", 0):
        fail("differs from packaging/sample-driver.s assembled")


def test_install_run_set_up(install):
    assert "after" in install


def test_install_exit_status_0(install):
    rc = install["RC.TXT"]
    if rc is None:
        fail("no exit status recorded (see build/release-check/io/dosbox.log)")
    if parse_status(rc) != 0:
        fail(rc.decode(errors="replace").strip())


def test_install_prints_the_success_lines_only(install):
    if install["OUT.TXT"] != SUCCESS:
        fail(f"printed {install['OUT.TXT']!r}")


@pytest.mark.parametrize("path", INSTALLED)
def test_install_leaves(install, package, path):
    want = INSTALLED[path] if INSTALLED[path] is not None else package["QZDEVICE.SYS"]
    got = install["after"].get(path)
    if got is None:
        fail(f"{path} is missing")
    if got[1] != want:
        fail(f"{path} is {len(got[1])} bytes, not as expected:\n"
             f"  expected {want!r}\n  got      {got[1]!r}")


def test_install_changes_nothing_else(install):
    before, after = install["before"], install["after"]
    changed = [p for p in sorted(set(before) | set(after))
               if p not in INSTALLED and before.get(p) != after.get(p)]
    if install["floppy"]:
        changed.append("the floppy image")
    if changed:
        fail(f"changed: {changed}")


def test_sample_declines_at_boot(install):
    if install["PROBE.TXT"] != NOTICE + DECLINED:
        fail(f"gave {install['PROBE.TXT']!r}")


def undo_commands(readme, start_file):
    """The README's undo as typed for `start_file` (FDCONFIG, DCONFIG), as
    its text says: that name in place of CONFIG."""
    section = readme[readme.index(b"To undo"):]
    section = section[:section.index(b"\r\n\r\n")]
    return [re.sub(r"\bCONFIG\.", start_file + ".", line.decode("ascii"))
            for line in UNDO_COMMAND.findall(section)]


@pytest.fixture(scope="session")
def undo(image, package):
    """kernel name -> what the undo left: the floppy made bootable on that
    kernel, a hard disk C: with a hidden start-up file, one boot to install
    from A: and one to type the README's undo. {"before", "installed",
    "undone": C:'s snapshots, "commands", "stand_in", "file"}."""
    done = {}

    def of(name):
        if name in done:
            return done[name]
        kernel, start_file = UNDO_KERNELS[name]
        able, why = qemu.available(kernel)
        if not able:
            pytest.skip(f"{name} skipped: {why}")
        work = os.path.join(WORK, "undo", name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        floppy = os.path.join(work, "A.img")
        shutil.copyfile(image, floppy)
        qemu.make_bootable(floppy, kernel)
        io_image = os.path.join(work, "B.img")
        images.make_floppy(io_image)
        disk = images.Drive("C", {"kind": "hdd"}, work)
        disk.write_file(f"C:\\{start_file}.SYS", OLD_CONFIG, HIDDEN)
        disk.make_dir("C:\\DRIVERS", 0)
        disk.write_file("C:\\DRIVERS\\MOUSE.SYS", b"sample mouse driver\r\n")
        seen = {"before": disk.snapshot(), "file": f"C:\\{start_file}.SYS"}
        qemu.put_file(io_image, "KEYS.TXT", b"")
        qemu.run(os.path.join(work, "install"), [floppy, io_image], [disk.image],
                 [f"{INSTALL_LINE} < B:\\KEYS.TXT > B:\\OUT.TXT"], kernel=kernel)
        seen["installed"] = disk.snapshot()
        seen["commands"] = undo_commands(package["README.TXT"], start_file)
        # ATTRIB is an external program: where the kernel's floppy has none,
        # the harness's stand-in does what its documented form does.
        seen["stand_in"] = all(qemu.get_file(qemu.image_path(kernel), n) is None
                               for n in ("ATTRIB.COM", "ATTRIB.EXE"))
        lines = []
        if seen["stand_in"]:
            qemu.put_file(io_image, "ATTRIB.COM", assemble("tests/dos/qzattrib.s",
                                                           "QZATTRIB.COM", 0x100))
            lines.append("PATH B:\\")
        lines += [f"{c} >> B:\\UNDO.TXT" for c in seen["commands"]]
        lines.append("DEL C:\\DRIVERS\\QZDEVICE.SYS")
        qemu.run(os.path.join(work, "undo"), [floppy, io_image], [disk.image], lines,
                 kernel=kernel)
        seen["undone"] = disk.snapshot()
        seen["said"] = qemu.get_file(io_image, "UNDO.TXT") or b""
        done[name] = seen
        return seen
    return of


def test_readme_undo_names_attrib_and_copy(package):
    commands = undo_commands(package["README.TXT"], "FDCONFIG")
    if not any(c.startswith("COPY C:\\FDCONFIG.QZ5 C:\\FDCONFIG.SYS") for c in commands) or \
            not any(c.startswith("ATTRIB -H") for c in commands):
        fail(f"the undo's commands are {commands}")


@pytest.mark.parametrize("name", UNDO_KERNELS)
def test_undo_as_written_restores_a_hidden_start_up_file(undo, name):
    seen = undo(name)
    if seen["stand_in"]:
        warnings.warn(f"{name}: the boot floppy holds no ATTRIB; the undo ran the harness's "
                      "stand-in (tests/dos/qzattrib.s), which does what ATTRIB's documented "
                      "form does")
    path = seen["file"]
    before, installed, undone = (seen[k].get(path) for k in ("before", "installed", "undone"))
    if installed is None or DEVICE_LINE not in installed[1] or installed[0] & HIDDEN != HIDDEN:
        fail(f"the install did not change the hidden {path}: {installed!r}")
    if undone != before:
        fail(f"after {seen['commands']} {path} is {undone!r}, not {before!r}; the commands "
             f"said {seen['said']!r}")
    left = [p for p in sorted(set(seen["before"]) | set(seen["undone"]))
            if seen["before"].get(p) != seen["undone"].get(p) and not p.endswith(".QZ5")]
    if left:
        fail(f"the undo left these changed: {left}")
