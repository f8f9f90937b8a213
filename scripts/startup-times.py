#!/usr/bin/env python3
"""Measures the application's start under Wine beside the smoke program's, once with a cold
wineserver (killed first) and once with a warm, persistent one (wineserver -p).

    startup-times.py <VeyraneTavrin.exe> <VySmoke.exe> <output folder>

For each: the smoke program's whole run (a window, a Direct3D device, one pixel read back),
and the application's start to its main window and to the face drawn in the 3D view
(screenshots polled), with the program's own start-up steps that it logs under
VY_START_TIMES. A measurement, not a check: it prints the times. Needs DISPLAY (Xvfb),
WINEPREFIX, xdotool and import; kills the prefix's processes with wineserver -k.
"""
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from vygui import App  # noqa: E402


def wineserver(*args):
    subprocess.run(["wineserver"] + list(args), check=False, timeout=120)


def smoke_seconds(smoke):
    t0 = time.time()
    subprocess.run([os.path.join(HERE, "wine-run.sh"), smoke, "--check"], check=True, capture_output=True)
    return time.time() - t0


def app_start(exe, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    app = App(exe, out)
    try:
        window = app.start()
        face = app.first_face_time(app.started)
        time.sleep(3.0)
        resident = app.resident_mb()
        app.close()
        app.wait_end()
    finally:
        if app.proc and app.proc.poll() is None:
            app.kill()
    with open(os.path.join(out, "tavrin.log"), encoding="utf-8", errors="replace") as f:
        steps = re.findall(r"start-up: (.*) at (\d+) ms", f.read())
    return window, face, resident, steps


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    exe, smoke, out = (os.path.abspath(a) for a in sys.argv[1:])
    os.environ["VY_START_TIMES"] = "1"
    try:
        for mode in ("cold", "warm"):
            if mode == "cold":
                wineserver("-k")
                wineserver("-w")
                smoke_s = smoke_seconds(smoke)
                wineserver("-k")
                wineserver("-w")
            else:
                subprocess.Popen(["wineserver", "-p"]).wait()
                smoke_seconds(smoke)  # the prefix's services up
                smoke_s = smoke_seconds(smoke)
            window, face, resident, steps = app_start(exe, os.path.join(out, mode))
            print("startup-times: %s wineserver: smoke program %.2f s; application: main window %.2f s, face drawn "
                  "%.2f s, resident %.0f MB" % (mode, smoke_s, window, face, resident))
            for step, ms in steps:
                print("startup-times:   %s: %s ms" % (step, ms))
    finally:
        wineserver("-k")
    return 0


if __name__ == "__main__":
    sys.exit(main())
