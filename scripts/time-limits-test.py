#!/usr/bin/env python3
"""Checks the time limits of the tests and of the GUI checks' waits (scripts/test.sh says how
they are chosen).

    time-limits-test.py <build tree>

1. Every test of the build tree has a ctest time limit of its own: its named seconds times
   VY_TEST_TIME_FACTOR, read by ctest with the factors 1 and 2.5 (the second limit is the
   first times 2.5, rounded up); at the factor 1 a library's unit suite has at most 5
   minutes and no test more than 15.
2. A wait of the GUI checks (scripts/vygui.py) fails once its named seconds times the time
   factor have passed, not later (on a clock of the check's own, so nothing really waits):
   a wait named 2 s fails after 3 s at the factor 1.5, and after 8 s when the machine's
   load gives the factor 4 meanwhile; a factor that is not a number of at least 1 is refused.
3. A stall's limit over a step (vygui.LoadDuring) follows the threads runnable while the step
   runs: 1 plus their mean per processor, or the time factor when that is higher.
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import vygui  # noqa: E402

SUITE_MAX = 300
ANY_MAX = 900


def copy_test_files(tree, copy, sub=""):
    """The tree's ctest files (CTestTestfile.cmake of its folder and of each folder that file
    names with subdirs) copied into 'copy' at the same places: ctest writes its log into the
    tree it reads, and this check runs while ctest runs the tree itself."""
    source = os.path.join(tree, sub, "CTestTestfile.cmake")
    os.makedirs(os.path.join(copy, sub), exist_ok=True)
    shutil.copyfile(source, os.path.join(copy, sub, "CTestTestfile.cmake"))
    with open(source, encoding="utf-8") as f:
        for name in re.findall(r'^subdirs\("([^"]+)"\)', f.read(), re.M):
            copy_test_files(tree, copy, os.path.join(sub, name))


def limits(tree, factor):
    env = dict(os.environ, VY_TEST_TIME_FACTOR=factor)
    with tempfile.TemporaryDirectory() as copy:
        copy_test_files(tree, copy)
        listed = subprocess.run(["ctest", "--test-dir", copy, "--show-only=json-v1"], env=env, check=True,
                                capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listed)["tests"]:
        timeouts = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        found[test["name"]] = timeouts[0] if timeouts else None
    return found


def check_test_limits(tree):
    problems = []
    plain, scaled = limits(tree, "1"), limits(tree, "2.5")
    if not plain:
        problems.append("no tests listed in %s" % tree)
    for name, limit in sorted(plain.items()):
        if limit is None:
            problems.append("%s has no time limit" % name)
            continue
        if limit > ANY_MAX or (name.endswith("Tests") and name.startswith("Lib") and limit > SUITE_MAX):
            problems.append("%s may take %g s at the factor 1" % (name, limit))
        if scaled.get(name) != math.ceil(limit * 2.5):
            problems.append("%s: %s s at the factor 2.5, %g s at 1" % (name, scaled.get(name), limit))
    print("time-limits-test: %d tests with limits of %g to %g s at the factor 1" %
          (len(plain), min(v or 0 for v in plain.values()), max(v or 0 for v in plain.values())))
    return problems


class Clock:
    """Seconds that pass only when the check sleeps."""

    def __init__(self):
        self.now = 1000.0

    def time(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


def failed_after(named, test_factor, load_factors):
    """The seconds after which a wait named 'named' seconds, whose condition never holds,
    fails: the test command's factor as given, the load's factor taken from the list in turn
    (its last value repeated)."""
    clock = Clock()
    loads = list(load_factors)
    vygui.time = clock
    vygui.TEST_TIME_FACTOR = test_factor
    vygui.load_time_factor = lambda: loads.pop(0) if len(loads) > 1 else loads[0]
    program = vygui.Program("none.exe", os.path.join(os.environ.get("TMPDIR", "/tmp"), "time-limits-test"))
    start = clock.now
    try:
        program.wait(lambda: False, named, "a condition that never holds")
    except vygui.Failure:
        return clock.now - start
    return None


def check_waits():
    problems = []
    os.environ.pop("VY_WAIT_LOG", None)
    for named, test_factor, loads, want in ((2, 1.5, [1.0], 3.0), (10, 1.0, [1.0], 10.0),
                                            (2, 1.0, [1.0, 1.0, 4.0], 8.0)):
        took = failed_after(named, test_factor, loads)
        print("time-limits-test: a wait named %g s at the factor %g (load factors %s) failed after %s s"
              % (named, test_factor, loads, took))
        if took is None or not want <= took <= want + 0.2:
            problems.append("a wait named %g s at the factor %g failed after %s s, not %g" %
                            (named, test_factor, took, want))
    for text in ("0.5", "abc", "-2"):
        os.environ["VY_TEST_TIME_FACTOR"] = text
        try:
            vygui.read_test_time_factor()
            problems.append("the time factor %r was taken" % text)
        except SystemExit:
            pass
    os.environ["VY_TEST_TIME_FACTOR"] = "2.5"
    if vygui.read_test_time_factor() != 2.5:
        problems.append("the time factor 2.5 read as %r" % vygui.read_test_time_factor())
    return problems


def check_load_during():
    problems = []
    cpus = os.cpu_count() or 1
    vygui.TEST_TIME_FACTOR = 1.0
    vygui.load_time_factor = lambda: 1.5
    for runnable, want in ((4 * cpus, 5.0), (0, 1.5)):
        with vygui.LoadDuring(every=0.01, sample=lambda: runnable) as load:
            time.sleep(0.05)
        got = load.factor()
        print("time-limits-test: %d threads runnable during a step on %d processors, time factor 1.5: factor %g"
              % (runnable, cpus, got))
        if abs(got - want) > 1e-9 or len(load.samples) < 2:
            problems.append("%d threads runnable gave the factor %g from %d samples, not %g"
                            % (runnable, got, len(load.samples), want))
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check_test_limits(os.path.abspath(sys.argv[1])) + check_waits() + check_load_during()
    for p in problems:
        print("time-limits-test: FAILED: " + p, file=sys.stderr)
    print("time-limits-test: %s" % ("failed" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
