#!/usr/bin/python3
# What a screen reader meets of the Linux program, read from outside over a
# real AT-SPI bus: the program runs on a virtual X screen (Xvfb) in a D-Bus
# session of its own, with Qt's accessibility bridge on, and its accessible
# tree is read through pyatspi as a screen reader reads it: the window as a
# frame named by its title, and in it the two edit boxes, the caption, the
# buttons and the credit link, each with its name and role.
#
#   tests/qt/accessible_tree.py PROGRAM
#
# Exits 0 when the tree is as it should be, 1 otherwise, and 77 (skipped)
# when Xvfb, dbus-run-session or pyatspi is missing.
import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
INSIDE = "TXTSEAL_ACCESSIBLE_TREE_SESSION"


def fail(message):
    print(f"accessible_tree: FAIL: {message}", file=sys.stderr)
    return 1


def in_own_session(program):
    """Runs this script again inside a D-Bus session of its own, whose bus
    starts the accessibility bus and its registry when first asked."""
    for tool in ("dbus-run-session", "Xvfb"):
        if not shutil.which(tool):
            print(f"accessible_tree: {tool} is missing", file=sys.stderr)
            return SKIP
    env = dict(os.environ, **{INSIDE: "1"})
    return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, program], env=env).returncode


def start_xvfb():
    """A screen of its own, on a display number the server picks: no race
    with other tests for a free number. Returns the server and the display."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, f":{number}"


def wait_for(what, find, seconds=20):
    """Asks find() until it answers, at most the given time."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = find()
        except Exception:  # the bus or the tree still forming
            found = None
        if found is not None:
            return found
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.2)


def check_tree(program_pid):
    import pyatspi

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == program_pid:
                return app
        return None

    def shown_window(app):
        windows = [child for child in app if child is not None]
        return windows if windows and all(w.getState().contains(pyatspi.STATE_SHOWING) for w in windows) else None

    app = wait_for("the program's accessible application on the bus", application)
    windows = wait_for("the program's window in its accessible tree", lambda: shown_window(app))
    status = 0
    if app.name != "txtseal":
        status = fail(f"the application is named {app.name!r}, not 'txtseal'")
    if len(windows) != 1:
        return fail(f"the application has {len(windows)} top-level objects, not its one window")
    window = windows[0]
    seen = (window.name, window.getRoleName())
    if seen != ("TXT文本加密", "frame"):
        status = fail(f"the window is {seen}, not ('TXT文本加密', 'frame')")

    # The window's children, each by its name and role (in any order), and
    # the states that tell the two edit boxes apart.
    expected = sorted([
        ("文本内容", "text"),
        ("自定义加密密码", "label"),
        ("自定义加密密码", "text"),
        ("导入", "push button"),
        ("保存", "push button"),
        ("Tovrel原创", "link"),
    ])
    children = [child for child in window if child is not None]
    seen = sorted((c.name, c.getRoleName()) for c in children)
    if seen != expected:
        status = fail(f"the window's children are {seen}, not {expected}")
    for child in children:
        if child.parent != window:
            status = fail(f"{child.name}'s parent is not the window")
        if child.getRoleName() == "text":
            states = child.getState()
            multi_line = child.name == "文本内容"
            if not states.contains(pyatspi.STATE_EDITABLE) or states.contains(pyatspi.STATE_MULTI_LINE) != multi_line:
                status = fail(f"{child.name} is not an editable {'multi' if multi_line else 'single'}-line box")
    if status == 0:
        print("accessible_tree: ok: the window is a frame named TXT文本加密, with its boxes, caption, buttons and link")
    return status


def main():
    if len(sys.argv) != 2:
        print("usage: accessible_tree.py PROGRAM", file=sys.stderr)
        return 2
    program = sys.argv[1]
    if not os.environ.get(INSIDE):
        return in_own_session(program)
    try:
        import pyatspi
    except ImportError:
        print("accessible_tree: pyatspi is missing (python3-pyatspi)", file=sys.stderr)
        return SKIP

    # The accessibility bus and its registry, started through the session bus
    # before the program, as a desktop session has them: Qt's bridge looks
    # for the bus when the program starts and would wait for it otherwise.
    pyatspi.Registry.getDesktop(0)
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_QPA_PLATFORMTHEME="", LANG="C.UTF-8",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("WAYLAND_DISPLAY", None)
    shown = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        status = check_tree(shown.pid)
    except TimeoutError as waited:
        status = fail(f"no answer in time: {waited}")
    finally:
        running = shown.poll() is None
        if running:
            shown.send_signal(signal.SIGTERM)
        output = shown.communicate(timeout=30)[0].decode(errors="replace")
        server.terminate()
        server.wait(timeout=30)
    if not running:
        status = fail(f"the program stopped by itself, status {shown.returncode}")
    if status != 0 and output:
        print(output, file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
