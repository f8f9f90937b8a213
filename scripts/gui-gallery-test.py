#!/usr/bin/env python3
"""Drives the GUI gallery (Apps/VyGallery) under Wine on the current X display.

    gui-gallery-test.py <VyGallery.exe> <output folder>

Clicks buttons, check boxes and radio buttons, switches tabs, drags and keys the
slider, types into edit boxes, runs the modal dialogs (message box, file dialogs,
progress with and without Cancel, a failing job) and a pane that fails while painting;
after each action it checks the gallery's bound inputs (values.txt) and its windows
(windows.txt). It takes screenshots with ImageMagick's import and examines each: every control
of a tab drawn inside its rectangle and nothing outside the program's windows, the
sliders' knobs at their positions, each dialog and error box drawn where the X server
shows it, the failing pane's fill, the image view's crosshairs at their points, the
divider at its dragged place. Needs DISPLAY (Xvfb),
xdotool, import and convert; fails loudly without them.
"""
import os
import shutil
import sys
import time

from vygui import (BALLOON_NOTE, Failure, Program, expect, expect_balloon, expect_knob, expect_region, move_pointer,
                   need, report_failure, run, winpath)

ERROR_TITLE = "ERROR in Veyrane Tavrin Gallery 64bit"
# Seconds a person's click holds the button down (xdotool's own click holds it for none).
USER_PRESS = 0.3


