#!/usr/bin/env python3
"""Drives the face-editing check window (Apps/VyFaceEdit) under Wine on the current X display.

    gui-faceedit-test.py <VyFaceEdit.exe> <output folder>

Moves the age slider, presses Undo and Redo, runs Generate on the Genetic page and picks
a cell, saves the face with Save As and opens it again through the file dialogs, and checks the face's values (values.txt: age, gender, coefficient sums, the
undo counters) after each step. Takes a screenshot after each step into the output
folder. Needs DISPLAY (Xvfb), xdotool and import; fails loudly without them.
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


def run(*args):
    return subprocess.run(list(args), check=True, capture_output=True, text=True)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class FaceEdit:
    def __init__(self, exe, out):
        self.exe, self.out, self.proc, self.shots = exe, out, None, 0

    def start(self):
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.log = open(os.path.join(self.out, "faceedit.log"), "w")
        self.proc = subprocess.Popen([os.path.join(HERE, "wine-run.sh"), self.exe, winpath(self.out)],
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.wait(lambda: self.values().get("next") == "1" and self.find("msctls_trackbar32"), 120,
                  "the window to start")

    def read(self, name):
        try:
            with open(os.path.join(self.out, name), encoding="utf-8") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def values(self):
        return dict(line.split("=", 1) for line in self.read("values.txt") if "=" in line)

    def find(self, cls, text=None):
        found = []
        for line in self.read("windows.txt"):
            fields = dict(f.split("=", 1) for f in line.split("\t") if "=" in f)
            if fields.get("class", "").lower() != cls.lower() or fields.get("visible") != "1":
                continue
            if text is not None and fields.get("text") != text:
                continue
            fields["rect"] = [int(v) for v in fields["rect"].split(",")]
            found.append(fields)
        return found

    def wait(self, predicate, timeout, what):
        end = time.time() + timeout
        while True:
            if self.proc.poll() is not None and what != "the window to close":
                raise Failure("the window ended (%s) while waiting for %s" % (self.proc.returncode, what))
            got = predicate()
            if got:
                return got
            if time.time() > end:
                raise Failure("timed out waiting for %s (values %r)" % (what, self.values()))
            time.sleep(0.1)

    def click(self, x, y):
        run("xdotool", "mousemove", "--sync", str(x), str(y))
        run("xdotool", "click", "1")
        time.sleep(0.2)

    def click_win(self, win):
        l, t, r, b = win["rect"]
        self.click((l + r) // 2, (t + b) // 2)

    def button(self, text):
        found = self.wait(lambda: self.find("Button", text), 10, "button " + text)
        self.click_win(found[0])

    def dialog_answer(self, path):
        """Types a path into the file dialog that opens and presses Return."""
        self.wait(lambda: [w for w in self.find("#32770") if w.get("text")], 20, "the file dialog")
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "30", path)
        run("xdotool", "key", "Return")
        self.wait(lambda: not [w for w in self.find("#32770") if w.get("text")], 20, "the file dialog to close")

    def shot(self, name):
        self.shots += 1
        run("import", "-window", "root", os.path.join(self.out, "%02d-%s.png" % (self.shots, name)))

    def near(self, key, want, tol):
        return abs(float(self.values().get(key, "nan")) - want) <= tol


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY"):
        print("gui-faceedit-test: no DISPLAY (start Xvfb first)", file=sys.stderr)
        return 1
    for tool in ("xdotool", "import"):
        if shutil.which(tool) is None:
            print("gui-faceedit-test: missing tool " + tool, file=sys.stderr)
            return 1
    fe = FaceEdit(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    try:
        fe.start()
        start_age = float(fe.values()["age"])
        fe.shot("start")
        # The age slider: click its thumb and key it to the right end (65).
        age = fe.find("msctls_trackbar32")[0]
        fe.click_win(age)
        run("xdotool", "key", "End")
        fe.wait(lambda: fe.near("age", 65.0, 0.05) and fe.values().get("next") == "2", 10, "age 65 recorded")
        fe.shot("age65")
        fe.button("Undo")
        fe.wait(lambda: fe.near("age", start_age, 0.05) and fe.values().get("next") == "1", 10, "undo")
        if fe.values().get("validEub") != "2":
            raise Failure("undo left validEub %r" % fe.values().get("validEub"))
        fe.button("Redo")
        fe.wait(lambda: fe.near("age", 65.0, 0.05) and fe.values().get("next") == "2", 10, "redo")
        fe.shot("redo")
        # Genetic page: the inner tab control's seventh tab.
        tabs = [t for t in fe.find("SysTabControl32") if len(t.get("items", "").split(";")) == 7]
        if not tabs:
            raise Failure("no Modify tab control")
        l, t, r, b = [int(v) for v in tabs[0]["items"].split(";")[6].split(",")]
        fe.click((l + r) // 2, (t + b) // 2)
        before = dict(fe.values())
        fe.button("Generate")
        time.sleep(1.0)
        if {k: fe.values().get(k) for k in ("absSum", "next")} != {k: before.get(k) for k in ("absSum", "next")}:
            raise Failure("Generate changed the face: %r -> %r" % (before, fe.values()))
        fe.shot("genetic")
        # The top-left cell: the thumbnail panes are the 150 x 150 windows of the page.
        gen = fe.find("Button", "Generate")[0]
        cells = []
        for line in fe.read("windows.txt"):
            fields = dict(f.split("=", 1) for f in line.split("\t") if "=" in f)
            if fields.get("visible") != "1":
                continue
            rect = [int(v) for v in fields["rect"].split(",")]
            if rect[2] - rect[0] == 150 and rect[3] - rect[1] == 150 and rect[1] > gen["rect"][3]:
                cells.append(rect)
        if len(cells) != 9:
            raise Failure("expected 9 genetic cells, found %d" % len(cells))
        cells.sort(key=lambda rc: (rc[1], rc[0]))
        fe.click((cells[0][0] + cells[0][2]) // 2, (cells[0][1] + cells[0][3]) // 2)
        fe.wait(lambda: fe.values().get("absSum") != before.get("absSum") and fe.values().get("next") == "3", 10,
                "the picked cell recorded")
        fe.shot("picked")
        # Save As, then Undo, then Open the saved file: the picked face is back.
        picked = dict(fe.values())
        outer = [t for t in fe.find("SysTabControl32") if len(t.get("items", "").split(";")) == 3][0]
        l, t, r, b = [int(v) for v in outer["items"].split(";")[1].split(",")]
        fe.click((l + r) // 2, (t + b) // 2)
        saved = os.path.join(fe.out, "saved.vy")
        fe.button("Save As")
        fe.dialog_answer(winpath(os.path.join(fe.out, "saved")))
        fe.wait(lambda: os.path.exists(saved), 20, "the face file to be saved")
        fe.button("Undo")
        fe.wait(lambda: fe.values().get("next") == "2", 10, "undo before opening")
        fe.button("Open")
        fe.dialog_answer(winpath(saved))
        fe.wait(lambda: fe.near("absSum", float(picked["absSum"]), 0.05) and fe.values().get("next") == "3", 20,
                "the saved face opened and recorded")
        fe.shot("opened")
        fe.button("Quit")
        fe.wait(lambda: fe.proc.poll() is not None, 30, "the window to close")
        print("gui-faceedit-test: 1 passed, 0 failed")
        return 0
    except (Failure, subprocess.CalledProcessError) as exc:
        print("gui-faceedit-test: FAILED: %s" % exc, file=sys.stderr)
        return 1
    finally:
        if fe.proc and fe.proc.poll() is None:
            fe.proc.kill()
            fe.proc.wait()


if __name__ == "__main__":
    sys.exit(main())
