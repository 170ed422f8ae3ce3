"""Reads 'BENCH <stack>.<name> <value> <unit> [goal]' lines and prints one table.

A figure of the stack "plain" (or any stack named as a baseline with
'BASELINE <stack> <of-stack>') is the baseline of the same name in the
other stack; the ratio is value / baseline. Other lines are passed through.
"""
import sys

rows = []
baseline_of = {"encrypted": "plain"}
values = {}
for line in sys.stdin:
    parts = line.split()
    if len(parts) >= 2 and parts[0] == "BASELINE":
        baseline_of[parts[2]] = parts[1]
        continue
    if len(parts) >= 4 and parts[0] == "BENCH":
        stack, _, name = parts[1].partition(".")
        goal = " ".join(parts[4:])
        values[(stack, name)] = float(parts[2])
        rows.append((stack, name, float(parts[2]), parts[3], goal))
        continue
    if line.strip():
        print(line.rstrip())

print(f"{'figure':44} {'value':>12} {'unit':6} {'baseline':>12} {'ratio':>8}  goal")
for stack, name, value, unit, goal in rows:
    if stack in baseline_of.values():
        continue
    base = values.get((baseline_of.get(stack, ""), name))
    ratio = f"{value / base:8.2f}" if base else "       -"
    b = f"{base:12.3f}" if base is not None else "           -"
    print(f"{stack + '.' + name:44} {value:12.3f} {unit:6} {b} {ratio}  {goal}")