class Gallery(Program):
    def start(self):
        self.launch([winpath(self.out)], "gallery.log")
        self.wait(lambda: self.main_window() is not None and "clicks" in self.values(), 40, "the gallery to start")
        self.check_main_on_screen()

    def select_tab(self, label):
        tabs = self.one("SysTabControl32")
        names = ["Controls", "Sliders", "Text", "Layout", "Image"]
        items = [tuple(int(v) for v in r.split(",")) for r in tabs["items"].split(";")]
        idx = names.index(label)
        l, t, r, b = items[idx]
        self.click((l + r) // 2, (t + b) // 2)
        self.wait(lambda: self.find("SysTabControl32") and self.find("SysTabControl32")[0]["cursel"] == str(idx), 10,
                  "tab " + label)
        time.sleep(0.5)


def check_tab_shot(g, img, name, controls):
    """Structural checks of one tab's screenshot."""
    main = g.check_main_on_screen()
    head, wins = g.windows()
    ml, mt, mr, mb = main["rect"]
    sw, sh = (int(v) for v in head["screen"].split(","))
    if (img.width, img.height) != (sw, sh):
        raise Failure("%s: screenshot %dx%d, screen %dx%d" % (name, img.width, img.height, sw, sh))
    # Nothing drawn outside the program's windows: the root stays its one colour.
    tops = [w["rect"] for w in wins if w.get("visible") == "1" and w.get("class") in ("GuiWinMain", "#32770")]
    root = img.at(sw - 1, sh - 1)
    for y in range(0, sh, 7):
        for x in range(0, sw, 7):
            if any(l <= x < r and t <= y < b for (l, t, r, b) in tops):
                continue
            if img.at(x, y) != root:
                raise Failure("%s: pixel drawn outside the windows at (%d, %d)" % (name, x, y))
    # Every visible control of the tab is drawn: more than one colour inside it, and it
    # lies inside the main window.
    for cls, text in controls:
        found = g.find(cls, text, prefix=True)
        if len(found) != 1:
            raise Failure("%s: control %s %r not shown once (%d)" % (name, cls, text, len(found)))
        l, t, r, b = found[0]["rect"]
        if not (ml <= l < r <= mr and mt <= t < b <= mb):
            raise Failure("%s: control %s %r at %s outside the main window %s" % (name, cls, text, found[0]["rect"], main["rect"]))
        if len(img.colours((l, t, r, b))) < 2:
            raise Failure("%s: control %s %r at %s is not drawn" % (name, cls, text, found[0]["rect"]))


def size_of(win):
    l, t, r, b = win["rect"]
    return r - l, b - t


def check_dialog_shot(g, img, title, what):
    """A dialog in the screenshot: where the X server shows it, with a title bar of one
    colour that is not the (then inactive) main window's, and a drawn face."""
    box = g.top(title)
    l, t, r, b = box["rect"]
    ml, mt, mr, _ = g.main_window()["rect"]
    caption = img.most_common((l + 30, t + 4, r - 60, t + 14))
    expect_region(img, (l + 30, t + 4, r - 60, t + 14), caption, 0.5, what + ": the dialog's title bar")
    # A point of the main window's title bar that the dialog does not cover.
    free = [x for x in range(ml + 5, mr - 80, 10) if not l <= x < r or mt + 8 < t]
    expect(free, "%s: the dialog %s covers the main window's title bar" % (what, box["rect"]))
    expect(img.at(free[-1], mt + 8) != caption, "%s: the main window's title bar is drawn like the active dialog's %s"
           % (what, caption))
    face = img.most_common((l + 4, t + 30, r - 4, b - 4), 2)
    expect(face != caption and len(img.colours((l, t + 24, r, b), 2)) >= 4,
           "%s: the dialog %r at %s is not drawn" % (what, title, box["rect"]))
    return box


# ---- The image view ----

CROSS_CENTRE = (0, 150, 200)
CROSS_BORDER = (0, 255, 0)


def points_of(g):
    text = g.values().get("points", "")
    return [tuple(float(v) for v in p.split(",")) for p in text.split(";") if p]


def axis_offset(level, client, pan=0):
    """The paint step's offset on one axis: centred when the level fits, else -half + pan."""
    excess = level - client
    half = int(excess / 2)
    if excess <= 0:
        return -half
    return -half + max(-half, min(excess - half, pan))


def expect_crosshair(g, img, pane, level, point, pan=(0, 0), what=""):
    """The point's crosshair is drawn where the point list says, on the shown level."""
    l, t, r, b = pane["rect"]
    ox = axis_offset(level[0], r - l, pan[0])
    oy = axis_offset(level[1], b - t, pan[1])
    x = l + ox + int(level[0] * point[0])
    y = t + oy + int(level[1] * point[1])
    got = [img.at(x, y), img.at(x + 1, y + 1), img.at(x + 4, y), img.at(x, y - 4)]
    expect(got == [CROSS_CENTRE, CROSS_BORDER, CROSS_CENTRE, CROSS_CENTRE],
           "%s: crosshair of %s at (%d, %d) on the %dx%d level: %s" % (what, point, x, y, level[0], level[1], got))
    return x, y


def close_points(got, want, tol=1e-6):
    return len(got) == len(want) and all(abs(a - b) <= tol for p, q in zip(got, want) for a, b in zip(p, q))


def press_button(g, text, nth=0):
    """Clicks a button at a point other than the last click's: xdotool's synchronous move
    to where the pointer already is waits for a movement that never comes."""
    g.click_window(g.one("Button", text), dx=10 + 4 * (nth % 2))


def test_image_view(g):
    g.select_tab("Image")
    time.sleep(0.5)
    panes = [w for w in g.find(None, None) if "GuiImageWin" in w.get("class", "")]
    expect(len(panes) == 1, "one image pane shown: %d" % len(panes))
    pane = panes[0]
    l, t, r, b = pane["rect"]
    expect(r - l < 1280 and b - t < 960, "the pane is smaller than twice the picture: %s" % (pane["rect"],))
    pts = points_of(g)
    expect(close_points(pts, [(0.5, 0.5), (0.25, 0.75)]), "the points start where the gallery put them: %s" % pts)
    img = g.screenshot("image-level-full")
    check_tab_shot(g, img, "Image", [("Button", "Zoom in"), ("Button", "Zoom out")])
    x, y = expect_crosshair(g, img, pane, (640, 480), pts[0], what="full size")
    expect_crosshair(g, img, pane, (640, 480), pts[1], what="full size")

    # Hover over point 0, then drag it by (+20, +10) pixels of the shown level.
    g.move(x - 2, y)
    g.drag(x, y, x + 20, y + 10)
    want0 = (0.5 + 20 / 640, 0.5 + 10 / 480)
    g.wait(lambda: close_points(points_of(g), [want0, (0.25, 0.75)], 1e-5), 10,
           "point 0 to follow the drag (now %s)" % points_of(g))

    # Zoom in: the magnified level 1280 x 960, centred by the paint step's offset.
    press_button(g, "Zoom in")
    time.sleep(1)
    pts = points_of(g)
    img = g.screenshot("image-level-2x")
    x, y = expect_crosshair(g, img, pane, (1280, 960), pts[0], what="2x")
    # Drag the point by (+10, -6) at 2x: a half pixel of the picture per screen pixel.
    g.move(x - 2, y)
    g.drag(x, y, x + 10, y - 6)
    want0 = (pts[0][0] + 10 / 1280, pts[0][1] - 6 / 960)
    g.wait(lambda: close_points(points_of(g)[:1], [want0], 1e-5), 10,
           "point 0 to follow the drag at 2x (now %s)" % points_of(g))
    # Pan with a left drag away from the points: the picture follows by (-40, -30).
    g.move(l + 12, t + 12)
    g.drag(l + 10, t + 10, l + 50, t + 40)
    time.sleep(1)
    pts = points_of(g)
    img = g.screenshot("image-level-2x-panned")
    expect_crosshair(g, img, pane, (1280, 960), pts[0], pan=(40, 30), what="2x panned")

    # Zoom out twice: the half-size level 320 x 240, centred again.
    press_button(g, "Zoom out", 0)
    press_button(g, "Zoom out", 1)
    time.sleep(1)
    img = g.screenshot("image-level-half")
    x, y = expect_crosshair(g, img, pane, (320, 240), pts[0], what="half size")
    # Ctrl + left click on the point's pixel reports its unit position on that level.
    move_pointer(x, y)
    run("xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl")
    ux, uy = (int(320 * pts[0][0]) + 0.5) / 320, (int(240 * pts[0][1]) + 0.5) / 240
    g.wait(lambda: g.values().get("ctrlClicked", "").endswith(" of 320x240"), 10, "the ctrl-click report")
    got = g.values()["ctrlClicked"].split(" ")[0].split(",")
    expect(abs(float(got[0]) - ux) < 1e-6 and abs(float(got[1]) - uy) < 1e-6,
           "ctrl-click at %s, expected %s" % (got, (ux, uy)))
    # Further zooming out is undone by the paint step (the window is never left more than
    # twice as large as the level): the view stays at 320 x 240, and one zoom in returns
    # to full size, as nothing accumulated past the levels.
    for nth in range(10):
        press_button(g, "Zoom out", nth)
    time.sleep(1)
    img = g.screenshot("image-level-zoomed-out")
    expect_crosshair(g, img, pane, (320, 240), pts[0], what="after zooming out ten times")
    press_button(g, "Zoom in", 1)
    time.sleep(1)
    img = g.screenshot("image-level-back")
    expect_crosshair(g, img, pane, (640, 480), pts[0], pan=(40, 30), what="zoomed in again")


def test(g):
    if not os.environ.get("DISPLAY"):
        raise Failure("no DISPLAY (start Xvfb first)")
    need("xdotool")
    need("import")
    need("convert")
    # Every run starts from the defaults: settings of an earlier run would move the divider.
    shutil.rmtree(os.path.join(g.out, "settings"), ignore_errors=True)
    g.start()
    main = g.main_window()
    print("main window", main["rect"], "text", main.get("text"))

    # ---- Controls tab ----
    g.select_tab("Controls")
    img = g.screenshot("tab-controls")
    check_tab_shot(g, img, "Controls", [("Button", "Count"), ("Button", "Wide button"), ("Button", "First option"),
                                        ("Button", "Second option"), ("Button", "Red"), ("Button", "Green"),
                                        ("Button", "Blue"), ("Button", "Open..."), ("Button", "Save..."),
                                        ("Button", "Message"), ("Button", "Run job"), ("Button", "Fail painting")])
    count = g.one("Button", "Count")
    expect(size_of(count)[1] == 24, "a button is 24 pixels high: %s" % (count["rect"],))
    expect(size_of(g.one("Button", "First option"))[1] == 24, "a check box is 24 pixels high")
    # Buttons.
    g.click_window(count)
    g.expect_value("clicks", "1")
    g.click_window(count)
    g.expect_value("clicks", "2")
    g.wait(lambda: g.main_window()["text"] == "Veyrane Tavrin Gallery (2 clicks)", 10, "the title to follow")
    g.click_window(g.one("Button", "Wide button"))
    g.expect_value("wideClicks", "1")
    # Check boxes: the mark follows the input.
    first = g.one("Button", "First option")
    g.click_window(first, dx=8)
    g.expect_value("check1", "true")
    g.wait(lambda: g.one("Button", "First option")["check"] == "1", 10, "the first box to be ticked")
    g.click_window(g.one("Button", "Second option"), dx=8)
    g.expect_value("check2", "false")
    g.wait(lambda: g.one("Button", "Second option")["check"] == "0", 10, "the second box to be clear")
    # Radio buttons.
    expect(g.one("Button", "Green")["check"] == "1", "the radio starts on Green")
    g.click_window(g.one("Button", "Blue"), dx=8)
    g.expect_value("colour", "2")
    g.wait(lambda: g.one("Button", "Blue")["check"] == "1" and g.one("Button", "Green")["check"] == "0", 10,
           "the check to move to Blue")

    # Message box: modal, owned by the main window; OK closes it.
    g.click_window(g.one("Button", "Message"))
    g.one("#32770", "Gallery message")
    check_dialog_shot(g, g.screenshot("message-box"), "Gallery message", "message box")
    g.click_window(g.one("Button", "OK"))
    g.expect_value("messages", "1")
    # The values follow the update pass, the window report its own timer: wait for both.
    g.wait(lambda: not g.find("#32770", "Gallery message"), 10, "the message box to close")

    # Progress: 70000 steps (above the 16-bit range of old progress bars).
    g.click_window(g.one("Button", "Run job"))
    g.one(None, "Gallery job")
    bar = g.one("msctls_progress32")
    expect(bar["max"] == "70000", "the bar's range is 70000: %s" % bar["max"])
    expect(g.main_window()["enabled"] == "0", "the main window is disabled while the job runs")
    g.expect_value("job", "finished", 30)
    g.expect_value("jobTicks", "70000")
    g.wait(lambda: g.main_window()["enabled"] == "1", 10, "the main window to be enabled again")
    # Cancel: the dialog stays until the job ends, then the result is false.
    g.click_window(g.one("Button", "Run long job"))
    g.one(None, "Gallery job")
    g.wait(lambda: g.find("msctls_progress32") and int(g.find("msctls_progress32")[0]["pos"]) > 0, 30, "progress")
    img = g.screenshot("progress")
    check_dialog_shot(g, img, "Gallery job", "progress")
    bar = g.one("msctls_progress32")
    expect(len(img.colours(bar["rect"])) >= 2, "the progress bar is not drawn at %s" % (bar["rect"],))
    g.click_window(g.one("Button", "Cancel"))
    g.expect_value("job", "cancelled", 30)
    ticks = float(g.values()["jobTicks"])
    expect(0 < ticks < 1000000, "the long job stopped early: %s" % ticks)
    g.wait(lambda: g.main_window()["enabled"] == "1", 10, "the main window after a cancel")
    expect(not g.find(None, "Gallery job"), "the progress dialog is gone")
    # A failing job: its failure comes back on the GUI thread as one error box.
    g.click_window(g.one("Button", "Failing job"))
    g.one("#32770", ERROR_TITLE)
    text = " ".join(w.get("text", "") for w in g.find("Static"))
    expect("Gallery job failure" in text, "the error box names the job's failure: %r" % text)
    check_dialog_shot(g, g.screenshot("job-failure"), ERROR_TITLE, "job failure")
    g.click_window(g.one("Button", "OK"))
    g.wait(lambda: not g.find("#32770", ERROR_TITLE), 10, "the error box to close")
    expect(g.main_window()["enabled"] == "1", "the main window is enabled after a failed job")

    # A pane that fails while painting, on every update pass: one box, not a stack.
    # (The box may come before the update pass that writes the values: it is modal.)
    g.click_window(g.one("Button", "Fail painting"), dx=8)
    g.one("#32770", ERROR_TITLE)
    time.sleep(2)
    expect(len(g.find("#32770", ERROR_TITLE)) == 1, "exactly one error box while painting fails")
    img = g.screenshot("paint-failure")
    check_dialog_shot(g, img, ERROR_TITLE, "paint failure")
    text = " ".join(w.get("text", "") for w in g.find("Static"))
    expect("Gallery paint failure" in text, "the error box names the paint failure: %r" % text)
    # From here the pane fails its paint on every update pass, several times a second:
    # the clicks are held as long as a person holds one, so a paint failure lands between
    # each press and its release and must not take the press away from the control.
    g.click_window(g.one("Button", "OK"), hold=USER_PRESS)
    g.expect_value("failPaint", "true")
    time.sleep(2)
    expect(not g.find("#32770", ERROR_TITLE),
           "the repeating paint failure is not shown again")
    # A press that fails after confining the mouse: the mouse is free afterwards.
    panes = [w for w in g.find(None, None) if "GalleryFailWin" in w.get("class", "")]
    expect(len(panes) == 1, "the failing pane is shown")
    # The failing pane is filled red (its paint fails after filling).
    expect_region(g.screenshot("failing-pane"), panes[0]["rect"], (200, 60, 60), 0.9, "the failing pane")
    g.click_window(panes[0])
    # The press fails: one error box names it; OK closes it.
    g.one("#32770", ERROR_TITLE)
    text = " ".join(w.get("text", "") for w in g.find("Static"))
    expect("Gallery press failure" in text, "the error box names the press failure: %r" % text)
    g.click_window(g.one("Button", "OK"), hold=USER_PRESS)
    g.wait(lambda: not g.find("#32770", ERROR_TITLE), 10, "the press failure's box to close")
    head, _ = g.windows()
    expect(head["capture"] == "0", "no window keeps the mouse captured: %s" % head["capture"])
    sw, sh = head["screen"].split(",")
    expect(head["clip"] == "0,0,%s,%s" % (sw, sh), "the cursor is not clipped: %s" % head["clip"])
    g.click_window(g.one("Button", "Fail painting"), dx=8, hold=USER_PRESS)
    g.expect_value("failPaint", "false")
    time.sleep(1)
    expect(not g.find("#32770", ERROR_TITLE), "an error box after painting was mended")
    expect_region(g.screenshot("mended-pane"), panes[0]["rect"], (60, 140, 200), 0.9, "the mended pane")

    # File dialogs, driven through the system dialog: type a path, press Return.
    target = os.path.join(g.out, "picked.txt")
    with open(target, "w") as f:
        f.write("picked\n")
    g.click_window(g.one("Button", "Open..."))
    dlg = g.wait(lambda: [w for w in g.find("#32770") if w.get("text") not in ("", None)], 20, "the open dialog")
    time.sleep(1)
    check_dialog_shot(g, g.screenshot("open-dialog"), dlg[0]["text"], "open dialog")
    g.type(winpath(target))
    g.key("Return")
    g.expect_value("loaded", winpath(target), 20)
    g.click_window(g.one("Button", "Save..."))
    g.wait(lambda: [w for w in g.find("#32770") if w.get("text") not in ("", None)], 20, "the save dialog")
    time.sleep(1)
    g.type(winpath(os.path.join(g.out, "saved-mesh")))
    g.key("Return")
    g.expect_value("saved", winpath(os.path.join(g.out, "saved-mesh.obj")), 20)

    # ---- Sliders tab ----
    g.select_tab("Sliders")
    img = g.screenshot("tab-sliders")
    bars = sorted(g.find("msctls_trackbar32"), key=lambda w: w["rect"][1])
    expect(len(bars) == 2, "two sliders shown")
    check_tab_shot(g, img, "Sliders", [])
    for bar in bars:
        expect(size_of(bar)[1] == 30, "a trackbar is 30 pixels high: %s" % (bar["rect"],))
        expect(bar["max"] == "1000", "positions 0 to 1000")
    level, balance = bars
    expect_knob(img, level, 0.4, "the level slider")
    expect_knob(img, balance, 0.5, "the balance slider")
    expect(level["pos"] == "400", "level 4 of 0..10 shows at 400: %s" % level["pos"])
    expect(balance["pos"] == "500", "balance 0 of -1..1 shows at 500")
    # Drag the thumb of the balance slider to the right end.
    l, t, r, b = balance["rect"]
    cx = l + 11 + (r - l - 22) // 2
    g.drag(cx, (t + b) // 2, r + 40, (t + b) // 2)
    g.expect_value("balance", "1")
    # Keys: Home, then Right moves by the line size (10 positions).
    g.key("Home")
    g.expect_value("balance", "-1")
    g.key("Right")
    g.expect_value("balance", "-0.98")
    g.key("End")
    g.expect_value("balance", "1")
    # The edit box beside the level slider: a number typed and entered moves the slider.
    edits = g.find("Edit")
    edits.sort(key=lambda w: (w["rect"][1], w["rect"][0]))
    level_edit = [e for e in edits if e.get("text") == "4.00"]
    expect(len(level_edit) == 1, "the level box shows 4.00: %r" % [e.get("text") for e in edits])
    g.click_window(level_edit[0])
    g.key("Home", "shift+End")
    g.type("7.5")
    g.key("Return")
    g.expect_value("level", "7.5")
    g.wait(lambda: sorted(g.find("msctls_trackbar32"), key=lambda w: w["rect"][1])[0]["pos"] == "750", 10,
           "the level slider to follow its box")
    g.screenshot("level-7.5")
    before = g.shots[-1]
    g.key("Home", "shift+End")
    g.type("12")
    g.key("Return")
    # Outside the box's range (0 to 10): set to 10, the slider at its end, and a balloon
    # under the box says so.
    g.expect_value("level", "10")
    g.wait(lambda: sorted(g.find("msctls_trackbar32"), key=lambda w: w["rect"][1])[0]["pos"] == "1000", 10,
           "the level slider to show its end")
    g.wait(lambda: g.find("Edit", "10.00"), 10, "the level box to show 10.00")
    tip = g.wait(g.balloon, 10, "a balloon saying 12 was set to 10")
    said = tip.get("text", "").replace("\\n", "\n")
    expect(said == '"12" is outside the range: set to 10.00.\nType a number from 0.00 to 10.00.',
           "the balloon says %r" % said)
    g.screenshot("level-set-to-end")
    expect_balloon(tip, BALLOON_NOTE, before, g.shots[-1], "the balloon for 12")
    scale = [e for e in g.find("Edit") if e.get("text") == "1.5"]
    expect(len(scale) == 1, "the scale box shows 1.5")
    g.click_window(scale[0])
    g.key("Home", "shift+End")
    g.type("2500")
    g.key("Return")
    g.expect_value("scale", "2500")

    # ---- Text tab ----
    g.select_tab("Text")
    img = g.screenshot("tab-text")
    check_tab_shot(g, img, "Text", [("RichEdit20W", "Rich text with a link"), ("Edit", "Plain text"),
                                    ("Edit", "edit me"), ("Edit", "0.25")])
    free = g.one("Edit", "edit me")
    ew, eh = size_of(free)
    expect(16 <= eh <= 30, "an edit box is one line plus 6 high: %d" % eh)
    g.click_window(free)
    g.key("End")
    g.type(" now")
    g.expect_value("freeText", "edit me now")
    frac = g.one("Edit", "0.25")
    g.click_window(frac)
    g.key("Home", "shift+End")
    g.type("abc")
    time.sleep(0.3)
    g.click_window(g.one("Edit", "edit me now"))  # the focus leaves the box
    time.sleep(0.5)
    g.expect_value("fraction", "0.25")
    g.wait(lambda: g.find("Edit", "0.25"), 10, "the box to show the held value again after focus leaves")

    # ---- Layout tab ----
    g.select_tab("Layout")
    img = g.screenshot("tab-layout")
    check_tab_shot(g, img, "Layout", [("Button", "Group"), ("Button", "Choice A"), ("Button", "Choice B")])
    expect(not g.find("Button", "Pane B button"), "the select shows pane A first")
    g.click_window(g.one("Button", "Choice B"), dx=8)
    g.expect_value("choice", "1")
    g.one("Button", "Pane B button")
    dyn = [w for w in g.find("Button") if w.get("text", "").startswith("Dynamic ")]
    expect(len(dyn) == 2, "two dynamic buttons: %d" % len(dyn))
    img = g.screenshot("tab-layout-b")
    pane_b = g.one("Button", "Pane B button")
    expect(len(img.colours(pane_b["rect"])) >= 4, "the Pane B button is not drawn at %s" % (pane_b["rect"],))

    test_image_view(g)

    # Drag the divider between the tabs and the values 80 pixels to the right.
    g.select_tab("Text")
    divider = [w for w in g.find(None, None) if "GuiSplitWinDivider" in w.get("class", "")]
    divider.sort(key=lambda w: w["rect"][3] - w["rect"][1], reverse=True)
    l, t, r, b = divider[0]["rect"]
    before = g.screenshot("divider-before")
    expect(r - l == 3, "the divider is 3 pixels wide: %s" % (divider[0]["rect"],))
    g.drag(l + 1, (t + b) // 2, l + 81, (t + b) // 2)
    g.wait(lambda: [w for w in g.find(None, None) if w.get("hwnd") == divider[0]["hwnd"]
                            and w["rect"][0] == l + 80], 10, "the divider to follow the drag")
    main_rect = g.main_window()["rect"]
    img = g.screenshot("divider-dragged")
    # The divider's pixels moved with it: its strip is drawn at the new place as it was at
    # the old one, and the old place now shows something else.
    strip = lambda im, x: [im.at(x + dx, y) for dx in range(3) for y in range(t + 20, b - 20, 5)]
    expect(strip(img, l + 80) == strip(before, l), "the divider is not drawn at its new place %d" % (l + 80))
    expect(strip(img, l) != strip(before, l), "the divider is still drawn at its old place %d" % l)

    # Close through the program: the state is saved and restored at the next start.
    g.click_window(g.one("Button", "Quit"))
    g.wait_exit(30, "the gallery to exit")
    expect(g.proc.returncode == 0, "the gallery exited with %s" % g.proc.returncode)
    for name in ("GalleryWinmain-dims.txt", "GalleryWinmain-maximized.txt", "GalleryWin_s_0currPane.txt",
                 "GalleryWin_ssplit.txt"):
        expect(os.path.exists(os.path.join(g.out, "settings", name)), name + " was saved")
    g.start()
    tabs = g.one("SysTabControl32")
    expect(tabs["cursel"] == "2", "the Text tab is selected again: %s" % tabs["cursel"])
    expect(g.main_window()["rect"] == main_rect, "the window is where it was: %s" % (g.main_window()["rect"],))
    again = [w for w in g.find(None, None) if "GuiSplitWinDivider" in w.get("class", "")]
    expect(any(w["rect"][0] == l + 80 for w in again), "the divider is where it was dragged")
    g.click_window(g.one("Button", "Quit"))
    g.wait_exit(30, "the gallery to exit")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    g = Gallery(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    try:
        test(g)
    except Failure as exc:
        report_failure("gui-gallery-test", exc, g)
        try:
            g.screenshot("failure")
        except Exception:
            pass
        g.stop()
        return 1
    finally:
        g.stop()
        if g.log:
            g.log.close()
    print("gui-gallery-test: passed; screenshots:", " ".join(os.path.basename(s) for s in g.shots))
    return 0


if __name__ == "__main__":
    sys.exit(main())
