"""Reads 'BENCH <stack>.<name> <value> <unit> [goal]' lines and prints one table.

A figure of the stack "plain" (or any stack named as a baseline with
'BASELINE <stack> <of-stack>') is the baseline of the same name in the
other stack; the ratio is value / baseline. Other lines are passed through.

A goal of the form [goal] [key](<=|<|>=|>)number[unit] is checked: against
the ratio when the key is "ratio", else against the value. The exit status is
1 when a checked goal is missed (the table still prints in full).
"""
import re
import sys

GOAL = re.compile(r"^(?:goal\s*)?([A-Za-z0-9_%]*)\s*(<=|>=|<|>)\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)")


def goal_met(goal, value, ratio):
    m = GOAL.match(goal.strip())
    if not m:
        return None
    key, op, number = m.group(1), m.group(2), float(m.group(3))
    x = ratio if key == "ratio" else value
    if x is None:
        return None
    return {"<=": x <= number, "<": x < number, ">=": x >= number, ">": x > number}[op]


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
missed = []
for stack, name, value, unit, goal in rows:
    if stack in baseline_of.values():
        continue
    base = values.get((baseline_of.get(stack, ""), name))
    r = value / base if base else None
    ratio = f"{r:8.2f}" if r is not None else "       -"
    b = f"{base:12.3f}" if base is not None else "           -"
    met = goal_met(goal, value, r) if goal else None
    mark = "" if met is None else ("  ok" if met else "  MISSED")
    if met is False:
        missed.append(stack + "." + name)
    print(f"{stack + '.' + name:44} {value:12.3f} {unit:6} {b} {ratio}  {goal}{mark}")
if missed:
    print(f"goals missed: {', '.join(missed)}")
    sys.exit(1)
