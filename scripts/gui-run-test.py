#!/usr/bin/env python3
"""The README's first command, as a person runs it: scripts/run.sh.

    gui-run-test.py <output folder>

Runs scripts/run.sh of this tree on the current X display and checks that it opens the
application: the main window appears with the face drawn in its 3D view (the larger, left
part of the window), Alt+F4 closes it, and run.sh ends with exit code 0. run.sh checks the
packages, the data directory and the Windows build on the way (all present in a tested
tree). Screenshots go to the output folder. Needs DISPLAY (Xvfb), WINEPREFIX, xdotool and
import.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from vygui import App, Failure, app_check_setup, face_extent, run_app_check  # noqa: E402

EXE = os.path.join(ROOT, "build", "windows", "Apps", "VyTavrin", "VeyraneTavrin.exe")


def main():
    _, out = app_check_setup("gui-run-test", __doc__, 1, ("xdotool", "import", "wineserver"))
    app = App(EXE, out)
    app.command = [os.path.join(HERE, "run.sh")]
    app.start_named = 90
    app.clear_settings()

    def steps():
        print("gui-run-test: scripts/run.sh to the main window %.1f s" % app.start_seconds)
        time.sleep(2.0)
        png = app.shot("start")
        view, main = app.view_rect(), app.main_rect()
        if not view or not main:
            raise Failure("the 3D view or the main window not found")
        if view[2] - view[0] < 0.52 * (main[2] - main[0]):
            raise Failure("the 3D view is %d of %d pixels wide" % (view[2] - view[0], main[2] - main[0]))
        share, columns = face_extent(png, view)
        print("gui-run-test: the face covers %.0f%% of the 3D view, %.0f%% of its columns"
              % (100 * share, 100 * columns))
        if share < 0.12 or columns < 0.25:
            raise Failure("no face drawn in the 3D view (%.3f of its pixels, %.3f of its columns)" % (share, columns))

    return run_app_check("gui-run-test", app, steps)


if __name__ == "__main__":
    sys.exit(main())
