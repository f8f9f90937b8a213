#!/usr/bin/env python3
"""Checks how the GUI checks find X windows by name (scripts/vygui.py: x_search, x_window,
x_windows), with a stand-in for xdotool first on the PATH.

    x-search-test.py

xdotool's search stops with an X error (BadWindow) when a window it walks is destroyed
meanwhile, though the window looked for is there all along (a balloon closing as a check
closes the main window). The search is made again until it gets through; a search that finds
nothing is not an error; an error that persists fails loudly.
"""
import os
import stat
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import vygui  # noqa: E402

# The stand-in: 'search' fails with an X error while the count in its state file is below the
# number of failures asked, then prints the window id, or prints nothing and exits 1 as
# xdotool does when no window matches; 'getwindowgeometry' gives one rectangle.
STAND_IN = r"""#!/bin/sh
state="$XSEARCH_STATE"
n=$(cat "$state" 2>/dev/null || echo 0)
echo $((n + 1)) > "$state"
case "$1" in
search)
    if [ "$XSEARCH_FAILURES" = none ]; then exit 1; fi
    if [ "$n" -lt "$XSEARCH_FAILURES" ]; then
        echo "X Error of failed request:  BadWindow (invalid Window parameter)" >&2
        echo "  Major opcode of failed request:  20 (X_GetProperty)" >&2
        exit 1
    fi
    echo 4194305
    ;;
getwindowgeometry)
    printf 'WINDOW=4194305\nX=10\nY=20\nWIDTH=300\nHEIGHT=200\nSCREEN=0\n'
    ;;
esac
"""

FAILED = []


def expect(ok, what):
    if not ok:
        FAILED.append(what)
        print("x-search-test: FAILED: %s" % what, file=sys.stderr)


def calls(state):
    with open(state, encoding="ascii") as f:
        return int(f.read())


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tool = os.path.join(tmp, "xdotool")
        with open(tool, "w", encoding="ascii") as f:
            f.write(STAND_IN)
        os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR)
        os.environ["PATH"] = tmp + os.pathsep + os.environ["PATH"]
        state = os.environ["XSEARCH_STATE"] = os.path.join(tmp, "calls")

        def arrange(failures):
            os.environ["XSEARCH_FAILURES"] = str(failures)
            if os.path.exists(state):
                os.remove(state)

        # Three searches cut short by a window going away, then the window found.
        arrange(3)
        found = vygui.x_search("Veyrane Tavrin 4.7 64bit", pause=0.0)
        expect(found == ["4194305"] and calls(state) == 4, "after 3 X errors: %s in %d searches" % (found, calls(state)))
        arrange(2)
        expect(vygui.x_window("Veyrane Tavrin 4.7 64bit") == "4194305", "x_window after 2 X errors")
        arrange(1)
        rects = vygui.x_windows("Veyrane Tavrin 4.7 64bit")
        expect(rects == [(10, 20, 310, 220)], "x_windows after an X error: %s" % rects)
        # No window of that name: nothing found at once, not an error; x_window says so.
        arrange("none")
        expect(vygui.x_search("Veyrane Tavrin 4.7 64bit", pause=0.0) == [] and calls(state) == 1,
               "a search that finds nothing is made once and gives nothing")
        try:
            vygui.x_window("Veyrane Tavrin 4.7 64bit")
            expect(False, "x_window found a window where there is none")
        except vygui.Failure as e:
            expect("no X window is named" in str(e), "x_window without a window: %s" % e)
        # An X error every time fails loudly after the tries, naming the error.
        arrange(1000)
        try:
            vygui.x_search("Veyrane Tavrin 4.7 64bit", tries=5, pause=0.0)
            expect(False, "a search failing every time gave a result")
        except vygui.Failure as e:
            expect("failed 5 times" in str(e) and "BadWindow" in str(e) and calls(state) == 5,
                   "a persistent X error: %s after %d searches" % (e, calls(state)))
    if FAILED:
        return 1
    print("x-search-test: every case as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
