"""Reads the lines of the benchmarks and prints one table.

  BENCH <stack>.<name> <value> <unit> [n=<samples>] [goal <key> <op> <number> <unit>] [(<note>)]
  BASELINE <baseline-stack> <stack>

A figure of the stack "plain", or of a stack named as a baseline by a
BASELINE line, is the baseline of the figure of the same name in the other
stack; the ratio is value / baseline.

n=<samples> says that the value is the median (or the stated percentile) of
that many samples taken inside one run. A figure printed more than once (the
runs of one benchmark, each with its baseline) shows the median of its
values, and its ratio is the median of the ratios of each run to the baseline
printed with it.

A goal reads: key, operator (<=, <, >=, >), number, unit. The key "value"
checks the value, in the figure's own unit; "ratio" checks the ratio to the
figure's baseline, and the name of another stack the ratio to that stack's
figure of the same name, both with the unit "x". A goal is checked only on
a median of at least three runs or samples. A figure printed for scale only
carries no goal.

Exit status: 1 when a goal is missed (the table still prints in full); 2,
before any table, naming the line, when a line cannot be read.
"""
import re
import statistics
import sys

NUMBER = r"[-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?"
GOAL = re.compile(r"goal (\S+) (<=|>=|<|>) (" + NUMBER + r") (\S+)$")
FIGURE = re.compile(r"BENCH ([^.\s]+)\.(\S+) (" + NUMBER + r"|[-+]?nan|[-+]?inf) (\S+)(?: n=([0-9]+))?(?: (goal .*?))?(?: (\(.*\)))?$")
OPS = {"<=": lambda x, y: x <= y, "<": lambda x, y: x < y, ">=": lambda x, y: x >= y, ">": lambda x, y: x > y}


class Unreadable(Exception):
    pass


def parse_goal(text, unit):
    """(key, op, number) of a goal text of a figure in unit; Unreadable if it does not read."""
    m = GOAL.match(" ".join(text.split()))
    if not m:
        raise Unreadable("goal is not 'goal <key> <op> <number> <unit>'")
    key, op, number, goal_unit = m.groups()
    want = unit if key == "value" else "x"
    if goal_unit != want:
        raise Unreadable(f"goal on {key} takes the unit '{want}', not '{goal_unit}'")
    return key, op, float(number)


def parse_line(line):
    """(stack, name, value, unit, samples, goal text or '', note or '') of a BENCH line."""
    m = FIGURE.match(" ".join(line.split()))
    if not m:
        raise Unreadable("not 'BENCH <stack>.<name> <value> <unit> [n=<samples>] [goal ...] [(note)]'")
    stack, name, value, unit, samples, goal, note = m.groups()
    if goal:
        parse_goal(goal, unit)
    return stack, name, float(value), unit, int(samples or 1), goal or "", note or ""


def read(lines):
    """The figures in order of first appearance, with their values per run, and the baseline map."""
    figures = {}
    baseline_of = {"encrypted": "plain"}
    for number, line in enumerate(lines, 1):
        parts = line.split()
        if parts[:1] == ["BASELINE"]:
            if len(parts) != 3:
                raise Unreadable(f"line {number}: not 'BASELINE <baseline-stack> <stack>': {line.rstrip()}")
            baseline_of[parts[2]] = parts[1]
        elif parts[:1] == ["BENCH"]:
            try:
                stack, name, value, unit, samples, goal, note = parse_line(line)
            except Unreadable as e:
                raise Unreadable(f"line {number}: {e}: {line.rstrip()}") from None
            f = figures.setdefault((stack, name), {"unit": unit, "goal": goal, "note": note, "samples": samples, "values": [],
                                                   "line": f"line {number}: {line.rstrip()}"})
            if (f["unit"], f["goal"]) != (unit, goal):
                raise Unreadable(f"line {number}: unit or goal differs from an earlier run: {line.rstrip()}")
            f["values"].append(value)
        elif line.strip():
            print(line.rstrip())
    return figures, baseline_of


def ratio(values, base):
    """Median of the ratios of each run to its own baseline (the median baseline when the runs differ)."""
    if not base or not all(base):
        return None
    if len(base) == len(values):
        return statistics.median(v / b for v, b in zip(values, base))
    return statistics.median(values) / statistics.median(base)


def main():
    try:
        figures, baseline_of = read(sys.stdin)
        checks = {}
        for (stack, name), f in figures.items():
            if f["goal"]:
                key, op, number = parse_goal(f["goal"], f["unit"])
                if stack in baseline_of.values():
                    raise Unreadable(f"a baseline carries no goal: {f['line']}")
                runs = max(len(f["values"]), f["samples"])
                if runs < 3:
                    raise Unreadable(f"a goal needs the median of at least three runs or samples (n=): {f['line']}")
                other = {"value": None, "ratio": baseline_of.get(stack, "")}.get(key, key)
                if other is not None and (other, name) not in figures:
                    raise Unreadable(f"no figure {other}.{name} for the goal's {key}: {f['line']}")
                checks[(stack, name)] = (key, other, op, number)
    except Unreadable as e:
        print(f"bench-table: {e}", file=sys.stderr)
        sys.exit(2)

    print(f"{'figure':44} {'value':>14} {'unit':8} {'baseline':>12} {'ratio':>8} {'n':>4}  goal")
    missed = []
    for (stack, name), f in figures.items():
        if stack in baseline_of.values():
            continue
        value = statistics.median(f["values"])
        own = figures.get((baseline_of.get(stack, ""), name))
        base = statistics.median(own["values"]) if own else None
        r = ratio(f["values"], own["values"]) if own else None
        mark = ""
        if (stack, name) in checks:
            key, other, op, number = checks[(stack, name)]
            x = value if other is None else ratio(f["values"], figures[(other, name)]["values"])
            met = x is not None and OPS[op](x, number)
            mark = "  ok" if met else "  MISSED"
            # a goal on another stack's figure: the ratio it was checked on
            if other is not None and x is not None:
                mark = f" ({x:.2f} x){mark}"
            if not met:
                missed.append(f"{stack}.{name}")
        runs = len(f["values"])
        n = f"{runs}x{f['samples']}" if runs > 1 and f["samples"] > 1 else str(max(runs, f["samples"]))
        print(f"{stack + '.' + name:44} {value:14.3f} {f['unit']:8} "
              f"{'-' if base is None else f'{base:.3f}':>12} {'-' if r is None else f'{r:.2f}':>8} {n:>4}  "
              f"{' '.join(filter(None, (f['goal'] + mark, f['note'])))}")
    if missed:
        print(f"goals missed: {', '.join(missed)}")
        sys.exit(1)


if __name__ == "__main__":
    main()
