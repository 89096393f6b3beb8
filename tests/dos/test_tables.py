#!/usr/bin/env python3
"""Tests of the scenario table reader (tests/dos/tables.py): the forms where
two readers once disagreed, and what each runner takes from one row."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from dos import runners, tables  # noqa: E402

HEAD = b"""scenario row
  drive A floppy
  current A:\\
  run A:\\QZSETUP.EXE C:\\ /B
"""


def load(body, runner="sim", head=HEAD):
    """The scenarios and faults of a table made of head, body and end."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "t.scn"), "wb") as f:
            f.write(head + body + b"end\n")
        return tables.load(runner, folder)


class Reader(unittest.TestCase):
    def only(self, body, runner="sim"):
        scenarios, faults = load(body, runner)
        self.assertEqual(faults, [])
        return scenarios[0]

    def fault(self, body):
        scenarios, faults = load(body)
        self.assertEqual(scenarios, [])
        self.assertEqual(len(faults), 1)
        return faults[0][1]

    def test_hex_takes_two_digits_a_byte(self):
        sc = self.only(b"  file A:\\X hex 4D 5a 00\n")
        self.assertEqual(sc.seeds[0]["parts"], [("bytes", b"MZ\x00")])
        for bad in (b"4D5A", b"A", b"0x4D", b"+4", b"4_D", b"GG"):
            with self.subTest(bad=bad):
                self.assertIn("bad hex byte", self.fault(b"  file A:\\X hex 4D " + bad + b"\n"))

    def test_a_table_is_printable_ascii(self):
        for line in (b"  about caf\xe9\n", b'  out "\xe9"\n', b"  about a\x7f\n",
                     b"  about \x0c\n"):
            with self.subTest(line=line):
                self.assertIn("t.scn:5: byte", self.fault(line))
        self.assertEqual(self.only(b'  out "\\xE9\\t"\n').out, b"\xe9\t")

    def test_key_echo_per_runner(self):
        body = b'  keys "Y"\n  out "[Y,N,Q] {Y}\\r\\n\\{x\\}"\n'
        for runner, out in (("sim", b"[Y,N,Q] Y\r\n{x}"), ("freedos", b"[Y,N,Q] Y\r\n{x}"),
                            ("dosbox-x", b"[Y,N,Q] Y\r\n{x}"),
                            ("dosbox", b"[Y,N,Q] \r\n{x}")):
            with self.subTest(runner=runner):
                self.assertEqual(self.only(body, runner).out, out)

    def test_qualified_lines_and_their_continuations(self):
        body = (b'  result A:\\R "all"\n'
                b'  [sim] result A:\\Q "sim"\n'
                b'  + " more"\n'
                b'  [freedos] result A:\\Q "freedos"\n'
                b'  [dosbox] result A:\\Q "dosbox"\n'
                b'  [dosbox-x] result A:\\Q "dosbox-x"\n'
                b'  [edrdos] result A:\\Q "edrdos"\n'
                b"  why the runners differ here\n")
        # The runners this body names.
        for runner in ("sim", "freedos", "dosbox", "dosbox-x", "edrdos"):
            with self.subTest(runner=runner):
                results = self.only(body, runner).results
                got = {r["path"]: b"".join(p[1] for p in r["parts"]) for r in results}
                want = runner.encode() + (b" more" if runner == "sim" else b"")
                self.assertEqual(got, {"A:\\R": b"all", "A:\\Q": want})
        # A line for another runner is still read, so its faults show everywhere.
        self.assertIn("bad hex byte", self.fault(b"  [dosbox] file A:\\X hex 4\n  why x\n"))

    def test_runners_default_to_all_and_need_a_why_otherwise(self):
        self.assertEqual(self.only(b"").runners, set(runners.names()))
        self.assertIn("a why line", self.fault(b"  runners sim freedos\n"))
        self.assertIn("a why line", self.fault(b'  [freedos] out "x"\n'))
        self.assertEqual(self.only(b"  runners sim freedos\n  why x\n").runners,
                         {"sim", "freedos"})
        self.assertIn("runners are", self.fault(b"  runners sim qemu\n  why x\n"))

    def test_a_result_may_be_a_directory(self):
        results = self.only(b"  result A:\\D attr H dir\n  result A:\\E dir\n").results
        self.assertEqual(results, [{"path": "A:\\D", "attr": (2, 0x27), "dir": True},
                                   {"path": "A:\\E", "attr": None, "dir": True}])
        self.assertIn("+ continues only", self.fault(b"  result A:\\D dir\n  + \"x\"\n"))

    def test_byte_escapes_in_paths_current_and_run(self):
        head = (b"scenario row\n  drive A floppy\n  drive C hdd\n  current c:\\install\\x82\n"
                rb"  run A:\QZSETUP C:\M\x9aNCHEN\x5cx41 /B" b"\n")
        body = (rb"  file c:\m\x9anchen\x\x81 attr A " b'"x"\n'
                rb"  result C:\M\x9aNCHEN\Q was c:\m\x9anchen\x\x81" b"\n"
                rb"  absent C:\Xx82" b"\n")
        sc, = load(body, head=head)[0]
        # Only a lower-case x and two hex digits make a byte; then a to z
        # alone are made capitals in a path.
        self.assertEqual(sc.current, "C:\\INSTALL\x82")
        self.assertEqual(sc.run, "A:\\QZSETUP C:\\M\x9aNCHEN\\x41 /B")
        self.assertEqual(sc.seeds[0]["path"], "C:\\M\x9aNCHEN\\X\x81")
        self.assertEqual(sc.results[0]["path"], "C:\\M\x9aNCHEN\\Q")
        self.assertEqual(sc.results[0]["parts"], [("was", "C:\\M\x9aNCHEN\\X\x81")])
        self.assertEqual(sc.results[1]["path"], "C:\\XX82")
        self.assertEqual(tables.ascii_upper("a\xe9z\x82"), "A\xe9Z\x82")

    def test_fold_lines_and_the_runners_that_take_them(self):
        sc = self.only(b"  fold 82 45\n  fold 81 9a\n  runners sim\n  why x\n")
        self.assertEqual(sc.folds, [(0x82, 0x45), (0x81, 0x9A)])
        self.assertEqual(self.only(b"  fold 82 45\n  runners sim freedos\n  why x\n",
                                   "freedos").folds, [(0x82, 0x45)])
        for body, message in ((b"  fold 82 45\n", "DOSBox's fold"),
                              (b"  fold 81 9A\n  runners sim freedos\n  why x\n",
                               "the freedos kernel folds 81 otherwise"),
                              (b"  fold 41 61\n  runners sim\n  why x\n", "80h or more"),
                              (b"  fold 82\n  runners sim\n  why x\n", "fold HH HH"),
                              (b"  fold 82 4\n  runners sim\n  why x\n", "fold HH HH")):
            with self.subTest(body=body):
                self.assertIn(message, self.fault(body))

    def test_oem_lines_and_the_kernels_that_answer_them(self):
        for oem, runner in (("FD", "freedos"), ("EE", "edrdos")):
            with self.subTest(oem=oem):
                body = f"  oem {oem}\n  runners sim {runner}\n  why x\n".encode()
                self.assertEqual(self.only(body, runner).oem, int(oem, 16))
        for body in (b"  oem EE\n  runners sim freedos\n  why x\n",
                     b"  oem FD\n  runners sim freedos edrdos\n  why x\n",
                     b"  oem FD\n  runners sim dosbox\n  why x\n"):
            with self.subTest(body=body):
                self.assertIn("is answered by the simulation alone", self.fault(body))

    def test_build_lines_and_the_kernel_of_that_build(self):
        for build, runner in (("28", "freedos"), ("2B", "freedos13")):
            with self.subTest(build=build):
                body = f"  oem FD\n  build {build}\n  runners sim {runner}\n  why x\n".encode()
                self.assertEqual(self.only(body, runner).build, int(build, 16))
        for body, message in ((b"  oem FD\n  build 2B\n  runners sim freedos\n  why x\n",
                               "build 2B is answered by the simulation and"),
                              (b"  oem FD\n  build 28\n  runners sim freedos freedos13\n"
                               b"  why x\n", "build 28 is answered"),
                              (b"  build 2B\n  runners sim dosbox\n  why x\n",
                               "build 2B is answered"),
                              (b"  build 2043\n  runners sim\n  why x\n", "build HH")):
            with self.subTest(body=body):
                self.assertIn(message, self.fault(body))

    def test_row_names_are_unique_over_all_tables(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, scenario in (("x-y.scn", b"scenario z"), ("x.scn", b"scenario y-z")):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(HEAD.replace(b"scenario row", scenario) + b"end\n")
            scenarios, faults = tables.load("sim", folder)
        self.assertEqual([s.name for s in scenarios], ["x-y.z"])
        self.assertIn("a second scenario named x_y_z", faults[0][1])


    def test_a_drive_that_stands_for_a_directory(self):
        sc = self.only(b"  drive C hdd\n  drive E subst c:\\drivers\\\n  runners sim\n"
                       b"  why made on the simulation alone\n  current E:\\\n")
        self.assertEqual(sc.aliases["E"], {"how": "subst", "dir": "C:\\DRIVERS",
                                           "network": None})
        self.assertNotIn("E", sc.drives)
        for body, fault in (
                (b"  drive E mount C:\\X\n", "on no drive"),
                (b"  drive C hdd\n  drive E subst C:\\X\n", "runs on"),
                (b"  drive C hdd\n  drive E mount C:\\X\n  runners sim dosbox\n  why x\n",
                 "host drive only"),
                (b"  drive C hdd\n  drive E network C:\\X SERVER\n  runners sim\n  why x\n",
                 "two backslashes")):
            with self.subTest(body=body):
                self.assertIn(fault, self.fault(body))

    def test_a_joined_drive(self):
        sc = self.only(b"  drive C hdd\n  drive D join c:\\djoin\n  runners sim edrdos\n"
                       b"  why made by the stand-in\n")
        self.assertEqual(sc.joins, {"D": "C:\\DJOIN"})
        self.assertEqual(sc.drives["D"]["kind"], "hdd")
        for body, fault in (
                (b"  drive D join C:\\X\n", "on no other drive"),
                (b"  drive C hdd\n  drive C join C:\\X\n", "on no other drive"),
                (b"  drive C hdd\n  drive D join C:\\X\n", "runs on"),
                (b"  drive C hdd\n  drive D join\n", "join PATH")):
            with self.subTest(body=body):
                self.assertIn(fault, self.fault(body))

if __name__ == "__main__":
    unittest.main()
