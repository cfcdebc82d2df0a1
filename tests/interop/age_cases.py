#!/usr/bin/env python3
"""Writes the texts that the encrypted format's interoperability test passes
between the age command and the programs, as CASE.plain in a folder:

    age_cases.py FOLDER CASE...

Each text is UTF-8 with CR LF line breaks, as the programs' text boxes hold
it, so a text imported and saved again comes out byte for byte. The cases:

    empty       no bytes at all
    64KiB       exactly one full chunk of the format's payload (65,536 bytes)
    64KiB+1     one full chunk and a last one of one byte
    3MiB        many chunks
    chinese     Chinese, CR LF, an empty line and an emoji

Long texts break their lines every 60 characters: the Windows edit box under
Wine is slow with long lines.
"""
import os
import sys

LINE = "中文与 ASCII 混排的一行，共六十个字符：abcdefghij 0123456789 甲乙丙丁戊己庚辛"


def sized(size):
    """A text of exactly `size` bytes in lines of 60 characters, CR LF included."""
    out = bytearray()
    number = 0
    while True:
        line = (f"{number:06d} " + LINE)[:58].encode() + b"\r\n"
        if len(out) + len(line) > size - 62:
            break
        out += line
        number += 1
    # Filled up with ASCII, so the size comes out exact.
    while size - len(out) >= 62:
        out += b"x" * 58 + b"\r\n"
    out += b"z" * (size - len(out))
    return bytes(out)


CASES = {
    "empty": lambda: b"",
    "64KiB": lambda: sized(65536),
    "64KiB+1": lambda: sized(65537),
    "3MiB": lambda: sized(3 << 20),
    "chinese": lambda: "第一行：你好，世界！\r\n第二行 € 100，表情 \U0001F600\r\n\r\n最后一行".encode(),
}


def main():
    if len(sys.argv) < 3 or any(name not in CASES for name in sys.argv[2:]):
        sys.stderr.write(__doc__)
        return 2
    for name in sys.argv[2:]:
        with open(os.path.join(sys.argv[1], name + ".plain"), "wb") as f:
            f.write(CASES[name]())
    return 0


if __name__ == "__main__":
    sys.exit(main())
