#!/usr/bin/env python3
"""Runs the age command with a passphrase typed on a pseudo-terminal.

age reads passphrases only from a terminal, never from a pipe, so the
interoperability test drives it through one:

    age_pty.py encrypt PASSPHRASE IN OUT [--armor]   # age -p
    age_pty.py decrypt PASSPHRASE IN OUT             # age -d

The passphrase is typed at each prompt (twice when encrypting). Exits with
age's exit status; what age printed goes to stderr.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from terminal import run_on_terminal  # noqa: E402


def run(argv, passphrase):
    # Encrypting asks twice, decrypting once.
    status, shown = run_on_terminal(argv, [passphrase, passphrase])
    sys.stderr.write(shown.decode("utf-8", "replace"))
    return status


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("encrypt", "decrypt"):
        sys.stderr.write(__doc__)
        return 2
    mode, passphrase, source, target = sys.argv[1:5]
    argv = ["age"]
    if mode == "encrypt":
        argv += ["-p"] + (["-a"] if "--armor" in sys.argv[5:] else [])
    else:
        argv += ["-d"]
    argv += ["-o", target, source]
    return run(argv, os.fsencode(passphrase))


if __name__ == "__main__":
    sys.exit(main())
