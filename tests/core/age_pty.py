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
import pty
import select
import sys
import time

TIMEOUT_SECONDS = 120


def run(argv, passphrase):
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    seen = b""
    answered = 0
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while True:
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            sys.stderr.write("age did not finish in time\n")
            break
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:  # the child closed the terminal
            break
        if not data:
            break
        seen += data
        # Every prompt names the passphrase once and ends with a colon.
        prompts = seen.lower().count(b"passphrase")
        if prompts > answered and seen.rstrip().endswith(b":"):
            os.write(fd, passphrase + b"\n")
            answered = prompts
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    sys.stderr.write(seen.decode("utf-8", "replace"))
    return os.waitstatus_to_exitcode(status)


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
