#!/usr/bin/env python3
"""tst_run.py RUN: scripts/run's reading of its options. An option without
its value, like an unknown one, prints the usage line and exits 2 before
anything is set up or built. The script runs from a copy whose set-up and
build only leave a mark."""
import os
import shutil
import subprocess
import sys
import tempfile

run = sys.argv[1]
USAGE = "usage: scripts/run [--seconds N] [--screenshot FILE] [--menu]"
failures = []

with tempfile.TemporaryDirectory() as tree:
    scripts = os.path.join(tree, "scripts")
    os.mkdir(scripts)
    shutil.copy(run, scripts)
    mark = os.path.join(tree, "reached")
    for step in ("setup", "build"):
        path = os.path.join(scripts, step)
        with open(path, "w") as f:
            f.write(f'#!/bin/bash\necho {step} >> "{mark}"\nexit 3\n')
        os.chmod(path, 0o755)

    # (arguments, exit status, text of the standard error)
    CASES = [
        (["--seconds"], 2, USAGE),
        (["--screenshot"], 2, USAGE),
        (["--seconds", "5", "--screenshot"], 2, USAGE),
        (["--frames", "5"], 2, USAGE),
    ]
    for args, status, text in CASES:
        try:
            got = subprocess.run(["bash", os.path.join(scripts, "run")] + args, capture_output=True, text=True,
                                 timeout=60, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            failures.append(f"{args}: no end within 60 s")
            continue
        wrong = []
        if got.returncode != status or got.stderr.strip() != text:
            wrong.append(f"exit {got.returncode}, standard error {got.stderr!r}")
        if os.path.exists(mark):
            with open(mark) as f:
                wrong.append(f"went on to {f.read().split()}")
            os.remove(mark)
        if wrong:
            failures.append(f"{args}: " + "; ".join(wrong))

for f in failures:
    print("FAIL", f)
print(f"{len(CASES) - len(failures)} of {len(CASES)} cases pass")
sys.exit(1 if failures else 0)
