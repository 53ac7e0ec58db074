#!/usr/bin/env python3
"""Writes the demo's sample folder: a plain COM program, an EXE program, a
text file and a 30 KB program that packs well."""
import struct
import sys
from pathlib import Path


def hello_com(text):
    # mov ah,9 / mov dx,msg / int 21h / mov ax,4C00h / int 21h / msg
    code = b"\xb4\x09\xba\x0c\x01\xcd\x21\xb8\x00\x4c\xcd\x21"
    return code + text + b"$"


def hello_exe(text):
    body = b"\x0e\x1f" + b"\xb4\x09\xba\x0e\x00\xcd\x21\xb8\x00\x4c\xcd\x21" + text + b"$"
    header_paragraphs = 2
    size = header_paragraphs * 16 + len(body)
    header = struct.pack("<2sHHHHHHHHHHHH", b"MZ", size % 512, (size + 511) // 512, 0,
                         header_paragraphs, 0x10, 0xFFFF, 0, 0x100, 0, 0, 0, 0x1C)
    return header.ljust(32, b"\0") + body


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "HELLO.COM").write_bytes(hello_com(b"Hello from a packed program!\r\n"))
    (folder / "GREET.EXE").write_bytes(hello_exe(b"Greetings from an EXE.\r\n"))
    (folder / "README.TXT").write_bytes(b"Sample folder for the demo.\r\n")
    table = b"".join(b"%5d: %s\r\n" % (i, b"ABCDEFGH" * (i % 5 + 1)) for i in range(900))
    (folder / "TABLES.COM").write_bytes(hello_com(b"Tables.\r\n") + table[:30000])


if __name__ == "__main__":
    main()
