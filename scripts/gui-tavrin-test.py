#!/usr/bin/env python3
"""Drives the application (Apps/VyTavrin) under Wine on the current X display, as a person would.

    gui-tavrin-test.py <VeyraneTavrin.exe> <output folder>

Starts the program on the tree's data/ with fresh settings and checks, with the bound inputs
(the settings files) and the pixels of screenshots: the 3D view takes the larger, left part of
the window and draws the face there; every main tab switches; Create > Photo: loads
good_front.jpg, drags on its point page, runs the photo fit with its progress dialog (the 3D
view changes); Modify: the age slider changes the
face (saved within about a second); Undo and Redo; File > Face: Save As, a change, Open brings
the saved face back; View: drags the face; Help: reset asks first (No keeps the face, Yes
restores the default). Then kills the process in the middle of a session and starts again (the
last face is there), closes with Alt+F4 (exit code 0) and starts again (face kept), and injects
a failure into a timer message with reporting on: one error box, and one report received by a
loopback listener (signature, scrambling, text lines).
Screenshots of every step go to the output folder. Needs DISPLAY (Xvfb), xdotool and import.
"""
import re
import glob
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TITLE = "Veyrane Tavrin 4.7 64bit"


class Failure(Exception):
    pass


def run(*args):
    return subprocess.run(list(args), check=True, capture_output=True, text=True)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def mt19937(seed):
    """The standard 32-bit Mersenne Twister, seeded with one word (as std::mt19937)."""
    mt = [0] * 624
    mt[0] = seed
    for i in range(1, 624):
        mt[i] = (1812433253 * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i) & 0xFFFFFFFF
    index = 624
    while True:
        if index >= 624:
            for i in range(624):
                y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7FFFFFFF)
                mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            index = 0
        y = mt[index]
        index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        yield y


