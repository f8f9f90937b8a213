#!/usr/bin/env python3
"""Checks that the application (Apps/VyTavrin) ends with its exit code when the system's
teardown after its end is slow.

    gui-exit-test.py <VeyraneTavrin.exe> <output folder>

Under Wine the Unix libraries behind Direct3D run their exit handlers after Wine's server
has started a kill timer of about half a second; on a loaded machine they can take longer.
The check makes them slow on purpose (Program.slow_teardown: 1.5 s), starts the program
with fresh settings, opens the Create tab's Scan page, closes the window with Alt+F4 and
expects exit code 0, not a kill. Needs DISPLAY (Xvfb), xdotool, import and cc.
"""
import os
import shutil
import sys
import time

from vygui import TavrinApp, app_check_ready, run_app_check


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not app_check_ready("gui-exit-test", ("xdotool", "import", "wineserver", "cc")):
        return 1
    out = os.path.abspath(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    app = TavrinApp(os.path.abspath(sys.argv[1]), out)
    app.clear_settings()
    app.slow_teardown(1.5)

    def steps():
        app.main_tab(0)
        create_tabs = app.wait(lambda: app.tabs_with(3), 20, "the Create tabs")
        app.tab(create_tabs[0], 2)
        app.wait(lambda: app.find("Button", "Load face scan"), 20, "the Scan page")
        time.sleep(1.0)
        app.shot("scan-page")

    return run_app_check("gui-exit-test", app, steps)


if __name__ == "__main__":
    sys.exit(main())
