#!/usr/bin/env python3
"""Drives File > Export of the application (Apps/VyTavrin) under Wine, as a person would.

    gui-export-test.py <VeyraneTavrin.exe> <output folder>

Records a Daz Studio content library (a folder of the output folder) under Daz Studio's
registry key, starts the program on the tree's data/ with fresh settings (but for an
export group saved in a legacy code page, which must give the default group), opens File >
Export > Genesis 8.1 > Female, presses Export without a name (the "Not Yet!" message),
types a name, exports with the default colour maps behind the progress dialog and expects
the instructions page naming the written morph, the morph file and the colour maps in the
library, and an instructions text drawn in the window. "Start Over" returns to the form.
Closes with Alt+F4 (exit code 0) and removes the registry key. Screenshots of every step
go to the output folder. Needs DISPLAY (Xvfb), WINEPREFIX, xdotool and import.
"""
import glob
import os
import subprocess
import sys
import time

from vygui import HERE, Failure, TavrinApp, app_check_setup, read_image, run, run_app_check, winpath

DAZ_KEY = "HKCU\\Software\\Daz\\Studio4"
NAME = "GuiFace"


class ExportApp(TavrinApp):
    def main_tabs(self):
        # The Export pane holds a second tab control of six tabs: the main one is the topmost.
        tabs = self.tabs_with(6)
        return min(tabs, key=lambda t: t["rect"][1]) if tabs else None

    def genesis_tabs(self):
        tabs = self.tabs_with(6)
        return max(tabs, key=lambda t: t["rect"][1]) if len(tabs) == 2 else None

    def edits(self):
        return sorted(self.find("Edit"), key=lambda w: w["rect"][1])


def reg(*args):
    return subprocess.run([os.path.join(HERE, "wine-run.sh"), "reg"] + list(args), check=False,
                          capture_output=True, text=True)


def text_pixels(png, rect):
    """The count of dark pixels (text) inside the rectangle of the screenshot."""
    l, t, r, b = rect
    out = run("convert", png, "-crop", "%dx%d+%d+%d" % (r - l, b - t, l, t), "+repage", "-colorspace", "Gray",
              "-threshold", "50%", "-format", "%[fx:w*h*(1-mean)]", "info:").stdout
    return float(out.strip() or 0)


def plant_setting(app, name, content):
    """Writes a settings file of the application before it starts: its path."""
    bases = [b for b in glob.glob(os.path.join(app.users, "*", "AppData", "Local")) if "Public" not in b]
    if not bases:
        raise Failure("no user folder in the prefix for the settings")
    folder = os.path.join(bases[0], "Veyrane", "Tavrin 4")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(content)
    return path



def expect_list_scrollbar(app, png):
    """The scroll bar of the export form's scrolling list is drawn when the page is first
    shown: its up and down arrow buttons (17-pixel squares at the right edge) hold dark
    arrow pixels."""
    lists = [w for w in app.windows()[1] if "GuiSplitScrollWin" in w.get("class", "") and w.get("visible") == "1"]
    if not lists:
        raise Failure("no scrolling list shown on the export page")
    l, t, r, b = max(lists, key=lambda w: (w["rect"][2] - w["rect"][0]) * (w["rect"][3] - w["rect"][1]))["rect"]
    img = read_image(png, png[:-4] + ".ppm")
    for name, (bl, bt, br, bb) in (("up", (r - 17, t, r, t + 17)), ("down", (r - 17, b - 17, r, b))):
        dark = sum(1 for y in range(bt, bb) for x in range(bl, br) if max(img.at(x, y)) < 110)
        if dark < 3:
            raise Failure("the export page's scroll bar: its %s arrow is not drawn at %s" % (name, (bl, bt, br, bb)))

