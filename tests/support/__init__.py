"""What the Python tests share; each test module imports from here.

    tools    the outside tools, and the rule for a missing tool or build: fail
    lzh      CRC-16, members, archives, EXE headers, stubs, the -lz5- coder
    first_generation  the first archiver's results: its -lz5- members and stub
    textgen  seeded contents: random, text, program-like, marked bytes
    peers    lhasa, 7-Zip and bsdtar reading what a test made
    host     runs the host programs in temporary folders
    trust    what must hold after any packing or /C run, however it ended
    dos_session  a DOS session: steps, the batch, exit codes, screens, results
    dosbox   runs a session under DOSBox
    freedos  runs a session under the FreeDOS kernel in qemu
    kernels  the two, for tests that run on both
"""
