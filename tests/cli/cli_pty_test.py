#!/usr/bin/env python3
"""txtseal-cli with passwords typed on a terminal, and its files with age.

    cli_pty_test.py TXTSEAL_CLI AGE_PTY_SCRIPT LOCALES

LOCALES is the folder of the locales compiled for the tests (LOCPATH).

The program asks on /dev/tty, so each case runs it on a pseudo-terminal and
types at its prompts. Files pass to and from the age command, which reads a
passphrase only from a terminal too (driven by tests/core/age_pty.py).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from terminal import run_on_terminal  # noqa: E402

CLI = ""
AGE_PTY = ""
TIMEOUT_SECONDS = 120
PASSPHRASE = "p\u00e4ss \u5bc6\u7801"  # not ASCII: its bytes must be taken as UTF-8


def on_terminal(args, answers, stdin=None, stdout_on_terminal=False, locale=None):
    """Runs the program on a pseudo-terminal, typing one answer at each
    prompt. Returns (status, what the terminal showed). The program's
    standard output (unless it stays on the terminal) and error go to files
    in the case's folder."""
    def setup():
        if locale is not None:
            os.environ["LC_ALL"] = locale
        # The terminal stays open here until the program opens it itself:
        # a terminal with no process holding it reads as closed.
        os.dup2(0, 10)
        if stdin is not None:
            os.dup2(os.open(stdin, os.O_RDONLY), 0)
        if not stdout_on_terminal:
            os.dup2(os.open("stdout.bin", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
        os.dup2(os.open("stderr.bin", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 2)
    return run_on_terminal([CLI] + args, [a.encode("utf-8") for a in answers], setup, TIMEOUT_SECONDS)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def cli(*args):
    return subprocess.run([CLI] + list(args), capture_output=True, start_new_session=True)


def age(mode, source, target, armor=False):
    extra = ["--armor"] if armor else []
    done = subprocess.run([sys.executable, AGE_PTY, mode, PASSPHRASE, source, target] + extra,
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("age %s failed:\n%s" % (mode, done.stderr))


class Terminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="txtseal-cli-pty-")
        self.old = os.getcwd()
        os.chdir(self.dir)
        write("sample.txt", "\u4e2d\u6587 text\r\n".encode("utf-8"))

    def tearDown(self):
        os.chdir(self.old)
        shutil.rmtree(self.dir)

    def test_typed_password_is_asked_twice_without_echo_and_taken_as_code_page_936(self):
        password = "\u5bc6\u7801"  # 密码: typed as UTF-8, the key is its code page 936 bytes
        status, shown = on_terminal(["seal", "--utf8", "-o", "typed.txt", "sample.txt"], [password, password])
        self.assertEqual(status, 0, read("stderr.bin"))
        self.assertIn(b"Password (empty for the default key): ", shown)
        self.assertIn(b"Same password again: ", shown)
        self.assertNotIn(password.encode("utf-8"), shown)
        write("password.key", password.encode("gbk"))
        write("sample936.txt", read("sample.txt").decode("utf-8").encode("gbk"))
        from_file = cli("seal", "--cp936", "--passphrase-file", "password.key", "sample936.txt")
        self.assertEqual(from_file.returncode, 0, from_file.stderr)
        self.assertEqual(read("typed.txt"), from_file.stdout)
        # Unsealing asks once.
        status, shown = on_terminal(["unseal", "--utf8", "typed.txt"], [password])
        self.assertEqual(status, 0, read("stderr.bin"))
        self.assertEqual(shown.count(b": "), 1)
        self.assertEqual(read("stdout.bin"), read("sample.txt"))

    def test_prompts_speak_the_locales_language(self):
        status, shown = on_terminal(["seal", "-o", "typed.txt", "sample.txt"], ["", ""], locale="zh_CN.UTF-8")
        self.assertEqual(status, 0, read("stderr.bin"))
        self.assertIn("密码（留空则使用默认密钥）：".encode("utf-8"), shown)
        self.assertIn("再次输入密码：".encode("utf-8"), shown)
        status, shown = on_terminal(["encrypt", "-o", "out.age", "sample.txt"], [""], locale="zh_CN.UTF-8")
        self.assertEqual(status, 1)
        self.assertIn("强加密密码：".encode("utf-8"), shown)
        self.assertIn("强加密需要密码。".encode("utf-8"), read("stderr.bin"))

    def test_an_empty_typed_password_is_the_default_key_and_data_may_come_on_standard_input(self):
        write("abc.txt", b"abc")
        status, _ = on_terminal(["seal"], ["", ""], stdin="abc.txt")
        self.assertEqual(status, 0, read("stderr.bin"))
        self.assertEqual(read("stdout.bin"), b"D3D0D130E959E48")

    def test_two_different_entries_write_nothing(self):
        status, _ = on_terminal(["encrypt", "-o", "out.age", "sample.txt"], ["one", "two"])
        self.assertEqual(status, 1)
        self.assertIn(b"the two entries differ; nothing written", read("stderr.bin"))
        self.assertFalse(os.path.exists("out.age"))

    def test_an_empty_passphrase_is_refused_after_its_first_entry(self):
        for args in (["encrypt", "-o", "out.age", "sample.txt"], ["convert", "note.txt"]):
            with self.subTest(command=args[0]):
                write("note.txt", cli("seal", "--passphrase-file", "/dev/null", "sample.txt").stdout)
                answers = ["", ""] if args[0] == "convert" else [""]  # convert: the sealed files' key first
                status, shown = on_terminal(args, answers + ["", ""])
                self.assertEqual(status, 1)
                self.assertIn(b"an empty passphrase is refused for the strong format", read("stderr.bin"))
                self.assertNotIn(b"again", shown)
                self.assertFalse(os.path.exists("out.age"))

    def test_a_password_code_page_936_cannot_hold_is_refused(self):
        status, _ = on_terminal(["unseal", "sample.txt"], ["\U0001F600"])
        self.assertEqual(status, 1)
        self.assertIn(b"code page 936 cannot hold", read("stderr.bin"))

    def test_binary_output_onto_the_terminal_is_refused_before_the_passphrase_is_asked(self):
        for output in ([], ["-o", "-"]):
            with self.subTest(output=output):
                status, shown = on_terminal(["encrypt", "--binary", "--work-factor", "10"] + output + ["sample.txt"], ["secret", "secret"],
                                            stdout_on_terminal=True)
                self.assertEqual(status, 2)
                self.assertNotIn(b"Passphrase", shown)
                self.assertIn(b"give -o FILE or redirect standard output", read("stderr.bin"))
        # Armor is text, which a terminal shows; binary goes to a file.
        for args in (["encrypt"], ["encrypt", "--binary", "-o", "out.age"]):
            args = args + ["--work-factor", "10"]
            with self.subTest(args=args):
                status, shown = on_terminal(args + ["sample.txt"], ["secret", "secret"], stdout_on_terminal=True)
                self.assertEqual(status, 0, read("stderr.bin"))

    def test_without_a_terminal_it_says_how_to_give_the_passphrase(self):
        done = cli("decrypt", "sample.txt")
        self.assertEqual(done.returncode, 1)  # not the strong format: refused before asking
        write("x.age", cli("encrypt", "--work-factor", "10", "--passphrase-file", "sample.txt", "sample.txt").stdout)
        done = cli("decrypt", "x.age")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"no terminal to ask the passphrase on: give it with --passphrase-file FILE", done.stderr)

    def test_convert_asks_for_the_old_key_once_and_the_new_passphrase_twice(self):
        write("note.txt", cli("seal", "--utf8", "--passphrase-file", "/dev/null", "sample.txt").stdout)
        status, shown = on_terminal(["convert", "--work-factor", "10", "note.txt"], ["", PASSPHRASE, PASSPHRASE])
        self.assertEqual(status, 0, read("stderr.bin"))
        self.assertIn(b"Password of the sealed files (empty for the default key): ", shown)
        self.assertIn(b"New passphrase: ", shown)
        self.assertIn(b"note.txt: converted", read("stdout.bin"))
        age("decrypt", "note.txt", "back.txt")
        self.assertEqual(read("back.txt"), read("sample.txt"))


class Age(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="txtseal-cli-age-")
        self.old = os.getcwd()
        os.chdir(self.dir)
        write("plain.bin", bytes((i * 7 + i // 4099) % 256 for i in range(3 * 65536 + 1000)))
        write("passphrase.key", PASSPHRASE.encode("utf-8") + b"\n")

    def tearDown(self):
        os.chdir(self.old)
        shutil.rmtree(self.dir)

    def test_age_decrypts_our_files(self):
        for binary in (False, True):
            with self.subTest(binary=binary):
                args = ["encrypt", "--passphrase-file", "passphrase.key", "-o", "ours.age", "plain.bin"]
                done = cli(*(args + (["--binary"] if binary else [])))
                self.assertEqual(done.returncode, 0, done.stderr)
                age("decrypt", "ours.age", "back.bin")
                self.assertEqual(read("back.bin"), read("plain.bin"))

    def test_we_decrypt_files_of_age_p(self):
        for armor in (True, False):
            with self.subTest(armor=armor):
                age("encrypt", "plain.bin", "theirs.age", armor)
                done = cli("decrypt", "--passphrase-file", "passphrase.key", "theirs.age")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, read("plain.bin"))
                info = cli("info", "theirs.age")
                self.assertIn(b"armored" if armor else b"binary", info.stdout)



def through_pipes(args, data, first=5):
    """Runs the program with both standard streams on pipes; the input comes
    in two writes, the first few bytes alone, as a slow writer sends them.
    Returns the finished process with what it wrote."""
    process = subprocess.Popen([CLI] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    process.stdin.write(data[:first])
    process.stdin.flush()
    time.sleep(0.3)
    out, err = process.communicate(data[first:], timeout=TIMEOUT_SECONDS)
    return subprocess.CompletedProcess(process.args, process.returncode, out, err)


class Pipes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="txtseal-cli-pipe-")
        self.old = os.getcwd()
        os.chdir(self.dir)
        write("passphrase.key", PASSPHRASE.encode("utf-8") + b"\n")
        write("wrong.key", b"wrong\n")
        write("plain.bin", bytes(1 + (i * 7) % 255 for i in range(300000)))  # no zero byte

    def tearDown(self):
        os.chdir(self.old)
        shutil.rmtree(self.dir)

    def test_a_format_is_told_from_a_slow_pipe(self):
        strong = cli("encrypt", "--work-factor", "10", "--passphrase-file", "passphrase.key", "plain.bin").stdout
        done = through_pipes(["decrypt", "--passphrase-file", "passphrase.key", "-"], strong)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, read("plain.bin"))
        done = through_pipes(["info", "-"], strong)
        self.assertIn(b"armored, work factor 10", done.stdout, done.stderr)

    def test_a_pipe_gets_nothing_from_a_command_that_fails(self):
        sealed = cli("seal", "--cp936", "--passphrase-file", "passphrase.key", "plain.bin").stdout
        done = through_pipes(["unseal", "--cp936", "--passphrase-file", "wrong.key", "-"], sealed)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        self.assertIn(b"the check code does not fit", done.stderr)
        done = through_pipes(["unseal", "--cp936", "--passphrase-file", "passphrase.key", "-"], sealed)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, read("plain.bin"))

if __name__ == "__main__":
    # The program follows its locale: every case runs in a UTF-8 one, in
    # English, whatever the machine's.
    for name in [n for n in os.environ if n in ("LANG", "LANGUAGE") or n.startswith("LC_")]:
        del os.environ[name]
    os.environ["LC_ALL"] = "C.UTF-8"
    os.environ["LOCPATH"] = os.path.abspath(sys.argv[3])
    CLI = os.path.abspath(sys.argv[1])
    AGE_PTY = os.path.abspath(sys.argv[2])
    if shutil.which("age") is None:
        sys.exit("the age command is missing: apt-get install age")
    unittest.main(argv=[sys.argv[0]], verbosity=1)
