"""The files the tests and the release make from sources of the tree: the one
assemble-and-link recipe (GNU as, then ld to a flat binary) and the built
fixtures that the scenario tables name with `fixture NAME`.

    python3 tests/dos/fixtures.py DIR          the built fixtures into DIR
    python3 tests/dos/fixtures.py SOURCE OUT ORIGIN
                                               one flat binary (ORIGIN 0 for
                                               a driver, 0x100 for a .COM)

The host build makes the built fixtures in build/host/fixtures; scripts/dist
assembles the release's sample driver and scripts/check-release rebuilds it
here to compare.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCENARIO_FIXTURES = os.path.join(REPO, "tests", "scenarios", "fixtures")
# Where the built fixtures are read from when QZ_BUILT_FIXTURES does not
# name another folder: the host build's.
BUILT_FIXTURES = os.environ.get("QZ_BUILT_FIXTURES") or os.path.join(
    REPO, "build", "host", "fixtures")

# Built fixture name -> its source in the tree.
BUILT = {
    "probe-driver.bin": os.path.join(HERE, "probe-driver.s"),
    "release-sample-driver.bin": os.path.join(REPO, "packaging", "sample-driver.s"),
}


class BuildError(Exception):
    pass


def assemble(source, out, origin, symbols=()):
    """A flat binary from GNU as source, loaded at `origin` (0x100 for a .COM,
    0 for a driver); gives `out`. symbols: NAME=VALUE for as --defsym."""
    obj = out + ".o"
    defines = [arg for symbol in symbols for arg in ("--defsym", symbol)]
    for args in (["as", "--32", *defines, "-o", obj, source],
                 ["ld", "-m", "elf_i386", "-N", "-Ttext", hex(origin), "--oformat", "binary",
                  "-o", out, obj]):
        r = subprocess.run(args, capture_output=True)
        if r.returncode:
            raise BuildError(f"{args[0]} {source}: {r.stderr.decode(errors='replace').strip()}")
    os.remove(obj)
    return out


def assembled(source, out, origin):
    """The bytes of assemble(...)."""
    with open(assemble(source, out, origin), "rb") as f:
        return f.read()


def build_sample_driver(path):
    """The release's sample QZDEVICE.SYS, made as scripts/dist makes it."""
    return assemble(BUILT["release-sample-driver.bin"], path, 0)


def build(directory):
    """Every built fixture into `directory`."""
    os.makedirs(directory, exist_ok=True)
    for name, source in BUILT.items():
        assemble(source, os.path.join(directory, name), 0)
    return directory


def main(argv):
    if len(argv) == 2:
        build(argv[1])
        return 0
    if len(argv) == 4:
        assemble(os.path.abspath(argv[1]), os.path.abspath(argv[2]), int(argv[3], 0))
        return 0
    print(__doc__.strip().splitlines()[4].strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
