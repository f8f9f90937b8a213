#!/usr/bin/env python3
"""Drives the application (Apps/VyTavrin) under Wine on the current X display, as a person would.

    gui-tavrin-test.py <VeyraneTavrin.exe> <output folder>

Starts the program on the tree's data/ with fresh settings, then: switches the main tabs;
Create > Photo: loads good_front.jpg and a real photo, drags a point, presses Create; Modify:
moves the age slider (the face file in the settings changes within about a second); Undo
(the face is back) and Redo; View: drags the face; Help: reset asks first (No keeps the face,
Yes restores the default); closes the window with Alt+F4 and expects exit code 0.
Screenshots of every step go to the output folder. Needs DISPLAY (Xvfb), xdotool and import.
"""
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
        run("import", "-window", "root", os.path.join(self.out, "%02d-%s.png" % (self.shots, name)))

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
        print("gui-tavrin-test: start-up to the main window %.2f s" % start_time)
        default = app.wait(app.coord, 10, "the start-up face to be written") if app.coord() else None
        app.shot("start")
        # Every main tab switches.
        for index in range(6):
            app.main_tab(index)
        app.shot("help")
        # Create > Photo: a frontal photo, its point page, a dragged point, Create.
        app.main_tab(0)
        create_tabs = app.tabs_with(3)
        app.tab(create_tabs[0], 0)
        app.button("Load Image")
        app.dialog_answer(winpath(os.path.join(ROOT, "data", "gui", "good_front.jpg")))
        done = app.wait(lambda: app.find("Button", "Done"), 30, "the point page")[0]
        app.shot("points-front")
        # Drag the photo view's middle a little (a point or the photo moves).
        l, t, r, b = done["rect"]
        x, y = (l + r) // 2, t - 150
        run("xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1")
        run("xdotool", "mousemove", "--sync", str(x + 15), str(y + 10), "mouseup", "1")
        app.click_win(done)
        # Create runs the photo fit behind its progress dialog; the fitted face replaces
        # the current one (and is saved) when the dialog has closed, with no message.
        before_fit = app.coord()
        app.button("Create from photo")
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
        time.sleep(1.0)
        app.shot("photo-fit")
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
        app.shot("age")
        # Undo brings the face back.
        app.main_tab(2)
        app.button("Undo")
        app.wait(lambda: app.coord() == before if before is not None else app.coord() != changed, 10, "undo")
        app.shot("undo")
        # Redo: the changed face is back.
        app.main_tab(2)
        app.button("Redo")
        app.wait(lambda: app.coord() == changed, 10, "redo")
        # View: drag on the 3D view (left half of the window).
        app.main_tab(3)
        main = app.main_tab_control()
        vx, vy = main["rect"][0] // 2, (main["rect"][1] + main["rect"][3]) // 2
        run("xdotool", "mousemove", "--sync", str(max(vx, 50)), str(vy), "mousedown", "1")
        run("xdotool", "mousemove", "--sync", str(max(vx, 50) + 60), str(vy + 20), "mouseup", "1")
        app.shot("view")
        # Help: reset asks first; No keeps everything.
        app.main_tab(5)
        app.button("Reset all settings to default")
        app.message("Reset all settings to default")
        app.shot("reset-question")
        app.button("&No" if app.find("Button", "&No") else "No")
        time.sleep(1.0)
        if app.coord() != changed or not app.main_tabs():
            raise Failure("No on the reset question changed something")
        app.button("Reset all settings to default")
        app.message("Reset all settings to default")
        app.button("&Yes" if app.find("Button", "&Yes") else "Yes")
        time.sleep(2.0)
        app.wait(app.main_tabs, 60, "the window after the reset")
        time.sleep(1.5)
        if app.coord() == changed:
            raise Failure("the reset kept the changed face")
        app.shot("after-reset")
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
