"""The harness that runs the scenario tables (tests/scenarios/*.scn) and the
other whole-program checks on every DOS there is here: the simulated MS-DOS,
DOSBox and the FreeDOS kernel in qemu. See tests/README.md.

    tables      the one reader of the tables
    case        a row as a runner takes it, and the one judge of its run
    images      disk images and every write onto one
    fixtures    the assemble-and-link recipe and the fixtures built with it
    batch       the batch files the DOS runners run
    dosbox      DOSBox 0.74, headless
    qemu        the FreeDOS and EDR-DOS kernels in qemu
    runners/    one module per runner: sim, dosbox, dosbox_x, freedos,
                freedos13, edrdos
    conftest    pytest: one test per row and runner, and the closing counts
"""