def main():
    args, out = app_check_setup("gui-export-test", __doc__, 2, ("xdotool", "import", "convert", "wineserver"))
    lib = os.path.join(out, "DazLib")
    os.makedirs(lib)
    app = ExportApp(os.path.abspath(args[0]), out)
    app.clear_settings()
    # An export group saved by an editor in a legacy code page (Latin-1 e-acute, not UTF-8)
    # must not stop the start: the group field shows the default.
    plant_setting(app, "ExportGroup.txt", b'"Vey\xe9rane"\n')
    reg("delete", DAZ_KEY, "/f")
    reg("add", DAZ_KEY, "/v", "NumContentDirs", "/t", "REG_DWORD", "/d", "1", "/f")
    reg("add", DAZ_KEY, "/v", "ContentDir0", "/t", "REG_SZ", "/d", winpath(lib), "/f")
    subprocess.run(["wineserver", "-w"], check=False, timeout=120)

    def steps():
        app.main_tab(4)
        file_tabs = app.wait(lambda: app.tabs_with(2), 20, "the File tabs")[0]
        app.tab(file_tabs, 1)
        genesis = app.wait(app.genesis_tabs, 30, "the Genesis tabs of the Export pane")
        app.shot("export-pane")
        app.tab(genesis, 4)
        app.wait(lambda: app.genesis_tabs().get("cursel") == "4", 10, "the Genesis 8.1 tab")
        # The group field shows the default group, the name field is empty.
        edits = app.wait(lambda: app.edits() if len(app.edits()) == 2 else None, 20, "the group and name fields")
        if edits[0].get("text") != "Veyrane" or edits[1].get("text") != "":
            raise Failure("group and name fields show %r and %r" % (edits[0].get("text"), edits[1].get("text")))
        default = app.wait(lambda: app.find("Button", "Default (G8.1F Base)"), 20, "the colour-map choice")[0]
        if default.get("check") != "1":
            raise Failure("the default colour maps are not chosen at the start")
        png = app.shot("genesis81-female")
        expect_list_scrollbar(app, png)
        # Export without a name: the message, nothing written.
        app.button("Export")
        app.message("Not Yet!")
        app.shot("not-yet")
        app.click_window(app.wait(lambda: app.find("Button", "OK"), 10, "OK")[0])
        app.wait(lambda: not app.find("#32770", "Not Yet!"), 10, "the message to close")
        app.click_window(app.edits()[1])
        app.type(NAME)
        app.wait(lambda: app.edits()[1].get("text") == NAME, 10, "the typed name")
        app.button("Export")
        start_over = app.wait(lambda: app.find("Button", "Start Over"), 120, "the instructions page")
        time.sleep(1.0)
        shot = app.shot("instructions")
        morph = os.path.join(lib, "data", "DAZ 3D", "Genesis 8", "Female 8_1", "Morphs", "Veyrane", NAME + ".dsf")
        if not os.path.isfile(morph):
            raise Failure("no morph file " + morph)
        tex = os.path.join(lib, "Runtime", "Textures", "Veyrane", "Genesis81F", NAME)
        maps = sorted(os.listdir(tex)) if os.path.isdir(tex) else []
        want = sorted(NAME + "_" + p + ".jpg" for p in ("face", "eyes", "arms", "body", "head", "legs"))
        if maps != want:
            raise Failure("colour maps %s, expected %s" % (maps, want))
        texts = [w for w in app.find("RICHEDIT50W") + app.find("RichEdit20W")
                 if "Your new morph has been saved here" in w.get("text", "")]
        if not texts:
            raise Failure("no instructions text on the page")
        if (winpath(lib) + "\\data\\DAZ 3D\\Genesis 8\\Female 8_1\\Morphs\\Veyrane\\" + NAME + ".dsf") \
                not in texts[0]["text"].replace("\\\\", "\\"):
            raise Failure("the instructions do not name the written morph: " + texts[0]["text"][:300])
        dark = text_pixels(shot, texts[0]["rect"])
        if dark < 200:
            raise Failure("the instructions text is not drawn (%d dark pixels)" % dark)
        print("gui-export-test: instructions drawn with %d dark pixels" % dark)
        app.click_window(start_over[0])
        app.wait(lambda: app.find("Button", "Export"), 20, "the form after Start Over")
        app.shot("start-over")
        # Genesis 9 > Shape writes the head and mouth morphs at once; Color, without Daz
        # Studio's base materials in the library, is the notice.
        app.tab(app.genesis_tabs(), 5)
        app.wait(lambda: app.genesis_tabs().get("cursel") == "5", 10, "the Genesis 9 tab")
        app.shot("genesis9")
        app.button("Export face shape to Daz Studio")
        app.wait(lambda: app.find("Button", "Start over"), 60, "the Genesis 9 shape instructions")
        g9 = os.path.join(lib, "data", "DAZ 3D", "Genesis 9")
        for folder in ("base", "Genesis 9 Mouth"):
            if not os.path.isfile(os.path.join(g9, folder, "Morphs", "Veyrane", NAME + ".dsf")):
                raise Failure("no Genesis 9 morph in " + folder)
        if not [w for w in app.find("RichEdit20W") if "Select Shaping -> Editor -> Genesis 9/Head/Veyrane" in
                w.get("text", "")]:
            raise Failure("no Genesis 9 shape instructions")
        app.shot("genesis9-shape")
        sub = max(app.tabs_with(2), key=lambda t: t["rect"][1])
        app.tab(sub, 1)
        app.wait(lambda: [w for w in app.find("RichEdit20W") if w.get("text", "").startswith("G9 Materals not found")],
                 20, "the Genesis 9 colour notice")
        app.shot("genesis9-color")

    def cleanup():
        reg("delete", DAZ_KEY, "/f")
        subprocess.run(["wineserver", "-w"], check=False, timeout=120)

    return run_app_check("gui-export-test", app, steps, cleanup)


if __name__ == "__main__":
    sys.exit(main())
