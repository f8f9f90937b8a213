#!/usr/bin/env python3
"""Drives the face-editing check window (Apps/VyFaceEdit) under Wine on the current X display.

    gui-faceedit-test.py <VyFaceEdit.exe> <output folder>

Moves the age slider, presses Undo and Redo, runs Generate on the Genetic page and picks
a cell, saves the face with Save As and opens it again through the file dialogs, and checks the face's values (values.txt: age, gender, coefficient sums, the
undo counters) after each step. Takes a screenshot after each step into the output
folder and examines it: the age slider's knob where the age puts it, the nine Genetic
cells filled with the swatches of different faces (the centre one the current face, the
clicked one the face recorded), the face file page's buttons; the main window and the
file dialogs where the X server shows them. Needs DISPLAY (Xvfb), xdotool, import and
convert; fails loudly without them.
"""
import os
import shutil
import subprocess
import sys
import time

from vygui import Failure, Program, expect, expect_knob, expect_region, need, report_failure, run, winpath


class FaceEdit(Program):
    def start(self):
        shutil.rmtree(self.out, ignore_errors=True)
        self.launch([winpath(self.out)], "faceedit.log")
        self.wait(lambda: self.values().get("next") == "1" and self.find("msctls_trackbar32"), 40,
                  "the window to start")
        self.check_main_on_screen()

    def button(self, text):
        found = self.wait(lambda: self.find("Button", text), 10, "button " + text)
        self.click_window(found[0])

    def dialog_answer(self, path):
        """Types a path into the file dialog that opens and presses Return."""
        title = self.wait(lambda: [w["text"] for w in self.find("#32770") if w.get("text")], 20, "the file dialog")[0]
        self.top(title)
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "30", path)
        run("xdotool", "key", "Return")
        self.wait(lambda: not [w for w in self.find("#32770") if w.get("text")], 20, "the file dialog to close")

    def shot(self, name):
        self.check_main_on_screen()
        return self.screenshot("%02d-%s" % (len(self.shots) + 1, name))

    def near(self, key, want, tol):
        return abs(float(self.values().get(key, "nan")) - want) <= tol


def swatch_red(shape0):
    """The red channel of the check window's swatch of a face: 128 + 40 x its first shape
    coefficient, clamped and truncated to a byte."""
    return int(min(255.0, max(0.0, 128.0 + 40.0 * shape0)))


