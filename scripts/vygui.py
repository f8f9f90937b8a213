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
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


# ---- time limits ----
# Every time limit of the checks names the seconds its step takes on a quiet machine of two
# processors, with a margin, and is multiplied by time_factor(): the test command's
# VY_TEST_TIME_FACTOR (scripts/test.sh sets it from the machine's load as each test stage
# starts; 1 when unset), or the factor of the machine's load now when that is higher (a
# test command started beside this one after the stage began). With VY_WAIT_LOG set, each
# wait appends the seconds it took, the seconds named and the factor to that file, the
# figures from which the named times are chosen.

def read_test_time_factor():
    text = os.environ.get("VY_TEST_TIME_FACTOR", "").strip()
    if not text:
        return 1.0
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not value >= 1.0:
        raise SystemExit("VY_TEST_TIME_FACTOR must be a number of at least 1, not %r" % text)
    return value


TEST_TIME_FACTOR = read_test_time_factor()


def load_time_factor():
    """1 plus the 1-minute load average per processor: about how many times longer a step
    takes than on a quiet machine (scripts/test.sh computes the same)."""
    return 1.0 + os.getloadavg()[0] / (os.cpu_count() or 1)


def time_factor():
    return max(TEST_TIME_FACTOR, load_time_factor())


def runnable_threads():
    """The threads runnable at this moment (the first number of /proc/loadavg's fourth field),
    less the one reading it."""
    with open("/proc/loadavg", encoding="ascii") as f:
        return max(int(f.read().split()[3].split("/")[0]) - 1, 0)


class LoadDuring:
    """The machine's load over a step, for a limit on how long the step may stall: the
    threads runnable, sampled every 'every' seconds on a thread of its own while the step
    runs (a 'with' block). factor() is 1 plus their mean per processor, or time_factor()
    when that is higher. The 1-minute load average behind time_factor() lags a burst of work
    that starts during the step (a stall measured in a busy second would then be held to the
    quiet minute's factor); the mean of the samples follows it."""

    def __init__(self, every=0.1, sample=runnable_threads):
        self.every = every
        self.sample = sample
        self.samples = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while True:
            self.samples.append(self.sample())
            if self.stop.wait(self.every):
                return

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
        return False

    def factor(self):
        samples = list(self.samples)
        during = 1.0 + sum(samples) / len(samples) / (os.cpu_count() or 1) if samples else 1.0
        return max(time_factor(), during)


class Deadline:
    """The time limit of a step named to take 'named' seconds on a quiet machine: it has
    passed once the seconds since it was made exceed the named ones times time_factor(),
    taken at each look, so a load that grows meanwhile lengthens it."""

    def __init__(self, named):
        self.named = named
        self.start = time.time()

    def elapsed(self):
        return time.time() - self.start

    def passed(self):
        return self.elapsed() > self.named * time_factor()

    def describe(self):
        return "%.0f s (%g s named, time factor %.1f)" % (self.elapsed(), self.named, time_factor())


def scaled(named):
    """The seconds a step named to take 'named' seconds is given now (for limits that are
    not waits of Program, such as a subprocess's timeout)."""
    return named * time_factor()


def wineserver_wait(named=30):
    """Waits for the Wine server of the prefix (WINEPREFIX) to end, as it does when its last
    process has ended and its registry is written; a server still running after the named
    seconds (times the time factor) raises subprocess.TimeoutExpired."""
    subprocess.run(["wineserver", "-w"], check=False, timeout=scaled(named))


