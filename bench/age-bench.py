#!/usr/bin/env python3
"""The age format against Debian's age command, on this machine, in one run.

    bench/age-bench.py BENCH_BINARY

BENCH_BINARY is txtseal_age_bench (Google Benchmark). It is run once for our
figures: encrypt and decrypt at 1 MiB and 64 MiB with work factor 1 (the
payload alone), and scrypt at work factor 18, whose peak memory is taken with
/usr/bin/time. The age command is then timed on the same machine:

  - the key derivation: `age -d` of an empty file made by `age -p -a` (work
    factor 18, as age writes), the passphrase typed on a pseudo-terminal;
  - the payload alone: 64 MiB encrypted to an X25519 recipient, armored as
    we write, and decrypted with its identity, which derives no key from a
    passphrase.

Each age figure is the median of three runs. Ratios above 1 mean we are
faster. Figures only: nothing here passes or fails.
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from terminal import run_on_terminal  # noqa: E402

PASSPHRASE = b"bench passphrase"
RUNS = 3


def ours(binary):
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        # "age_encrypt/64MiB/67108864": the name without its argument.
        name = "/".join(b["run_name"].split("/")[:2])
        if "bytes_per_second" in b:
            figures[name] = b["bytes_per_second"] / 1e6
        else:
            scale = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[b["time_unit"]]
            figures[name] = b["real_time"] * scale
    # Peak memory of a process that does little besides scrypt at factor 18.
    timed = subprocess.run(["/usr/bin/time", "-f", "%M", binary, "--benchmark_filter=scrypt"],
                           check=True, capture_output=True, text=True)
    figures["scrypt peak KiB"] = int(timed.stderr.strip().splitlines()[-1])
    return figures


def on_terminal(argv):
    """Runs argv on a pseudo-terminal, typing the passphrase at each prompt;
    what it printed."""
    status, shown = run_on_terminal(argv, [PASSPHRASE, PASSPHRASE])
    if status != 0:
        raise RuntimeError(shown.decode("utf-8", "replace"))
    return shown.decode("utf-8", "replace")


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def age_figures(folder):
    empty = os.path.join(folder, "empty")
    open(empty, "wb").close()
    locked = os.path.join(folder, "empty.age")
    on_terminal(["age", "-p", "-a", "-o", locked, empty])
    kdf, peak = [], []
    for _ in range(RUNS):
        # /usr/bin/time writes its figures to the terminal after age's own output.
        said = on_terminal(["/usr/bin/time", "-f", "TIMED %e %M", "age", "-d", "-o", os.devnull, locked])
        found = re.findall(r"TIMED ([0-9.]+) ([0-9]+)", said)
        if not found:
            raise RuntimeError("no timing in: " + said)
        kdf.append(float(found[-1][0]))
        peak.append(int(found[-1][1]))

    identity = os.path.join(folder, "key.txt")
    subprocess.run(["age-keygen", "-o", identity], check=True, capture_output=True)
    recipient = subprocess.run(["age-keygen", "-y", identity], check=True, capture_output=True,
                               text=True).stdout.strip()
    plain = os.path.join(folder, "plain")
    with open(plain, "wb") as f:
        f.write(os.urandom(64 << 20))
    sealed = os.path.join(folder, "plain.age")
    enc, dec = [], []
    for _ in range(RUNS):
        enc.append(timed(["age", "-a", "-r", recipient, "-o", sealed, plain]))
        dec.append(timed(["age", "-d", "-i", identity, "-o", os.devnull, sealed]))
    mb = (64 << 20) / 1e6
    return {
        "kdf s": statistics.median(kdf),
        "kdf peak KiB": statistics.median(peak),
        "encrypt MB/s": mb / statistics.median(enc),
        "decrypt MB/s": mb / statistics.median(dec),
    }


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    us = ours(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        them = age_figures(folder)
    print(f"{'':34}{'txtseal':>12}{'age':>12}{'ratio':>8}")
    rows = [
        ("encrypt 64 MiB, MB/s (payload)", us["age_encrypt/64MiB"], them["encrypt MB/s"], True),
        ("decrypt 64 MiB, MB/s (payload)", us["age_decrypt/64MiB"], them["decrypt MB/s"], True),
        ("scrypt factor 18, s", us["scrypt/factor18"], them["kdf s"], False),
        ("scrypt factor 18, peak MiB", us["scrypt peak KiB"] / 1024, them["kdf peak KiB"] / 1024, False),
    ]
    for name, a, b, higher_is_better in rows:
        ratio = a / b if higher_is_better else b / a
        print(f"{name:34}{a:12.2f}{b:12.2f}{ratio:8.2f}")
    print(f"{'encrypt 1 MiB, MB/s (payload)':34}{us['age_encrypt/1MiB']:12.2f}")
    print(f"{'decrypt 1 MiB, MB/s (payload)':34}{us['age_decrypt/1MiB']:12.2f}")
    print("ratio: above 1 is better for txtseal. Goals: the payload at least as fast as age's;")
    print("scrypt within 1.1 x age's time (ratio at least 0.91).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
