"""Rows at the console of a kernel in qemu (test_console.py runs them as
tests of the freedos and edrdos runners): standard input and output are the
console, not files.
Keys are pressed through qemu's keyboard, each only once the screen shows
what must come before it, so a question that stayed in a buffer would never
be answered; the screen at the end must be the expected bytes as
the console draws them, key echo of function 01h included ({...} marks it, as
in the scenario tables). Each row's images and qemu's files stay in the
folder run_row is given.
"""

import os
import shutil

from . import case as cases, fixtures, images, qemu

ACTIVATE = "\r\nDo you wish to activate security? [Y,N,Q] "
DRIVE = "\r\nWhat drive is your CONFIG.SYS located on? [C,D,etc.] "
INVALID = "\r\nInvalid drive!\r\n"
CREATE = "\r\n'Y' Create Config.sys, 'N' Change Drive, 'ESC' Quit"
DONE = ("\r\nDevice driver has been successfully installed.\r\n"
        "You must reboot your computer to activate the device driver!\r\n")


# Keys that function 01h reads as more than one byte: 0, then the scan code.
KEY_READS = {"up": 2}


def not_found(letter):
    return "\r\nConfig.sys was not found on drive '%s'" % letter


# Each row: the command typed at A:\, the environment, the hard disks with
# their files, the keys (qemu key names, one press each), the console bytes
# that must appear with {echo}, and files as they must be afterwards.
ROWS = [
    {
        "name": "activation-asked-again-then-yes",
        "env": ["COMSPEC=C:\\COMMAND.COM"],
        "run": "QZSETUP C:\\DRIVERS",
        "disks": [{"CONFIG.SYS": b"FILES=20\r\n", "DRIVERS\\X": b"x"}],
        "keys": ["x", "shift-y"],
        "out": ACTIVATE + "{x}\r\n" + ACTIVATE + "{Y}\r\n" + DONE,
        "result": {"C:\\CONFIG.SYS": b"FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"},
    },
    {
        "name": "activation-quit",
        "env": ["COMSPEC=C:\\COMMAND.COM"],
        "run": "QZSETUP C:\\DRIVERS",
        "disks": [{"CONFIG.SYS": b"FILES=20\r\n", "DRIVERS\\X": b"x"}],
        "keys": ["shift-q"],
        "out": ACTIVATE + "{Q}\r\n" + "\r\nInstall aborted!",
        "result": {"C:\\CONFIG.SYS": b"FILES=20\r\n", "C:\\DRIVERS\\QZDEVICE.SYS": None},
    },
    {
        # No COMSPEC: the drive question. The cursor key arrives as 0 and
        # then its scan code 48h, which is taken as the letter H.
        "name": "drive-question-keys",
        "env": [],
        "run": "QZSETUP D:\\DRIVERS /B",
        "disks": [{"CONFIG.SYS": b"FILES=20\r\n"}, {"DRIVERS\\X": b"x"}],
        "keys": ["1", "up", "shift-n", "esc", "d", "shift-y"],
        "out": DRIVE + "{1}\r\n" + INVALID
        + DRIVE + "{\0}\r\n" + INVALID + DRIVE + "{H}\r\n" + not_found("H") + CREATE
        + "{N}\r\n" + DRIVE + "{\x1b}\r\n" + INVALID
        + DRIVE + "{d}\r\n" + not_found("d") + CREATE + "{Y}\r\n" + DONE,
        "result": {"D:\\CONFIG.SYS": b"\r\nDEVICE = D:\\DRIVERS\\QZDEVICE.SYS /B\r\n",
                   "C:\\CONFIG.SYS": b"FILES=20\r\n"},
    },
]


def render(data, screen=None):
    """The 25 rows the console shows after writing `data` (BIOS teletype:
    CR, LF, backspace and bell act, every other byte is drawn)."""
    rows = [bytearray(b" " * 80) for _ in range(25)]
    row = col = 0
    for byte in data:
        if byte == 0x0D:
            col = 0
        elif byte == 0x0A:
            row += 1
        elif byte == 0x08:
            col = max(0, col - 1)
        elif byte == 0x07:
            pass
        else:
            rows[row][col] = byte or 0x20  # NUL is drawn blank
            col += 1
            if col == 80:
                col = 0
                row += 1
        if row == 25:
            rows = rows[1:] + [bytearray(b" " * 80)]
            row = 24
    return [bytes(r).rstrip(b" ") for r in rows]


