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
import sys
import time

from vygui import TavrinApp, app_check_setup, run_app_check


def main():
    args, out = app_check_setup("gui-exit-test", __doc__, 2, ("xdotool", "import", "wineserver", "cc"))
    app = TavrinApp(os.path.abspath(args[0]), out)
    app.clear_settings()
    app.slow_teardown(1.5)

    def steps():
        app.main_tab(0)
        create_tabs = app.wait(lambda: app.tabs_with(3), 10, "the Create tabs")
        app.tab(create_tabs[0], 2)
        app.wait(lambda: app.find("Button", "Load face scan"), 10, "the Scan page")
        time.sleep(1.0)
        app.shot("scan-page")

    return run_app_check("gui-exit-test", app, steps)


if __name__ == "__main__":
    sys.exit(main())