def log_wait(deadline, what):
    log = os.environ.get("VY_WAIT_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as f:
            f.write("%.2f %g %.2f %s %s\n" % (deadline.elapsed(), deadline.named, time_factor(),
                                              os.path.basename(sys.argv[0]), what))


def need(tool):
    if shutil.which(tool) is None:
        raise Failure("missing tool: " + tool)


def run(*args, check=True):
    return subprocess.run(list(args), check=check, capture_output=True, text=True)


_last_move = None


def move_pointer(x, y):
    """Moves the pointer to (x, y) and waits until the X server has it there. A move to
    where the pointer already is is skipped: xdotool's synchronous move then waits about
    15 s for a motion that never comes. The pointer's place is asked of the server only
    when the target is the place of the last move (a drag's steps are not): the program
    may have moved or confined the pointer since."""
    global _last_move
    if (x, y) == _last_move:
        loc = dict(part.split("=", 1) for part in run("xdotool", "getmouselocation", "--shell").stdout.split()
                   if "=" in part)
        if (loc.get("X"), loc.get("Y")) == (str(x), str(y)):
            return
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    _last_move = (x, y)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def expect(cond, what):
    if not cond:
        raise Failure(what)


# ---- X windows ----

def x_search(title, visible_only=False, tries=10, pause=0.2):
    """The ids of the X windows whose name is exactly the title (of the visible ones only,
    given visible_only); none when there is none. xdotool's search walks every window of the
    X server and stops with an X error (BadWindow) when a window it walks is destroyed
    meanwhile (a tooltip or balloon closing), though the window
    looked for is there all along: the search is then made again, up to 'tries' times,
    'pause' seconds apart, and fails loudly if the error persists."""
    args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", "^%s$" % re.escape(title)]
    for attempt in range(tries):
        found = run(*args, check=False)
        if found.returncode == 0 or "X Error" not in found.stderr:
            return found.stdout.split()
        if attempt + 1 < tries:
            time.sleep(pause)
    raise Failure("searching the X windows for %r failed %d times: %s" % (title, tries, found.stderr.strip()))


def x_window(title):
    """The id of the first X window whose name is exactly the title; fails when there is none."""
    found = x_search(title)
    if not found:
        raise Failure("no X window is named %r" % title)
    return found[0]


def x_windows(title):
    """The visible X windows whose name is exactly the title, as screen rectangles
    (left, top, right, bottom), from the X server."""
    rects = []
    for wid in x_search(title, visible_only=True):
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


def dark_share(img, rect, level=100):
    """The share of the rectangle's pixels whose every channel is below level (text, lines)."""
    l, t, r, b = rect
    total = max(1, (r - l) * (b - t))
    return sum(1 for y in range(t, b) for x in range(l, r) if max(img.at(x, y)) < level) / float(total)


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

# The library of Program.slow_teardown.
SLOW_TEARDOWN_C = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

__attribute__((destructor)) static void slowTeardown(void)
{
    char const * name = getenv("VY_SLOW_TEARDOWN_NAME");
    char const * ms = getenv("VY_SLOW_TEARDOWN_MS");
    char comm[64] = "";
    FILE * f = fopen("/proc/self/comm", "r");
    if (f == NULL)
        return;
    if (fgets(comm, sizeof comm, f) == NULL)
        comm[0] = 0;
    fclose(f);
    if (name == NULL || ms == NULL || strncmp(comm, name, strlen(name)) != 0)
        return;
    long const t = atol(ms);
    struct timespec const wait = {t / 1000, (t % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}
"""


class Program:
    """One run of a check program under Wine, with its values.txt and windows.txt in
    the output folder."""

    def __init__(self, exe, out):
        self.exe, self.out = exe, out
        # What starts the program: the executable under wine-run.sh, unless a check sets
        # another command (the README's scripts/run.sh, say).
        self.command = [os.path.join(HERE, "wine-run.sh"), exe]
        self.proc = None
        self.log = None
        self.shots = []
        self.ending = False
        # Variables added to the program's environment (slow_teardown sets some).
        self.extra_env = {}

    def launch(self, args, log_name, env=None, append=False):
        os.makedirs(self.out, exist_ok=True)
        for name in ("values.txt", "windows.txt"):
            path = os.path.join(self.out, name)
            if os.path.exists(path):
                os.remove(path)
        self.ending = False
        self.log = open(os.path.join(self.out, log_name), "a" if append else "w")
        env = dict(os.environ if env is None else env, **self.extra_env)
        self.proc = subprocess.Popen(self.command + list(args),
                                     stdout=self.log, stderr=subprocess.STDOUT, env=env)

    def log_tail(self, lines=20):
        """The last lines of the program's log (its output and the errors it logged): a
        failed check prints them, so that the program's own account of what went wrong
        is in the test output and not only in the scratch folder."""
        if not self.log:
            return []
        try:
            with open(self.log.name, encoding="utf-8", errors="replace") as f:
                return [line for line in f.read().splitlines() if line.strip()][-lines:]
        except OSError:
            return []

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def wait_exit(self, timeout, what):
        self.ending = True
        self.wait(lambda: self.proc.poll() is not None, timeout, what)
        return self.proc.returncode

    def slow_teardown(self, seconds):
        """Makes the Unix side of the program's end slow, as a loaded machine does: a
        library preloaded into the program's Wine process (built here with cc) sleeps
        the seconds in its destructor, which runs among the exit handlers of the Unix
        libraries (Mesa's, LLVM's) after Wine's server has started its kill timer. Only
        the process whose name begins with the program's sleeps; the Wine server and
        Wine's own helper processes load the library and go on."""
        need("cc")
        src = os.path.join(self.out, "slow-teardown.c")
        lib = os.path.join(self.out, "slow-teardown.so")
        with open(src, "w") as f:
            f.write(SLOW_TEARDOWN_C)
        run("cc", "-shared", "-fPIC", "-O1", "-o", lib, src)
        # Linux shortens a process's name to 15 characters.
        self.extra_env = {"LD_PRELOAD": lib, "VY_SLOW_TEARDOWN_NAME": os.path.basename(self.exe)[:15],
                          "VY_SLOW_TEARDOWN_MS": str(int(seconds * 1000))}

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
        found = self.wait(lambda: self.find(cls, text, prefix=prefix), 10, "window %s %r" % (cls, text))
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
        mine = self.wait(both, 10, "the window %r on the X display" % title)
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
        """Waits until predicate() gives a true value and returns it; fails when the program
        ends meanwhile or when the step, named to take 'timeout' seconds on a quiet machine,
        has taken that times the time factor."""
        deadline = Deadline(timeout)
        while True:
            if self.proc is not None and self.proc.poll() is not None and not self.ending:
                raise Failure("the program ended (%s) while waiting for %s" % (self.proc.returncode, what))
            got = predicate()
            if got:
                log_wait(deadline, what)
                return got
            if deadline.passed():
                log_wait(deadline, "TIMED OUT " + what)
                raise Failure("timed out after %s waiting for %s (values %r)" % (deadline.describe(), what,
                                                                                 self.values()))
            time.sleep(0.1)

    def balloon(self):
        """The balloon tip the program shows (a tooltip window that has a size), or None.
        Its report holds the title and the title's icon (BALLOON_REFUSED, BALLOON_NOTE)."""
        tips = [w for w in self.find("tooltips_class32") if w["rect"][2] > w["rect"][0]]
        return tips[0] if tips else None

    def expect_value(self, key, want, timeout=10):
        self.wait(lambda: self.values().get(key) == want, timeout,
                  "%s == %r (now %r)" % (key, want, self.values().get(key)))

    # ---- input ----
    def click(self, x, y, button=1):
        move_pointer(x, y)
        run("xdotool", "click", str(button))
        time.sleep(0.15)

    def click_window(self, win, dx=None, dy=None, hold=None):
        """Clicks a window (at its centre unless offset). With 'hold', the button stays down
        that many seconds, as a person's click does, rather than xdotool's instant click:
        whatever the program does between the press and the release happens."""
        l, t, r, b = win["rect"]
        x = l + (dx if dx is not None else (r - l) // 2)
        y = t + (dy if dy is not None else (b - t) // 2)
        if hold is None:
            self.click(x, y)
            return
        move_pointer(x, y)
        run("xdotool", "mousedown", "1")
        time.sleep(hold)
        run("xdotool", "mouseup", "1")
        time.sleep(0.15)

    def move(self, x, y):
        move_pointer(x, y)
        time.sleep(0.1)

    def drag(self, x0, y0, x1, y1):
        move_pointer(x0, y0)
        run("xdotool", "mousedown", "1")
        steps = 8
        for i in range(1, steps + 1):
            move_pointer(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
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
        self.wait(lambda: self.find("SysTabControl32") and self.main_tabs(), 40, "the main window")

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
        return self.wait(self.main_tabs, 10, "the main tabs")

    def tab(self, control, index):
        l, t, r, b = [int(v) for v in control["items"].split(";")[index].split(",")]
        self.click((l + r) // 2, (t + b) // 2)
        time.sleep(0.5)

    def main_tab(self, index):
        self.tab(self.main_tab_control(), index)
        self.wait(lambda: self.main_tab_control().get("cursel") == str(index), 10, "main tab %d" % index)

    def button(self, text):
        self.click_window(self.wait(lambda: self.find("Button", text), 10, "button " + text)[0])

    def message(self, caption):
        return self.wait(lambda: self.find("#32770", caption), 20, "the message " + caption)

    def message_texts(self, caption):
        """The texts of the static controls of the message box with this caption."""
        hwnds = {b["hwnd"] for b in self.find("#32770", caption)}
        return [w.get("text", "").replace("\\n", "\n") for w in self.find("Static") if w.get("parent") in hwnds]

    def expect_message(self, caption, words, before_shot, name, prefix="gui-check"):
        """Waits for the message box, checks its words and that the screenshot shows it where
        the program places it, presses OK and waits for it to close: the box's screenshot."""
        box = self.message(caption)[0]
        time.sleep(1.5)
        texts = " ".join(self.message_texts(caption))
        print("%s: message %r: %r" % (prefix, caption, texts))
        if words not in texts:
            raise Failure("the message %r says %r, not %r" % (caption, texts, words))
        shot = self.shot(name)
        # The box is drawn: its area differs from the same area before it was shown.
        change = pixel_diff(before_shot, shot, box["rect"])
        print("%s: the message box's area changed by %.1f on average" % (prefix, change))
        if change < 10:
            raise Failure("the message box %r is not drawn (its area changed by %.1f)" % (caption, change))
        self.click_window(self.wait(lambda: self.find("Button", "OK"), 10, "OK")[0])
        self.wait(lambda: not self.find("#32770", caption), 10, "the message %r to close" % caption)
        time.sleep(1.0)
        return shot

    def dialog_answer(self, path, typed=None):
        """Types the path into the open file dialog and presses Return; calls typed (when
        given) between the two."""
        def dialogs():
            return [w for w in self.find("#32770") if w.get("text")]
        self.wait(dialogs, 20, "the file dialog")
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "30", path)
        if typed is not None:
            typed()
        run("xdotool", "key", "Return")
        self.wait(lambda: not dialogs(), 20, "the file dialog to close")

    def shot(self, name):
        """A screenshot of the whole screen, <number>-<name>.png in the output folder: its path."""
        path = os.path.join(self.out, "%02d-%s.png" % (len(self.shots) + 1, name))
        run("import", "-window", "root", path)
        self.shots.append(path)
        return path

    # ---- the end ----
    def close(self):
        """Closes the main window as a person would with the keyboard (Alt+F4)."""
        win = x_window(APP_TITLE)
        run("xdotool", "windowfocus", "--sync", win)
        run("xdotool", "key", "--window", win, "alt+F4")

    def wait_end(self, timeout=30):
        code = self.wait_exit(timeout, "the program to close")
        expect(code == 0, "exit code %d after a normal close" % code)

    def kill(self):
        subprocess.run(["wineserver", "-k"], check=False)
        self.proc.wait()


def report_failure(name, exc, program=None):
    """Prints a failed check's line and, when the program ran, the end of its log."""
    print("%s: FAILED: %s" % (name, exc), file=sys.stderr)
    tail = program.log_tail() if program else []
    if tail:
        print("%s: the program's log ends with:" % name, file=sys.stderr)
        for line in tail:
            print("    " + line, file=sys.stderr)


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


def app_check_setup(name, doc, count, tools, parts=None):
    """Checks a GUI check's command line and surroundings, and empties its output folder.
    The command line holds `count` arguments; when `parts` is given the last names one of
    them and the output folder comes before it, else the output folder is the last. Ends
    the script with 2 after the usage (`doc`), or 1 when DISPLAY, WINEPREFIX or a tool is
    missing. Returns the arguments (without the script's name) and the output folder."""
    args = sys.argv[1:]
    if len(args) != count or (parts is not None and args[-1] not in parts):
        print(doc)
        sys.exit(2)
    if not app_check_ready(name, tools):
        sys.exit(1)
    out = os.path.abspath(args[-2] if parts is not None else args[-1])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return args, out


def run_app_check(name, app, steps, cleanup=None):
    """Starts the application, runs the steps, closes it with Alt+F4 (exit code 0) and
    reports: 0 passed, 1 failed (with a screenshot of the failure). The program is killed
    if it is still running, then cleanup runs."""
    try:
        app.start()
        steps()
        app.close()
        app.wait_end()
        wineserver_wait()
        print("%s: 1 passed, 0 failed" % name)
        return 0
    except (Failure, subprocess.CalledProcessError) as exc:
        report_failure(name, exc, app)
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


# Application check helpers


class Listener:
    """A loopback TCP listener that keeps every connection's bytes (an error report's, say)."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.sock.settimeout(0.5)
        self.port = self.sock.getsockname()[1]
        self.messages, self.stop = [], False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stop:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            conn.settimeout(10)
            data = b""
            try:
                while True:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            except socket.timeout:
                pass
            conn.close()
            self.messages.append(data)

    def close(self):
        self.stop = True
        self.thread.join()
        self.sock.close()


class App(TavrinApp):
    """The application as the end-to-end check drives it, with fresh or kept settings: it
    takes an injected failure from inject.flag of the output folder (VY_INJECT_FAILURE),
    sends error reports when asked, and is killed, restarted and measured."""

    def __init__(self, exe, out):
        TavrinApp.__init__(self, exe, out)
        self.dump = os.path.join(out, "windows.txt")
        self.inject = os.path.join(out, "inject.flag")
        self.started = None
        self.start_seconds = None
        # The seconds named for the start to the main window (a start through scripts/run.sh,
        # which checks the packages, the data and the build first, takes longer).
        self.start_named = 40

    def settings_dir(self):
        prod = self.product_dir()
        return os.path.join(prod, "Tavrin 4") if prod else None

    def start(self, reports=False):
        """Starts the program (its log appended to, so restarts keep the earlier runs') and
        waits for the main window: the seconds that took."""
        env = dict(os.environ, VY_WINDOW_DUMP=winpath(self.dump), VY_INJECT_FAILURE=winpath(self.inject))
        if reports:
            env.pop("VY_NO_ERROR_REPORTS", None)
        t0 = time.time()
        self.launch([], "tavrin.log", env=env, append=True)
        self.wait(lambda: self.find("SysTabControl32") and self.main_tabs(), self.start_named, "the main window")
        self.started = t0
        self.start_seconds = time.time() - t0
        return self.start_seconds

    def window_list(self):
        """Every window the program reports, shown or not."""
        return self.windows()[1]

    def click_win(self, win):
        self.click_window(win)

    def dialog(self):
        return [w for w in self.find("#32770") if w.get("text")]

    def view_rect(self):
        views = [w for w in self.window_list() if "Gui3dWin" in w.get("class", "") and w.get("visible") == "1"]
        return list(views[0]["rect"]) if views else None

    def main_rect(self):
        main = self.main_window()
        return list(main["rect"]) if main else None

    def scroll_to_button(self, text, timeout=60):
        """Pages the scrolling list that holds the button down until the button is shown.
        At most 12 pages; then it waits for the program to lay out and report the pages
        already asked for (on a loaded machine that takes longer than the clicks)."""
        deadline = Deadline(timeout)
        pages = 0
        while True:
            shown = [w for w in self.window_list() if w.get("class") == "Button" and w.get("text") == text
                     and w.get("visible") == "1" and w["rect"][2] > w["rect"][0]]
            if shown:
                return shown[0]
            if deadline.passed():
                raise Failure("the button %s not shown after scrolling %d pages and %s" % (text, pages,
                                                                                          deadline.describe()))
            if pages < 12:
                lists = self.wait(lambda: [w for w in self.window_list() if "GuiSplitScrollWin" in w.get("class", "")
                                           and w.get("visible") == "1"], 10, "the scrolling list of " + text)
                l, t, r, b = max(lists, key=lambda w: (w["rect"][3] - w["rect"][1]) * (w["rect"][2] - w["rect"][0]))["rect"]
                # Below the scroll bar's thumb: a page down. The place alternates: a synchronous
                # move to where the pointer already is waits forever.
                self.click(r - 8, b - 30 - 4 * (pages % 2))
                pages += 1
            time.sleep(0.5)

    def answer(self, caption, button, timeout=10):
        """Clicks a button of the message box with this caption once, as a person would,
        and waits until the box has gone: from the screen, then from the program's window
        report. The report is written from the program's message loop, so while an answer
        starts long work on the GUI thread (Yes to the reset rebuilds the whole window) it
        still shows the box; clicking again then would land on whatever is under the box.
        Give a timeout as long as that work may take."""
        boxes = self.message(caption)
        if len(boxes) != 1:
            raise Failure("%d messages %s" % (len(boxes), caption))
        box = boxes[0]
        # The report lists the box from its own message loop, so it takes input once the
        # X server shows it there too (a click sent earlier goes to the window below).
        self.wait(lambda: tuple(box["rect"]) in x_windows(caption), 10,
                  "the message %s on the X display at %s" % (caption, box["rect"]))
        buttons = [w for w in self.find("Button") if w.get("parent") == box["hwnd"]
                   and w.get("text") in ("&" + button, button)]
        if len(buttons) != 1:
            raise Failure("the message %s has %d buttons %s" % (caption, len(buttons), button))
        self.click_win(buttons[0])
        self.wait(lambda: tuple(box["rect"]) not in x_windows(caption), timeout,
                  "the message %s to close after %s" % (caption, button))
        self.wait(lambda: not self.find("#32770", caption), timeout,
                  "the program to report the message %s closed" % caption)

    def exe_pids(self):
        """The Linux processes under this check's launcher that run the program."""
        name = os.path.basename(self.exe).encode()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    cmd = f.read()
                with open("/proc/%s/environ" % entry, "rb") as f:
                    env = f.read()
            except OSError:
                continue
            # Only processes of this check: they carry its window-dump path.
            if name in cmd and winpath(self.dump).encode() in env:
                pids.append(int(entry))
        return pids

    def resident_mb(self):
        """The program's resident memory (the working set as Linux sees it), in MB."""
        total = 0
        for pid in self.exe_pids():
            try:
                with open("/proc/%d/status" % pid) as f:
                    total += sum(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
            except OSError:
                pass
        return total / 1024.0

    def first_face_time(self, t0, timeout=40):
        """Seconds from t0 until a screenshot shows the face in the 3D view (polled)."""
        deadline = Deadline(timeout)
        while not deadline.passed():
            view = self.view_rect()
            if view and view[2] - view[0] > 100:
                path = os.path.join(self.out, "first-frame.png")
                run("import", "-window", "root", path)
                taken = time.time()
                if face_extent(path, view)[0] >= 0.12:
                    return taken - t0
            time.sleep(0.05)
        raise Failure("no face drawn within %s of the start" % deadline.describe())

    def kill_hard(self):
        """Kills the program's process at once, as a crash or the task manager would."""
        pids = self.exe_pids()
        if not pids:
            raise Failure("no process of the program to kill")
        for pid in pids:
            os.kill(pid, 9)
        self.proc.wait(timeout=scaled(30))
        wineserver_wait()


def crop_rgb(png, rect):
    l, t, r, b = rect
    data = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (r - l, b - t, l, t), "+repage", "-depth", "8",
                           "rgb:-"], check=True, capture_output=True).stdout
    return data, r - l, b - t


def face_extent(png, rect):
    """The share of the region's pixels in skin tones and the share of its columns holding some."""
    data, w, h = crop_rgb(png, rect)
    skin, columns = 0, set()
    for y in range(0, h, 2):
        row = y * w * 3
        for x in range(0, w, 2):
            r, g, b = data[row + 3 * x], data[row + 3 * x + 1], data[row + 3 * x + 2]
            if r > 90 and g > 40 and r > b + 20 and r >= g:
                skin += 1
                columns.add(x)
    return skin / max(1, ((w + 1) // 2) * ((h + 1) // 2)), len(columns) / max(1, (w + 1) // 2)


# The balloons a number box shows, by the colour of their title's icon: a text refused is
# titled "Not taken" beside a warning sign (orange), a number set to the nearer end of the
# box's range "Set to the nearest value" beside an information sign (blue). (The tooltip
# of the common controls the program loads under Wine does not report its title.)
BALLOON_REFUSED = "warning"
BALLOON_NOTE = "information"
BALLOON_ICON_COLOUR = {
    BALLOON_REFUSED: lambda p: p[0] > 180 and 60 < p[1] < 150 and p[2] < 60,
    BALLOON_NOTE: lambda p: p[2] > 120 and p[2] > p[0] + 60,
}


def expect_balloon(tip, kind, reference, png, what):
    """The balloon tip 'tip' (a window of the report) is drawn in the screenshot png: its
    inside differs from the screenshot 'reference', taken before it showed, and holds dark
    text; at its left the icon of a title of the kind (BALLOON_REFUSED, BALLOON_NOTE) is
    drawn in its colour, none of the other kind's, with the title's text beside it."""
    l, t, r, b = tip["rect"]
    inner = (l + 4, t + 4, r - 4, b - 4)
    changed = pixel_diff(reference, png, inner)
    expect(changed > 10, "%s: no balloon drawn at %s (the pixels changed by %.1f)" % (what, tip["rect"], changed))
    img = read_image(png, png[:-4] + ".ppm")
    expect(dark_share(img, inner) > 0.01, "%s: the balloon at %s has no text drawn" % (what, tip["rect"]))
    strip = [(x, y) for y in range(t + 4, b - 4) for x in range(l + 4, min(r - 4, l + 40))]
    icon = [(x, y) for (x, y) in strip if BALLOON_ICON_COLOUR[kind](img.at(x, y))]
    others = [(x, y) for (x, y) in strip for k in BALLOON_ICON_COLOUR if k != kind
              and BALLOON_ICON_COLOUR[k](img.at(x, y))]
    expect(len(icon) > 30 and len(others) < 10, "%s: no %s icon drawn at the balloon's left (%d pixels of its "
           "colour, %d of the other kind's)" % (what, kind, len(icon), len(others)))
    right = max(x for x, _ in icon)
    top, bottom = min(y for _, y in icon), max(y for _, y in icon)
    title = (right + 4, top, min(r - 8, right + 64), bottom + 1)  # the title's first 60 pixels
    expect(dark_share(img, title) > 0.08, "%s: no bold title drawn beside the %s icon at %s" % (what, kind, title))


def pixel_diff(png_a, png_b, rect):
    """Mean absolute difference of two screenshots' channels inside the region."""
    a, _, _ = crop_rgb(png_a, rect)
    b, _, _ = crop_rgb(png_b, rect)
    step = 7
    return sum(abs(a[i] - b[i]) for i in range(0, len(a), step)) / max(1, len(range(0, len(a), step)))


def settled_shot(app, name, rect, timeout=20):
    """A screenshot taken once the region has stopped changing (two shots 0.5 s apart
    agree), so a page that is still being drawn after a click is not taken as its look."""
    previous = app.shot(name)
    deadline = Deadline(timeout)
    while not deadline.passed():
        time.sleep(0.5)
        current = app.shot(name)
        if pixel_diff(previous, current, rect) < 0.5:
            return current
        previous = current
    raise Failure("%s did not settle within %s" % (name, deadline.describe()))


def marker_centres(png, rect):
    """The centres of the point markers (crosshairs: arms of (0, 150, 200) four pixels
    each way, bordered with (0, 255, 0)) drawn inside the region of the screenshot, as
    screen positions."""
    data, w, h = crop_rgb(png, rect)
    line = (0, 150, 200)

    def at(x, y):
        i = (y * w + x) * 3
        return tuple(data[i:i + 3])
    centres = []
    for y in range(4, h - 4):
        for x in range(4, w - 4):
            if at(x, y) == line and all(at(x + d, y) == line and at(x, y + d) == line for d in (-4, -2, 2, 4)) \
                    and at(x + 1, y + 1) != line and at(x - 1, y - 1) != line:
                centres.append((rect[0] + x, rect[1] + y))
    return centres


def moved_marker(before, after, delta, tol=2):
    """The one marker of 'before' that is at 'delta' from where it was in 'after' while
    every other marker stayed, or None."""
    def near(a, b):
        return abs(a[0] - b[0]) <= tol and abs(a[1] - b[1]) <= tol
    gone = [p for p in before if not any(near(p, q) for q in after)]
    new = [q for q in after if not any(near(p, q) for p in before)]
    if len(gone) != 1 or len(new) != 1 or len(before) != len(after):
        return None
    want = (gone[0][0] + delta[0], gone[0][1] + delta[1])
    return gone[0] if near(new[0], want) else None
