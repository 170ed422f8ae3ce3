#!/usr/bin/env python3
"""The Qt Quick test programs that run the service program's objects, given a
test file that does not parse: each fails with the parse error (exit code 1),
never with a crash of the program's threads while the process ends."""
import os
import subprocess
import sys
import tempfile

BROKEN = """import QtQuick 2.15
import QtTest 1.15
Item {
    TestCase {
        name: "Broken"
        function test_nothing() { verify(true) }
    }
    this is not qml
}
"""
RUNS = 2


def main():
    failed = 0
    with tempfile.TemporaryDirectory(prefix="tw-brokenqml-") as folder:
        with open(os.path.join(folder, "tst_broken.qml"), "w") as f:
            f.write(BROKEN)
        for program in sys.argv[1:]:
            name = os.path.basename(program)
            for run in range(1, RUNS + 1):
                result = subprocess.run([program, "-input", folder], cwd=os.path.dirname(program),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
                out = result.stdout.decode(errors="replace")
                said = "tst_broken.qml:8:5: Expected a qualified name id" in out
                if result.returncode == 1 and said:
                    print(f"PASS   : {name} run {run}: exit code 1 with the parse error")
                    continue
                failed += 1
                print(f"FAIL!  : {name} run {run}: exit code {result.returncode}, expected 1"
                      + ("" if said else "; the parse error was not printed"))
                print("\n".join(out.splitlines()[-15:]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