def shown(screen):
    """The rows of a screen dump as render() gives them."""
    chars = bytes(screen[0::2]).replace(b"\0", b" ")
    return [chars[r * 80:(r + 1) * 80].rstrip(b" ") for r in range(25)]


def split_out(out):
    """The console bytes before each key's echo, and all of them, braces removed."""
    prefixes = []
    plain = bytearray()
    for ch in out:
        if ch == "{":
            prefixes.append(bytes(plain))
        elif ch != "}":
            plain.append(ord(ch))
    return prefixes, bytes(plain)


def make_drives(work, exe, row, kernel):
    a = qemu.make_boot_floppy(os.path.join(work, "A.img"), kernel=kernel)
    with open(os.path.join(fixtures.SCENARIO_FIXTURES, "sample-driver.bin"), "rb") as f:
        images.write_file(a, "::/QZDEVICE.SYS", f.read())
    images.write_file(a, "::/QZSETUP.EXE", exe)
    b = images.make_floppy(os.path.join(work, "B.img"))
    hdds = []
    for index, files in enumerate(row["disks"]):
        image = os.path.join(work, "%s.img" % chr(ord("C") + index))
        volume = images.make_hdd(image)
        for path, data in files.items():
            name = "::/" + path.replace("\\", "/")
            images.make_dirs(volume, name.rsplit("/", 1)[0])
            images.write_file(volume, name, data)
        hdds.append(image)
    return [a, b], hdds


def batch(row, io, kernel):
    """The batch of a row; under a kernel whose shell reloads itself from
    COMSPEC, QZEXEC.COM starts the program with the row's environment (its
    data written onto the I/O floppy `io`)."""
    if kernel.exec_program:
        setting, command = [], "B:\\" + qemu.EXEC_PROGRAM
        data = qemu.exec_data(*cases.program(row["run"], "A:\\"), row["env"])
        qemu.put_file(io, qemu.EXEC_DATA, data)
    else:
        setting = ["SET COMSPEC=", "SET PATH="] + ["SET " + e for e in row["env"]]
        command = row["run"]
    # GOTO forms: SvarCOM writes nothing through a redirection behind an IF.
    return setting + ["A:", "CD \\", "CLS", command,
                      "IF ERRORLEVEL 1 GOTO QZOTHER", "ECHO 0 >B:\\STATUS.TXT", "GOTO QZEND",
                      ":QZOTHER", "ECHO other >B:\\STATUS.TXT", ":QZEND"]


def run_row(exe, row, work, kernel=qemu.FREEDOS):
    """The faults of a row: exe, the installer's bytes; work, a folder for
    its images."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    faults = []
    floppies, hdds = make_drives(work, exe, row, kernel)
    prefixes, whole = split_out(row["out"])
    lines = batch(row, floppies[1], kernel)
    machine = qemu.console(work, floppies, hdds, lines, kernel=kernel)
    try:
        echo = 0
        for key in row["keys"]:
            before = prefixes[echo]
            echo += KEY_READS.get(key, 1)
            wanted = render(before)
            screen, ok = qemu.wait_screen(machine, lambda s: shown(s) == wanted)
            if not ok:
                faults.append("before key %s the screen is not as expected:\n%s" % (
                    key, compare(wanted, shown(screen))))
                machine.quit()
                break
            qemu.press(machine, key)
    finally:
        result = machine.wait()
    if not faults:
        if not result.finished:
            faults.append("qemu did not end through QZSTOP (status %s)" % result.qemu_status)
        elif shown(result.screen or b"") != render(whole):
            faults.append("screen at the end:\n" + compare(render(whole),
                                                            shown(result.screen)))
        status = qemu.get_file(floppies[1], "STATUS.TXT")
        if status is None or status.strip() != b"0":
            faults.append("exit status not 0")
        for path, data in row["result"].items():
            index = ord(path[0]) - ord("C")
            volume = "%s@@%d" % (hdds[index], images.HDD_OFFSET)
            got = qemu.get_file(volume, path[3:].replace("\\", "/"))
            if got != data:
                faults.append("%s is %r, expected %r" % (path, got, data))
    return faults


def compare(wanted, got):
    lines = []
    for n, (w, g) in enumerate(zip(wanted, got)):
        mark = "   " if w == g else "!! "
        lines.append("%s%2d want %r\n%s   got  %r" % (mark, n, w, mark, g) if w != g
                     else "%s%2d %r" % (mark, n, w))
    return "\n".join(l for l in lines if l.strip() not in ("", "%2d b''"))
