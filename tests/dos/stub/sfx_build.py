"""What the stub's tests build beyond the test support: members packed
-lh5- unless told, the EXE form with the header the archiver writes
(standins/lharc/sfx_writer.cpp: 128 KB from the PSP on, which the stub
needs), and the batch that shows it ran."""
from tests.support import lzh
from tests.support.lzh import LH5, STUB_SIZE, exe_header

# Paragraphs the EXE form asks for beyond its image: two segments from the
# PSP on, less the PSP and the stub.
STUB_MIN_ALLOC = 0x2000 - 0x10 - (STUB_SIZE + 15) // 16


def member(name, data, method=LH5, **fields):
    """A level-0 member as tests.support.lzh.member makes it, -lh5- by default."""
    return lzh.member(name, data, method, **fields)


def exe_form(stub, arc):
    return exe_header(len(stub), min_alloc=STUB_MIN_ALLOC) + stub + arc


def bat(text):
    """A batch file's bytes: the lines of `text` ended by CR LF."""
    return text.replace("\n", "\r\n").encode("ascii")


RAN_BAT = bat("@echo off\necho ran>RAN.TXT\n")
GO_BAT = bat("@echo off\necho go>GO.TXT\n")