def unscramble(data, seed=0x5EC0DA7A):
    gen = mt19937(seed)
    out = bytearray(data)
    for k in range(len(data) // 8):
        key = ((next(gen) << 32) | next(gen)) ^ seed
        word = int.from_bytes(out[8 * k:8 * k + 8], "little") ^ key
        out[8 * k:8 * k + 8] = word.to_bytes(8, "little")
    return bytes(out)


class Listener:
    """A loopback TCP listener that keeps every connection's bytes."""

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


class App:
    def __init__(self, exe, out):
        self.exe, self.out, self.proc, self.shots = exe, out, None, 0
        prefix = os.environ["WINEPREFIX"]
        self.users = os.path.join(prefix, "drive_c", "users")
        self.dump = os.path.join(out, "windows.txt")
        self.inject = os.path.join(out, "inject.flag")

    def product_dir(self):
        found = glob.glob(os.path.join(self.users, "*", "AppData", "Local", "Veyrane"))
        found += glob.glob(os.path.join(self.users, "*", "Local Settings", "Application Data", "Veyrane"))
        return found[0] if found else None

    def settings_dir(self):
        prod = self.product_dir()
        return os.path.join(prod, "Tavrin 4") if prod else None

    def coord(self):
        try:
            with open(os.path.join(self.settings_dir(), "Coord.txt"), encoding="utf-8") as f:
                return f.read()
        except (OSError, TypeError):
            return None

    def start(self, reports=False):
        if os.path.exists(self.dump):
            os.remove(self.dump)
        env = dict(os.environ, VY_WINDOW_DUMP=winpath(self.dump), VY_INJECT_FAILURE=winpath(self.inject))
        if reports:
            env.pop("VY_NO_ERROR_REPORTS", None)
        self.log = open(os.path.join(self.out, "tavrin.log"), "a")
        t0 = time.time()
        self.proc = subprocess.Popen([os.path.join(HERE, "wine-run.sh"), self.exe], stdout=self.log,
                                     stderr=subprocess.STDOUT, env=env)
        self.wait(lambda: self.find("SysTabControl32") and self.main_tabs(), 180, "the main window")
        self.started = t0
        return time.time() - t0

    def windows(self):
        try:
            with open(self.dump, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return []
        ret = []
        for line in lines:
            fields = dict(f.split("=", 1) for f in line.split("\t") if "=" in f)
            if "rect" in fields:
                fields["rect"] = [int(v) for v in fields["rect"].split(",")]
                ret.append(fields)
        return ret

    def find(self, cls, text=None):
        return [w for w in self.windows() if w.get("class", "").lower() == cls.lower() and w.get("visible") == "1"
                and (text is None or w.get("text") == text)]

    def tabs_with(self, n):
        return [t for t in self.find("SysTabControl32") if len(t.get("items", "").split(";")) == n]

    def main_tabs(self):
        tabs = self.tabs_with(6)
        return tabs[0] if tabs else None

    def wait(self, predicate, timeout, what):
        end = time.time() + timeout
        while True:
            if self.proc.poll() is not None and "close" not in what:
                raise Failure("the program ended (%s) while waiting for %s" % (self.proc.returncode, what))
            got = predicate()
            if got:
                return got
            if time.time() > end:
                raise Failure("timed out waiting for " + what)
            time.sleep(0.1)

    def click(self, x, y, button="1"):
        run("xdotool", "mousemove", "--sync", str(x), str(y))
        run("xdotool", "click", button)
        time.sleep(0.3)

    def click_win(self, win):
        l, t, r, b = win["rect"]
        self.click((l + r) // 2, (t + b) // 2)

    def tab(self, control, index):
        l, t, r, b = [int(v) for v in control["items"].split(";")[index].split(",")]
        self.click((l + r) // 2, (t + b) // 2)
        time.sleep(0.5)

    def main_tab(self, index):
        self.tab(self.main_tab_control(), index)
        self.wait(lambda: self.main_tab_control().get("cursel") == str(index), 10, "main tab %d" % index)

    def main_tab_control(self):
        return self.wait(self.main_tabs, 20, "the main tabs")

    def button(self, text):
        found = self.wait(lambda: self.find("Button", text), 20, "button " + text)
        self.click_win(found[0])

    def dialog(self):
        return [w for w in self.find("#32770") if w.get("text")]

    def dialog_answer(self, path):
        self.wait(self.dialog, 30, "the file dialog")
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "30", path)
        run("xdotool", "key", "Return")
        self.wait(lambda: not self.dialog(), 30, "the file dialog to close")

    def message(self, caption):
        return self.wait(lambda: self.find("#32770", caption), 30, "the message " + caption)

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.shots, name))
        run("import", "-window", "root", path)
        return path

    def view_rect(self):
        views = [w for w in self.windows() if "Gui3dWin" in w.get("class", "") and w.get("visible") == "1"]
        return views[0]["rect"] if views else None

    def main_rect(self):
        mains = self.find("GuiWinMain")
        return mains[0]["rect"] if mains else None

    def scroll_to_button(self, text):
        """Pages the scrolling list that holds the button down until the button is shown."""
        for _ in range(12):
            shown = [w for w in self.windows() if w.get("class") == "Button" and w.get("text") == text
                     and w.get("visible") == "1" and w["rect"][2] > w["rect"][0]]
            if shown:
                return shown[0]
            lists = self.wait(lambda: [w for w in self.windows() if "GuiSplitScrollWin" in w.get("class", "")
                                       and w.get("visible") == "1"], 20, "the scrolling list of " + text)
            l, t, r, b = max(lists, key=lambda w: (w["rect"][3] - w["rect"][1]) * (w["rect"][2] - w["rect"][0]))["rect"]
            # Below the scroll bar's thumb: a page down.
            self.click(r - 8, b - 30)
            time.sleep(0.5)
        raise Failure("the button %s not shown after scrolling" % text)

    def answer(self, caption, button):
        """Presses a button of the message box with this caption until the box has gone."""
        for _ in range(5):
            self.message(caption)
            time.sleep(0.5)
            found = self.find("Button", "&" + button) or self.find("Button", button)
            if found:
                self.click_win(found[0])
            end = time.time() + 5
            while time.time() < end and self.find("#32770", caption):
                time.sleep(0.2)
            if not self.find("#32770", caption):
                return
        raise Failure("the message %s did not take %s" % (caption, button))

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

    def first_face_time(self, t0, timeout=120):
        """Seconds from t0 until a screenshot shows the face in the 3D view (polled)."""
        end = time.time() + timeout
        while time.time() < end:
            view = self.view_rect()
            if view and view[2] - view[0] > 100:
                path = os.path.join(self.out, "first-frame.png")
                run("import", "-window", "root", path)
                taken = time.time()
                if face_extent(path, view)[0] >= 0.12:
                    return taken - t0
            time.sleep(0.05)
        raise Failure("no face drawn within %d s of the start" % timeout)

    def kill_hard(self):
        """Kills the program's process at once, as a crash or the task manager would."""
        pids = self.exe_pids()
        if not pids:
            raise Failure("no process of the program to kill")
        for pid in pids:
            os.kill(pid, 9)
        self.proc.wait(timeout=60)
        subprocess.run(["wineserver", "-w"], check=False, timeout=120)

    def close(self):
        """Closes the main window as a person would with the keyboard (Alt+F4)."""
        win = run("xdotool", "search", "--name", "^" + TITLE + "$").stdout.split()[0]
        run("xdotool", "windowfocus", "--sync", win)
        run("xdotool", "key", "--window", win, "alt+F4")

    def wait_end(self, timeout=60):
        self.wait(lambda: self.proc.poll() is not None, timeout, "the program to close")
        if self.proc.returncode != 0:
            raise Failure("exit code %d after a normal close" % self.proc.returncode)

    def kill(self):
        subprocess.run(["wineserver", "-k"], check=False)
        self.proc.wait()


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


def pixel_diff(png_a, png_b, rect):
    """Mean absolute difference of two screenshots' channels inside the region."""
    a, _, _ = crop_rgb(png_a, rect)
    b, _, _ = crop_rgb(png_b, rect)
    step = 7
    return sum(abs(a[i] - b[i]) for i in range(0, len(a), step)) / max(1, len(range(0, len(a), step)))


def coord_values(text):
    return [float(v) for v in re.findall(r"-?\d+\.?\d*(?:[eE][-+]?\d+)?", text or "")]


def same_face(a, b, tol=0.0006):
    """Two face files hold the same coordinate within the face file's precision (0.001)."""
    va, vb = coord_values(a), coord_values(b)
    return len(va) == len(vb) and len(va) > 0 and all(abs(x - y) <= tol for x, y in zip(va, vb))


def check_layout(app, png):
    """The 3D view is the larger, left part of the window and the face is drawn there."""
    view, main, tabs = app.view_rect(), app.main_rect(), app.main_tabs()
    if not view or not main or not tabs:
        raise Failure("the view, the window or the tabs not found")
    view_w, win_w = view[2] - view[0], main[2] - main[0]
    tabs_w = tabs["rect"][2] - tabs["rect"][0]
    if view_w < 0.52 * win_w or view_w <= tabs_w or view[0] > main[0] + 20:
        raise Failure("the 3D view is %d of %d pixels wide (tabs %d)" % (view_w, win_w, tabs_w))
    share, columns = face_extent(png, view)
    print("gui-tavrin-test: view %d px of %d, face covers %.0f%% of it, %.0f%% of its columns"
          % (view_w, win_w, 100 * share, 100 * columns))
    if share < 0.12 or columns < 0.25:
        raise Failure("no face drawn in the 3D view (%.3f of its pixels, %.3f of its columns)" % (share, columns))
    return view


def age_to_end(app):
    app.main_tab(1)
    slider = app.wait(lambda: app.find("msctls_trackbar32"), 20, "the age slider")[0]
    app.click_win(slider)
    run("xdotool", "key", "End")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY") or not os.environ.get("WINEPREFIX"):
        print("gui-tavrin-test: needs DISPLAY (Xvfb) and WINEPREFIX", file=sys.stderr)
        return 1
    for tool in ("xdotool", "import", "wineserver"):
        if shutil.which(tool) is None:
            print("gui-tavrin-test: missing tool " + tool, file=sys.stderr)
            return 1
    out = os.path.abspath(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    app = App(os.path.abspath(sys.argv[1]), out)
    if app.product_dir():
        shutil.rmtree(app.product_dir())
    listener = None
    try:
        start_time = app.start()
        print("gui-tavrin-test: start-up to the main window %.2f s, to the face drawn %.2f s (screenshots polled)"
              % (start_time, app.first_face_time(app.started)))
        default = app.wait(app.coord, 10, "the start-up face to be written") if app.coord() else None
        time.sleep(2.0)
        view = check_layout(app, app.shot("start"))
        print("gui-tavrin-test: resident memory after start-up %.0f MB" % app.resident_mb())
        # Every main tab switches.
        for index in range(6):
            app.main_tab(index)
        app.shot("help")
        # Create > Photo: a frontal photo, its point page, a dragged point, Create.
        app.main_tab(0)
        create_tabs = app.tabs_with(3)
        app.tab(create_tabs[0], 0)
        app.shot("photo-page")
        app.button("Load Image")
        app.dialog_answer(winpath(os.path.join(ROOT, "data", "gui", "good_front.jpg")))
        done = app.wait(lambda: app.find("Button", "Done"), 30, "the point page")[0]
        app.shot("points-front")
        # Drag the photo view's middle a little (a point or the photo moves).
        l, t, r, b = done["rect"]
        x, y = (l + r) // 2, t - 150
        run("xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1")
        run("xdotool", "mousemove", "--sync", str(x + 15), str(y + 10), "mouseup", "1")
        for _ in range(5):
            app.click_win(done)
            end = time.time() + 5
            while time.time() < end and app.find("Button", "Done"):
                time.sleep(0.2)
            if not app.find("Button", "Done"):
                break
        # Create runs the photo fit behind its progress dialog; the fitted face replaces
        # the current one (and is saved) when the dialog has closed, with no message, and
        # the 3D view draws it.
        before_fit = app.coord()
        create = app.scroll_to_button("Create from photo")
        time.sleep(1.0)
        before_fit_png = app.shot("before-fit")
        app.click_win(create)
        app.wait(lambda: app.find("VyDialogClass", "Analyzing Image"), 30, "the photo fit's progress dialog")
        app.shot("photo-fit-progress")

        def fitted_face():
            errors = [w for w in app.find("#32770") if w.get("text", "").startswith("ERROR")]
            if errors or app.find("#32770", "Incorrect placement of markers on face photo."):
                raise Failure("the photo fit ended with a message: " + str(app.find("Static")))
            if app.find("VyDialogClass", "Analyzing Image"):
                return None
            return app.coord() if app.coord() != before_fit else None

        app.wait(fitted_face, 600, "the fitted face saved")
        time.sleep(1.5)
        fitted_png = app.shot("photo-fit")
        print("gui-tavrin-test: resident memory after the photo fit %.0f MB" % app.resident_mb())
        fit_change = pixel_diff(fitted_png, before_fit_png, view)
        print("gui-tavrin-test: the photo fit changed the 3D view by %.2f" % fit_change)
        if fit_change < 2.0:
            raise Failure("the 3D view did not change with the fitted face (%.2f)" % fit_change)
        # Modify: the age slider changes the face; it is saved within about a second.
        before = app.coord()
        age_to_end(app)
        app.wait(lambda: app.coord() if app.coord() != before else None, 10, "the changed face saved")
        # The face the slider settles on (a loaded machine may save a step on the way).
        changed = app.coord()
        time.sleep(2.0)
        while app.coord() != changed:
            changed = app.coord()
            time.sleep(2.0)
        aged_png = app.shot("age")
        # Undo brings the face back. The click that focuses the slider may itself move it
        # by a page, which is a step of its own when the program records it apart from
        # End: at most two presses lead back to the face before the slider was touched.
        app.main_tab(2)
        presses = 0
        while True:
            app.button("Undo")
            presses += 1
            try:
                app.wait(lambda: app.coord() == before if before is not None else app.coord() != changed, 5,
                         "undo")
                break
            except Failure:
                if presses == 2:
                    raise
        time.sleep(1.0)
        undone_png = app.shot("undo")
        # Redo as often: the changed face is back.
        app.main_tab(2)
        for _ in range(presses):
            app.button("Redo")
        app.wait(lambda: app.coord() == changed, 10, "redo")
        # File > Face: save the face, undo, open the saved file: the saved face is back (at
        # the file's precision) and drawn as before.
        app.main_tab(4)
        app.tab(app.tabs_with(2)[0], 0)
        saved = os.path.join(out, "saved.vy")
        app.button("Save As")
        app.dialog_answer(winpath(saved))
        app.wait(lambda: os.path.exists(saved), 20, "the face file")
        app.main_tab(2)
        app.button("Undo")
        app.wait(lambda: not same_face(app.coord(), changed), 10, "undo before open")
        app.main_tab(4)
        app.button("Open")
        app.dialog_answer(winpath(saved))
        app.wait(lambda: same_face(app.coord(), changed), 20, "the saved face opened")
        time.sleep(1.0)
        opened_png = app.shot("opened")
        to_saved, to_undone = pixel_diff(opened_png, aged_png, view), pixel_diff(opened_png, undone_png, view)
        print("gui-tavrin-test: opened face: pixel difference %.2f to the saved face, %.2f to the one before"
              % (to_saved, to_undone))
        if not to_saved < 0.5 * to_undone:
            raise Failure("the opened face is not drawn as the saved one (%.2f, %.2f)" % (to_saved, to_undone))
        # View: drag on the 3D view.
        app.main_tab(3)
        vx, vy = (view[0] + view[2]) // 2, (view[1] + view[3]) // 2
        run("xdotool", "mousemove", "--sync", str(vx), str(vy), "mousedown", "1")
        run("xdotool", "mousemove", "--sync", str(vx + 60), str(vy + 20), "mouseup", "1")
        app.shot("view")
        # Help: reset asks first; No keeps everything.
        app.main_tab(5)
        app.button("Reset all settings to default")
        app.message("Reset all settings to default")
        app.shot("reset-question")
        app.answer("Reset all settings to default", "No")
        time.sleep(1.0)
        if not same_face(app.coord(), changed) or not app.main_tabs():
            raise Failure("No on the reset question changed something")
        app.button("Reset all settings to default")
        app.answer("Reset all settings to default", "Yes")
        time.sleep(2.0)
        app.wait(app.main_tabs, 60, "the window after the reset")
        time.sleep(1.5)
        if same_face(app.coord(), changed):
            raise Failure("the reset kept the changed face")
        reset_png = app.shot("after-reset")
        # Change the face, let it be saved, kill the process: the face survives.
        age_to_end(app)
        app.wait(lambda: app.coord() not in (None, default), 10, "the aged face saved")
        time.sleep(1.5)
        aged = app.coord()
        killed_png = app.shot("before-kill")
        app.kill_hard()
        app.start()
        time.sleep(3.0)
        restarted_png = app.shot("after-kill")
        view = app.view_rect()
        to_last, to_default = pixel_diff(restarted_png, killed_png, view), pixel_diff(restarted_png, reset_png, view)
        print("gui-tavrin-test: after the kill: pixel difference %.2f to the last face, %.2f to the default"
              % (to_last, to_default))
        if app.coord() != aged or not to_last < 0.5 * to_default:
            raise Failure("the face after a kill and a restart is not the last face (%.2f, %.2f)"
                          % (to_last, to_default))
        # Alt+F4 ends the restarted program with exit code 0.
        app.close()
        app.wait_end()
        subprocess.run(["wineserver", "-w"], check=False, timeout=120)
        if app.coord() != aged:
            raise Failure("the face after a kill, a restart and a close is not the last face")
        # A normal close and start keeps it too.
        app.start()
        time.sleep(2.0)
        check_layout(app, app.shot("restart"))
        app.close()
        app.wait_end()
        subprocess.run(["wineserver", "-w"], check=False, timeout=120)
        if app.coord() != aged:
            raise Failure("the face after a restart is not kept")
        # Reporting on, a loopback server: a failure in a window message gives one box and one report.
        listener = Listener()
        with open(os.path.join(app.product_dir(), "_diagnostics_reporting.flag"), "w"):
            pass
        with open(os.path.join(app.settings_dir(), "ReportHost.txt"), "w") as f:
            f.write('"127.0.0.1"\n')
        with open(os.path.join(app.settings_dir(), "ReportPort.txt"), "w") as f:
            f.write('"%d"\n' % listener.port)
        app.start(reports=True)
        time.sleep(1.0)
        open(app.inject, "w").close()
        caption = "ERROR in " + TITLE
        app.message(caption)
        time.sleep(3.0)
        app.shot("error-box")
        if len(app.find("#32770", caption)) != 1:
            raise Failure("%d error boxes" % len(app.find("#32770", caption)))
        app.answer(caption, "OK")
        app.wait(lambda: listener.messages, 15, "the report")
        time.sleep(2.0)
        if len(listener.messages) != 1:
            raise Failure("%d reports received" % len(listener.messages))
        msg = listener.messages[0]
        if msg[:8] != (0xB321632E3F6F657B).to_bytes(8, "little"):
            raise Failure("report signature %r" % msg[:8])
        lines = unscramble(msg[8:]).decode("utf-8").split("\n")
        if not lines[0].startswith("Injected failure for the error check") or TITLE not in lines:
            raise Failure("report text %r" % lines)
        print("gui-tavrin-test: report of %d bytes, first line %r" % (len(msg), lines[0]))
        app.close()
        app.wait_end()
        # The keys of the close go to the prefix's wineserver: let it end, so that no key
        # state of this check reaches the next program started in the prefix.
        subprocess.run(["wineserver", "-w"], check=False, timeout=120)
        print("gui-tavrin-test: 1 passed, 0 failed")
        return 0
    except (Failure, subprocess.CalledProcessError) as exc:
        print("gui-tavrin-test: FAILED: %s" % exc, file=sys.stderr)
        try:
            app.shot("failure")
        except subprocess.CalledProcessError:
            pass
        return 1
    finally:
        if listener:
            listener.close()
        if app.proc and app.proc.poll() is None:
            app.kill()


if __name__ == "__main__":
    sys.exit(main())
