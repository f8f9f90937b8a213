"""Shared helpers of the GUI checks (gui-gallery-test.py, gui-faceedit-test.py, view3d-test.py).

A check program under Wine writes its bound inputs to values.txt and its windows (class,
text, screen rectangle, control state) to windows.txt. Program reads both, drives the
program with xdotool and takes screenshots with ImageMagick's import. Where a window is
also an X window (a top-level window or dialog), its position is taken from the X server
(xdotool search) and the program's own report must agree with it, so a check never
clicks or examines pixels only where the program says it is. Image reads a screenshot;
the region helpers compare parts of it with expected colours.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


def need(tool):
    if shutil.which(tool) is None:
        raise Failure("missing tool: " + tool)


def run(*args, check=True):
    return subprocess.run(list(args), check=check, capture_output=True, text=True)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def expect(cond, what):
    if not cond:
        raise Failure(what)


# ---- X windows ----

def x_windows(title):
    """The visible X windows whose name is exactly the title, as screen rectangles
    (left, top, right, bottom), from the X server."""
    found = run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title), check=False)
    rects = []
    for wid in found.stdout.split():
        geo = run("xdotool", "getwindowgeometry", "--shell", wid, check=False)
        vals = dict(line.split("=", 1) for line in geo.stdout.splitlines() if "=" in line)
        if not {"X", "Y", "WIDTH", "HEIGHT"} <= set(vals):
            continue
        x, y, w, h = (int(vals[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        rects.append((x, y, x + w, y + h))
    return rects


# ---- screenshots ----

class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def colours(self, rect, step=1):
        l, t, r, b = rect
        seen = set()
        for y in range(max(t, 0), min(b, self.height), step):
            for x in range(max(l, 0), min(r, self.width), step):
                seen.add(self.at(x, y))
        return seen

    def share(self, rect, colour, tol=0, step=1):
        """The share of the rectangle's pixels within tol of the colour (each channel)."""
        l, t, r, b = rect
        hits = total = 0
        for y in range(max(t, 0), min(b, self.height), step):
            for x in range(max(l, 0), min(r, self.width), step):
                p = self.at(x, y)
                total += 1
                hits += all(abs(p[i] - colour[i]) <= tol for i in range(3))
        return hits / float(total) if total else 0.0

    def most_common(self, rect, step=1):
        l, t, r, b = rect
        counts = {}
        for y in range(max(t, 0), min(b, self.height), step):
            for x in range(max(l, 0), min(r, self.width), step):
                p = self.at(x, y)
                counts[p] = counts.get(p, 0) + 1
        return max(counts.items(), key=lambda kv: kv[1])[0]


def read_image(png, ppm):
    run("convert", png, "-depth", "8", ppm)
    with open(ppm, "rb") as f:
        data = f.read()
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        parts.append(data[start:pos])
    pos += 1
    if parts[0] != b"P6":
        raise Failure("unexpected screenshot format")
    width, height = int(parts[1]), int(parts[2])
    return Image(width, height, data[pos:pos + width * height * 3])


def expect_region(img, rect, colour, share, what, tol=0):
    """At least the given share of the rectangle is the colour."""
    got = img.share(rect, colour, tol)
    expect(got >= share, "%s: %.0f%% of %s is %s, wanted at least %.0f%% (most common %s)" %
           (what, 100 * got, rect, colour, 100 * share, img.most_common(rect)))


def knob_x(img, rect):
    """The centre column of a trackbar's knob in the screenshot: the columns of the
    trackbar where more than ten pixels differ from its most common colour (the channel
    and the tick marks are a few pixels high; the knob is about twenty)."""
    l, t, r, b = rect
    back = img.most_common(rect)
    cols = [x for x in range(l, r) if sum(1 for y in range(t, b) if img.at(x, y) != back) > 10]
    if not cols:
        raise Failure("no trackbar knob drawn in %s" % (rect,))
    # The knob is one run of columns; the longest run is taken.
    runs, start = [], cols[0]
    for a, c in zip(cols, cols[1:] + [None]):
        if c != a + 1:
            runs.append((start, a))
            start = c
    first, last = max(runs, key=lambda rn: rn[1] - rn[0])
    return (first + last) / 2.0