def age_bar(fe):
    bars = fe.find("msctls_trackbar32")
    expect(bars, "no age slider shown")
    return sorted(bars, key=lambda w: (w["rect"][1], w["rect"][0]))[0]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    fe = FaceEdit(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    try:
        if not os.environ.get("DISPLAY"):
            raise Failure("no DISPLAY (start Xvfb first)")
        for tool in ("xdotool", "import", "convert"):
            need(tool)
        fe.start()
        start_age = float(fe.values()["age"])
        img = fe.shot("start")
        # The age slider's knob is drawn where its position puts it.
        bar = age_bar(fe)
        start_knob = expect_knob(img, bar, int(bar["pos"]) / float(bar["max"]), "start")
        # The age slider: click its thumb and key it to the right end (65).
        fe.click(int(start_knob), (bar["rect"][1] + bar["rect"][3]) // 2)
        run("xdotool", "key", "End")
        fe.wait(lambda: fe.near("age", 65.0, 0.05) and fe.values().get("next") == "2", 10, "age 65 recorded")
        img = fe.shot("age65")
        end_knob = expect_knob(img, age_bar(fe), 1.0, "age 65")
        expect(end_knob > start_knob + 20, "the knob moved right: %.1f -> %.1f" % (start_knob, end_knob))
        fe.button("Undo")
        fe.wait(lambda: fe.near("age", start_age, 0.05) and fe.values().get("next") == "1", 10, "undo")
        expect(fe.values().get("validEub") == "2", "undo left validEub %r" % fe.values().get("validEub"))
        img = fe.shot("undo")
        undo_knob = expect_knob(img, age_bar(fe), int(bar["pos"]) / float(bar["max"]), "undo")
        expect(abs(undo_knob - start_knob) <= 1, "undo put the knob at %.1f, it started at %.1f" % (undo_knob, start_knob))
        fe.button("Redo")
        fe.wait(lambda: fe.near("age", 65.0, 0.05) and fe.values().get("next") == "2", 10, "redo")
        img = fe.shot("redo")
        expect_knob(img, age_bar(fe), 1.0, "redo")
        # Genetic page: the inner tab control's seventh tab.
        tabs = [t for t in fe.find("SysTabControl32") if len(t.get("items", "").split(";")) == 7]
        expect(tabs, "no Modify tab control")
        l, t, r, b = [int(v) for v in tabs[0]["items"].split(";")[6].split(",")]
        fe.click((l + r) // 2, (t + b) // 2)
        before = dict(fe.values())
        fe.button("Generate")
        time.sleep(1.0)
        expect({k: fe.values().get(k) for k in ("absSum", "next")} == {k: before.get(k) for k in ("absSum", "next")},
               "Generate changed the face: %r -> %r" % (before, fe.values()))
        img = fe.shot("genetic")
        # The nine cells are the 150 x 150 image panes below the Generate button.
        gen = fe.find("Button", "Generate")[0]
        cells = sorted((w["rect"] for w in fe.find() if "GuiImageWin" in w.get("class", "")
                        and w["rect"][2] - w["rect"][0] == 150 and w["rect"][3] - w["rect"][1] == 150
                        and w["rect"][1] > gen["rect"][3]), key=lambda rc: (rc[1], rc[0]))
        expect(len(cells) == 9, "expected 9 genetic cells, found %d" % len(cells))
        # Each cell is filled with one swatch colour; the faces differ; the centre cell is
        # the current face, whose swatch red follows its first shape coefficient.
        colours = []
        for k, cell in enumerate(cells):
            colour = img.most_common(cell, 3)
            expect_region(img, cell, colour, 0.98, "genetic cell %d" % k)
            colours.append(colour)
        expect(len(set(colours)) >= 5, "the genetic cells show too few different faces: %s" % colours)
        want = swatch_red(float(before["shape0"]))
        expect(abs(colours[4][0] - want) <= 1, "the centre cell's red %d is not the current face's %d" %
               (colours[4][0], want))
        fe.click((cells[0][0] + cells[0][2]) // 2, (cells[0][1] + cells[0][3]) // 2)
        fe.wait(lambda: fe.values().get("absSum") != before.get("absSum") and fe.values().get("next") == "3", 10,
                "the picked cell recorded")
        # The face recorded is the one the clicked cell showed.
        want = swatch_red(float(fe.values()["shape0"]))
        expect(abs(colours[0][0] - want) <= 1, "the picked face's swatch red %d, the clicked cell showed %d" %
               (want, colours[0][0]))
        img = fe.shot("picked")
        # Clicking views a cell's face: the cells stay as they were generated.
        after = [img.most_common(cell, 3) for cell in cells]
        expect(after == colours, "the cells changed when one was clicked: %s -> %s" % (colours, after))
        # Save As, then Undo, then Open the saved file: the picked face is back.
        picked = dict(fe.values())
        outer = [t for t in fe.find("SysTabControl32") if len(t.get("items", "").split(";")) == 3][0]
        l, t, r, b = [int(v) for v in outer["items"].split(";")[1].split(",")]
        fe.click((l + r) // 2, (t + b) // 2)
        saved = os.path.join(fe.out, "saved.vy")
        fe.button("Save As")
        fe.dialog_answer(winpath(os.path.join(fe.out, "saved")))
        fe.wait(lambda: os.path.exists(saved), 10, "the face file to be saved")
        fe.button("Undo")
        fe.wait(lambda: fe.values().get("next") == "2", 10, "undo before opening")
        fe.button("Open")
        fe.dialog_answer(winpath(saved))
        fe.wait(lambda: fe.near("absSum", float(picked["absSum"]), 0.05) and fe.values().get("next") == "3", 20,
                "the saved face opened and recorded")
        img = fe.shot("opened")
        # The face file page is shown: both buttons drawn with their labels.
        for text in ("Open", "Save As"):
            button = fe.one("Button", text)
            expect(len(img.colours(button["rect"])) >= 4, "the %s button is not drawn at %s" % (text, button["rect"]))
        fe.button("Quit")
        expect(fe.wait_exit(30, "the window to close") == 0, "the window ended with %s" % fe.proc.returncode)
        print("gui-faceedit-test: 1 passed, 0 failed")
        return 0
    except (Failure, subprocess.CalledProcessError) as exc:
        report_failure("gui-faceedit-test", exc, fe)
        return 1
    finally:
        fe.stop()


if __name__ == "__main__":
    sys.exit(main())
