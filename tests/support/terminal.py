"""Drives a program that asks for passphrases on its terminal.

Programs that read a passphrase from the terminal only, never from a pipe,
are run on a pseudo-terminal here, and an answer is typed at each prompt: a
line of new output that ends with a colon (a full-width one in Chinese).
"""
import os
import pty
import select
import time


def run_on_terminal(argv, answers, child_setup=None, timeout=120):
    """Runs argv on a pseudo-terminal and types answers[k] (bytes, without
    the line break) at the k-th prompt; a prompt beyond them is left
    unanswered. child_setup runs in the child before it starts the program.
    Returns (exit status, everything the terminal showed)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            if child_setup:
                child_setup()
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    shown = b""
    answered = 0
    since_answer = 0  # where the output after the last answer starts
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:  # the program closed the terminal
            break
        if not data:
            break
        shown += data
        fresh = shown[since_answer:]
        if fresh.strip() and fresh.rstrip().endswith((b":", "\uff1a".encode("utf-8"))) and answered < len(answers):
            os.write(fd, answers[answered] + b"\n")
            answered += 1
            since_answer = len(shown)
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, 9)
        time.sleep(0.05)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), shown