def expect_knob(img, bar, fraction, what, tol=4):
    """The knob of the trackbar (a window of the dump) is drawn at the fraction of its
    travel; the travel leaves 11 pixels at each end (half the knob's width)."""
    l, t, r, b = bar["rect"]
    want = l + 11 + (r - l - 22) * fraction
    got = knob_x(img, bar["rect"])
    expect(abs(got - want) <= tol, "%s: the slider's knob is drawn at x %.1f, wanted %.1f (%.0f%% of %s)" %
           (what, got, want, 100 * fraction, bar["rect"]))
    return got


# ---- the program ----

class Program:
    """One run of a check program under Wine, with its values.txt and windows.txt in
    the output folder."""

    def __init__(self, exe, out):
        self.exe, self.out = exe, out
        self.proc = None
        self.log = None
        self.shots = []
        self.ending = False

    def launch(self, args, log_name):
        os.makedirs(self.out, exist_ok=True)
        for name in ("values.txt", "windows.txt"):
            path = os.path.join(self.out, name)
            if os.path.exists(path):
                os.remove(path)
        self.ending = False
        self.log = open(os.path.join(self.out, log_name), "w")
        self.proc = subprocess.Popen([os.path.join(HERE, "wine-run.sh"), self.exe] + list(args),
                                     stdout=self.log, stderr=subprocess.STDOUT)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def wait_exit(self, timeout, what):
        self.ending = True
        self.wait(lambda: self.proc.poll() is not None, timeout, what)
        return self.proc.returncode

    # ---- state files ----
    def values(self):
        try:
            with open(os.path.join(self.out, "values.txt"), encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return {}
        return dict(line.split("=", 1) for line in lines if "=" in line)

    def windows(self):
        try:
            with open(os.path.join(self.out, "windows.txt"), encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return None, []
        if not lines:
            return None, []
        head = dict(part.split("=", 1) for part in lines[0].split("\t") if "=" in part)
        wins = []
        for line in lines[1:]:
            fields = dict(part.split("=", 1) for part in line.split("\t") if "=" in part)
            if "rect" in fields:
                fields["rect"] = tuple(int(v) for v in fields["rect"].split(","))
                wins.append(fields)
        return head, wins

    def find(self, cls=None, text=None, visible=True, prefix=False):
        _, wins = self.windows()
        found = []
        for w in wins:
            if cls is not None and w.get("class", "").lower() != cls.lower():
                continue
            if text is not None:
                wtext = w.get("text", "")
                if (prefix and not wtext.startswith(text)) or (not prefix and wtext != text):
                    continue
            if visible and w.get("visible") != "1":
                continue
            found.append(w)
        return found

    def one(self, cls=None, text=None, prefix=False):
        found = self.wait(lambda: self.find(cls, text, prefix=prefix), 20, "window %s %r" % (cls, text))
        if len(found) != 1:
            raise Failure("expected one window %s %r, found %d" % (cls, text, len(found)))
        return found[0]

    def top(self, title):
        """The top-level window or dialog of that title: reported by the program and
        shown by the X server at the same place."""
        def both():
            main = self.main_window()
            desktop = main.get("parent") if main else None
            mine = [w for w in self.find(None, title) if w.get("parent") == desktop]
            return mine if mine and x_windows(title) else None
        mine = self.wait(both, 20, "the window %r on the X display" % title)
        xs = x_windows(title)
        expect(len(mine) == 1 and len(xs) == 1, "one window %r: the program reports %d, X shows %d" %
               (title, len(mine), len(xs)))
        expect(tuple(mine[0]["rect"]) == xs[0], "the window %r is at %s on the X display, the program says %s" %
               (title, xs[0], mine[0]["rect"]))
        return mine[0]

    def main_window(self):
        found = self.find("GuiWinMain", None)
        return found[0] if found else None

    def check_main_on_screen(self):
        """The main window is where the X server shows it (its children are placed from
        the program's report relative to it)."""
        main = self.main_window()
        expect(main is not None, "no main window reported")
        return self.top(main.get("text", ""))

    def wait(self, predicate, timeout, what):
        end = time.time() + timeout
        while True:
            if self.proc is not None and self.proc.poll() is not None and not self.ending:
                raise Failure("the program ended (%s) while waiting for %s" % (self.proc.returncode, what))
            got = predicate()
            if got:
                return got
            if time.time() > end:
                raise Failure("timed out waiting for %s (values %r)" % (what, self.values()))
            time.sleep(0.1)

    def expect_value(self, key, want, timeout=10):
        self.wait(lambda: self.values().get(key) == want, timeout,
                  "%s == %r (now %r)" % (key, want, self.values().get(key)))

    # ---- input ----
    def click(self, x, y, button=1):
        run("xdotool", "mousemove", "--sync", str(x), str(y))
        run("xdotool", "click", str(button))
        time.sleep(0.15)

    def click_window(self, win, dx=None, dy=None):
        l, t, r, b = win["rect"]
        x = l + (dx if dx is not None else (r - l) // 2)
        y = t + (dy if dy is not None else (b - t) // 2)
        self.click(x, y)

    def move(self, x, y):
        run("xdotool", "mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)

    def drag(self, x0, y0, x1, y1):
        run("xdotool", "mousemove", "--sync", str(x0), str(y0))
        run("xdotool", "mousedown", "1")
        steps = 8
        for i in range(1, steps + 1):
            run("xdotool", "mousemove", "--sync", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps))
            time.sleep(0.03)
        run("xdotool", "mouseup", "1")
        time.sleep(0.2)

    def key(self, *keys):
        for k in keys:
            run("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.08)

    def type(self, text):
        run("xdotool", "type", "--delay", "40", text)
        time.sleep(0.2)

    # ---- screenshots ----
    def screenshot(self, name):
        png = os.path.join(self.out, name + ".png")
        run("import", "-window", "root", png)
        self.shots.append(png)
        return read_image(png, os.path.join(self.out, name + ".ppm"))


# ---- Scan and export check helpers ----
# The application (Apps/VyTavrin) reports its windows to the file VY_WINDOW_DUMP names, in
# the form of windows.txt; the checks of its panes start it with fresh settings, click its
# tabs and buttons, take numbered screenshots and close it as a person would.

APP_TITLE = "Veyrane Tavrin 4.7 64bit"


class TavrinApp(Program):
    """One run of the application under Wine, its windows reported to windows.txt in the
    output folder and its screenshots numbered in the order taken."""

    def __init__(self, exe, out):
        Program.__init__(self, exe, out)
        self.users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")

    def product_dir(self):
        found = glob.glob(os.path.join(self.users, "*", "AppData", "Local", "Veyrane"))
        found += glob.glob(os.path.join(self.users, "*", "Local Settings", "Application Data", "Veyrane"))
        return found[0] if found else None

    def clear_settings(self):
        """Removes the settings of earlier runs, so that the program starts fresh."""
        if self.product_dir():
            shutil.rmtree(self.product_dir())

    def coord(self):
        """The face as last saved (the settings' Coord.txt), or None before the first save."""
        prod = self.product_dir()
        try:
            with open(os.path.join(prod, "Tavrin 4", "Coord.txt"), encoding="utf-8") as f:
                return f.read()
        except (OSError, TypeError):
            return None

    def start(self):
        os.environ["VY_WINDOW_DUMP"] = winpath(os.path.join(self.out, "windows.txt"))
        self.launch([], "tavrin.log")
        self.wait(lambda: self.find("SysTabControl32") and self.main_tabs(), 180, "the main window")

    def click(self, x, y, button=1):
        Program.click(self, x, y, button)
        # The application repaints its panes after a click: a little longer than the
        # check programs.
        time.sleep(0.15)

    # ---- tabs, buttons and dialogs ----
    def tabs_with(self, n):
        return [t for t in self.find("SysTabControl32") if len(t.get("items", "").split(";")) == n]

    def main_tabs(self):
        tabs = self.tabs_with(6)
        return tabs[0] if tabs else None

    def main_tab_control(self):
        return self.wait(self.main_tabs, 20, "the main tabs")

    def tab(self, control, index):
        l, t, r, b = [int(v) for v in control["items"].split(";")[index].split(",")]
        self.click((l + r) // 2, (t + b) // 2)
        time.sleep(0.5)

    def main_tab(self, index):
        self.tab(self.main_tab_control(), index)
        self.wait(lambda: self.main_tab_control().get("cursel") == str(index), 10, "main tab %d" % index)

    def button(self, text):
        self.click_window(self.wait(lambda: self.find("Button", text), 20, "button " + text)[0])

    def message(self, caption):
        return self.wait(lambda: self.find("#32770", caption), 30, "the message " + caption)

    def dialog_answer(self, path):
        """Types the path into the open file dialog and presses Return."""
        def dialogs():
            return [w for w in self.find("#32770") if w.get("text")]
        self.wait(dialogs, 30, "the file dialog")
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "30", path)
        run("xdotool", "key", "Return")
        self.wait(lambda: not dialogs(), 30, "the file dialog to close")

    def shot(self, name):
        """A screenshot of the whole screen, <number>-<name>.png in the output folder: its path."""
        path = os.path.join(self.out, "%02d-%s.png" % (len(self.shots) + 1, name))
        run("import", "-window", "root", path)
        self.shots.append(path)
        return path

    # ---- the end ----
    def close(self):
        """Closes the main window as a person would with the keyboard (Alt+F4)."""
        win = run("xdotool", "search", "--name", "^" + re.escape(APP_TITLE) + "$").stdout.split()[0]
        run("xdotool", "windowfocus", "--sync", win)
        run("xdotool", "key", "--window", win, "alt+F4")

    def wait_end(self, timeout=60):
        code = self.wait_exit(timeout, "the program to close")
        expect(code == 0, "exit code %d after a normal close" % code)

    def kill(self):
        subprocess.run(["wineserver", "-k"], check=False)
        self.proc.wait()


def app_check_ready(name, tools):
    """Whether the check can run: DISPLAY and WINEPREFIX set, the tools installed. Says
    what is missing."""
    if not os.environ.get("DISPLAY") or not os.environ.get("WINEPREFIX"):
        print("%s: needs DISPLAY (Xvfb) and WINEPREFIX" % name, file=sys.stderr)
        return False
    for tool in tools:
        if shutil.which(tool) is None:
            print("%s: missing tool %s" % (name, tool), file=sys.stderr)
            return False
    return True


def run_app_check(name, app, steps, cleanup=None):
    """Starts the application, runs the steps, closes it with Alt+F4 (exit code 0) and
    reports: 0 passed, 1 failed (with a screenshot of the failure). The program is killed
    if it is still running, then cleanup runs."""
    try:
        app.start()
        steps()
        app.close()
        app.wait_end()
        subprocess.run(["wineserver", "-w"], check=False, timeout=120)
        print("%s: 1 passed, 0 failed" % name)
        return 0
    except (Failure, subprocess.CalledProcessError) as exc:
        print("%s: FAILED: %s" % (name, exc), file=sys.stderr)
        try:
            app.shot("failure")
        except subprocess.CalledProcessError:
            pass
        return 1
    finally:
        if app.proc and app.proc.poll() is None:
            app.kill()
        if cleanup:
            cleanup()
