#!/usr/bin/env python3
"""tst_bench_table.py BENCH-TABLE: the goal texts the benchmark table reads,
those it refuses, and its exit status on a met goal, a missed one and an
unreadable line."""
import importlib.util
import subprocess
import sys

path = sys.argv[1]
spec = importlib.util.spec_from_file_location("bench_table", path)
table = importlib.util.module_from_spec(spec)
spec.loader.exec_module(table)

failures = []

# (goal text, unit of the figure, what it reads as; None: refused)
GOALS = [
    ("goal value <= 20 us", "us", ("value", "<=", 20.0)),
    ("goal ratio >= 0.9 x", "s", ("ratio", ">=", 0.9)),
    ("goal  value  <  1  %core", "%core", ("value", "<", 1.0)),
    ("goal dd > 1e-3 x", "s", ("dd", ">", 0.001)),
    ("goal value >= .5 pours/s", "pours/s", ("value", ">=", 0.5)),
    ("goal <=1.1 x design", "ms", None),
    ("goal value <= 1.1 x", "ms", None),
    ("goal ratio <= 1.1 ms", "ms", None),
    ("goal value =< 5 ms", "ms", None),
    ("goal value <= 5", "ms", None),
    ("goal: under 5 MB", "MB", None),
    ("goal about 200", "polls/s", None),
    ("goal_flat", "KiB", None),
    ("goal value <= 5 ms extra", "ms", None),
]
for text, unit, want in GOALS:
    try:
        got = table.parse_goal(text, unit)
    except table.Unreadable:
        got = None
    if got != want:
        failures.append(f"goal {text!r} ({unit}): {got} instead of {want}")

# (lines, exit status, text the output must hold)
RUNS = [
    (["BENCH a.x 10 ms n=5 goal value <= 20 ms"], 0, "ok"),
    (["BENCH a.x 30 ms n=5 goal value <= 20 ms"], 1, "goals missed: a.x"),
    (["BASELINE b a"] + ["BENCH b.x 10 ms", "BENCH a.x 12 ms goal ratio <= 1.5 x"] * 2
     + ["BENCH b.x 10 ms", "BENCH a.x 40 ms goal ratio <= 1.5 x"], 0, "1.20"),
    (["BENCH f.x 2 ms n=5", "BENCH a.x 7 ms n=5 goal f <= 4 x"], 0, "goal f <= 4 x (3.50 x)  ok"),
    (["BENCH f.x 2 ms n=5", "BENCH a.x 9 ms n=5 goal f <= 4 x"], 1, "(4.50 x)  MISSED"),
    (["BENCH a.x 10 ms goal value <= 20 ms"], 2, "at least three"),
    (["BENCH a.x 10 ms n=5 goal ratio <= 2 x"], 2, "no figure"),
    (["BASELINE b a", "BENCH b.x 10 ms n=5 goal value <= 20 ms", "BENCH a.x 10 ms"], 2, "baseline"),
    (["BENCH a.x 10 ms n=5 goal value <= 20 ms (bound)", "BENCH a.y 3 ms (for scale)"], 0, "(bound)"),
    (["BENCH a.x 10 ms n=5 goal <=1.1 x design (5 x 2 ms)"], 2, "line 1:"),
    (["BENCH a.x 10 ms replacements=3"], 2, "line 1:"),
]
for lines, status, text in RUNS:
    run = subprocess.run([sys.executable, path], input="\n".join(lines) + "\n", capture_output=True, text=True)
    if run.returncode != status or text not in run.stdout + run.stderr:
        failures.append(f"{lines}: exit {run.returncode}, output {run.stdout + run.stderr!r}")

for f in failures:
    print("FAIL", f)
print(f"{len(GOALS) + len(RUNS) - len(failures)} of {len(GOALS) + len(RUNS)} cases pass")
sys.exit(1 if failures else 0)
