#!/usr/bin/env python3
"""Draws the page's icons with the programs' own drawing (app/make_icon.py):

    make_web_icons.py DIR

writes DIR/icon-32.png (the page's own, inlined), icon-192.png and
icon-512.png (the installed page's)."""
import os
import sys

# The drawing is read from the source tree, which gets no compiled copy of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app"))
import make_icon  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for size in (32, 192, 512):
        make_icon.write(os.path.join(sys.argv[1], f"icon-{size}.png"), make_icon.png(size))


if __name__ == "__main__":
    main()
