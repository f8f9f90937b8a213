#!/usr/bin/env python3
"""Drives the application (Apps/VyTavrin) under Wine as a person meets its windows.

    gui-window-test.py <VeyraneTavrin.exe> <output folder> small|photo

Starts the program on the tree's data/ with fresh settings. The part "small" (run on a
1024 x 700 screen) checks that the first window fits the screen's work area (the X server
shows it there, and a screenshot shows its right and bottom frame and the last main tab),
then a number box beside a slider of Modify > Shape: typed keys apply nothing
until Enter or leaving the box (the saved face stays), text that is not a number
("-8.01.2") is refused and the held value shown again, a complete number moves the
slider's knob (screenshot). The part "photo" checks Create > Photo: a file that is not an
image gives a message naming it (no decoder words, no "While running"), drawn on the
screen; after a photo's point page is left with "Done" the page's scroll bar is drawn
(its arrow buttons match the screenshot before), and after the window is enlarged the
page takes the new size with its scroll bar drawn at the new bottom, and the dark line under
the title bar (the top of the tabs' pane's sunken edge) runs to the window's new right edge.
Screenshots of every step go to the output folder. Needs DISPLAY (Xvfb), xdotool and import.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from vygui import (APP_TITLE as TITLE, App, Failure, app_check_setup, crop_rgb, expect, knob_x,  # noqa: E402
                   read_image, run, run_app_check, winpath, x_windows)

SCROLLBAR = 17  # the system's vertical scroll bar width and arrow button height under Wine


def dark_share(img, rect, level=100):
    l, t, r, b = rect
    total = max(1, (r - l) * (b - t))
    return sum(1 for y in range(t, b) for x in range(l, r) if max(img.at(x, y)) < level) / float(total)


def image_of(app, png):
    return read_image(png, png[:-4] + ".ppm")


# ---- small: the first window on a small screen, the number boxes ----

def check_fits_screen(app):
    head, _ = app.windows()
    sw, sh = (int(v) for v in head["screen"].split(","))
    main = app.check_main_on_screen()
    l, t, r, b = main["rect"]
    print("gui-window-test: screen %d x %d, first window %s (%d x %d)" % (sw, sh, main["rect"], r - l, b - t))
    expect(l >= 0 and t >= 0 and r <= sw and b <= sh,
           "the first window %s runs past the %d x %d screen" % (main["rect"], sw, sh))
    expect(r - l >= 0.9 * sw and b - t >= 0.8 * sh, "the first window %s does not use the screen" % (main["rect"],))
    img = image_of(app, app.shot("first-window"))
    # The frame's right and bottom edges are on the screen: drawn (not the empty root).
    right = img.colours((r - 3, t + 30, r, b - 30), step=7)
    bottom = img.colours((l + 30, b - 3, r - 30, b), step=7)
    expect(len(right) > 1 or (0, 0, 0) not in right, "the window's right edge is not drawn: %s" % right)
    expect(len(bottom) > 1 or (0, 0, 0) not in bottom, "the window's bottom edge is not drawn: %s" % bottom)
    # The last main tab ("Help") is inside the window and its label is drawn.
    tabs = app.main_tab_control()
    hl, ht, hr, hb = [int(v) for v in tabs["items"].split(";")[5].split(",")]
    expect(hr <= r and hb <= b, "the Help tab %s lies outside the window %s" % ((hl, ht, hr, hb), main["rect"]))
    expect(dark_share(img, (hl + 2, ht + 2, hr - 2, hb - 2)) > 0.02, "the Help tab's label is not drawn")


def shape_box(app):
    """The first shape slider of Modify > Shape and the number box beside it."""
    app.main_tab(1)
    inner = [t for t in app.find("SysTabControl32") if t.get("items", "").count(";") == 6]
    expect(inner, "no Modify tabs")
    app.tab(inner[0], 2)
    time.sleep(1.0)

    def pair():
        for slider in sorted(app.find("msctls_trackbar32"), key=lambda w: w["rect"][1]):
            sl, st, sr, sb = slider["rect"]
            boxes = [w for w in app.find("Edit") if w["rect"][0] >= sr - 2 and w["rect"][1] < sb and w["rect"][3] > st]
            if boxes:
                return slider, min(boxes, key=lambda w: w["rect"][0])
        return None
    return app.wait(pair, 20, "a slider with its number box on Modify > Shape")


def box_text(app, box):
    found = [w for w in app.find("Edit") if w["hwnd"] == box["hwnd"]]
    return found[0].get("text") if found else None


def settled_coord(app):
    """The saved face once it has stopped changing (saved within about a second)."""
    last = app.coord()
    while True:
        time.sleep(1.5)
        now = app.coord()
        if now == last:
            return now
        last = now


def type_in_box(app, box, text):
    app.click_window(box)
    app.key("End", "shift+Home")
    # "--": a text that starts with "-" is not an option of xdotool.
    run("xdotool", "type", "--delay", "40", "--", text)
    time.sleep(0.2)


def knob_drawn_at(app, name, rect, placed, what):
    """The knob's column in a screenshot of the trackbar at rect, taken again until
    placed(column) holds. The knob is drawn on the program's next update pass and paint
    after the value is applied, which a heavily loaded machine delays past the face's
    saving; a knob that is never drawn there fails at the wait's end (the caller checks
    the column returned, from the last screenshot, saved as <number>-name.png)."""
    png = app.shot(name)
    column = [knob_x(image_of(app, png), rect)]

    def drawn():
        if placed(column[0]):
            return True
        run("import", "-window", "root", png)
        column[0] = knob_x(image_of(app, png), rect)
        return placed(column[0])
    try:
        app.wait(drawn, 30, what)
    except Failure:
        pass
    return column[0]


def number_box_steps(app):
    slider, box = shape_box(app)
    before = settled_coord(app)
    shown = box_text(app, box)
    print("gui-window-test: the number box shows %r, its slider at %s of %s"
          % (shown, slider.get("pos"), slider.get("max")))
    # Typed keys apply nothing: "-8.01.2" is refused when complete, the value shown again.
    type_in_box(app, box, "-8.01.2")
    time.sleep(2.0)
    expect(app.coord() == before, "typing into the number box changed the face before Enter")
    app.key("Return")
    time.sleep(2.0)
    expect(app.coord() == before, "the text -8.01.2 was applied")
    app.wait(lambda: box_text(app, box) == shown, 10, "the box to show the held value %r again (it shows %r)"
             % (shown, box_text(app, box)))
    before_png = app.shot("number-refused")
    # A complete number applies on Enter: the face changes and the slider's knob moves.
    type_in_box(app, box, "4")
    time.sleep(2.0)
    expect(app.coord() == before, "typing 4 changed the face before Enter")
    app.key("Return")
    app.wait(lambda: app.coord() != before, 10, "the face to change after Enter")
    # The face is saved before the update pass that moves the slider: wait for the slider.
    app.wait(lambda: [w for w in app.find("msctls_trackbar32")
                      if w["hwnd"] == slider["hwnd"] and w.get("pos") != slider.get("pos")], 10,
             "the slider to follow the number (from pos %s)" % slider.get("pos"))
    x0 = knob_x(image_of(app, before_png), slider["rect"])
    x1 = knob_drawn_at(app, "number-applied", slider["rect"], lambda x: x > x0 + 10,
                       "the knob drawn right of x %.0f" % x0)
    print("gui-window-test: Enter applied 4: the knob moved from x %.0f to %.0f, the box shows %r"
          % (x0, x1, box_text(app, box)))
    expect(x1 > x0 + 10, "the slider's knob is not drawn moved right (x %.0f, then %.0f)" % (x0, x1))
    # Leaving the box applies too.
    applied = settled_coord(app)
    type_in_box(app, box, "-3")
    time.sleep(2.0)
    expect(app.coord() == applied, "typing -3 changed the face before leaving the box")
    # Focus to the selected tab (a click on it changes nothing else).
    inner = [t for t in app.find("SysTabControl32") if t.get("items", "").count(";") == 6]
    app.tab(inner[0], 2)
    app.wait(lambda: app.coord() != applied, 10, "the face to change when the box is left")
    x2 = knob_drawn_at(app, "number-left", slider["rect"], lambda x: x < x0 - 10, "the knob drawn left of x %.0f" % x0)
    print("gui-window-test: leaving the box applied -3: the knob is at x %.0f, the box shows %r"
          % (x2, box_text(app, box)))
    expect(x2 < x0 - 10, "leaving the box with -3 did not move the knob left (x %.0f, then %.0f)" % (x1, x2))


# ---- photo: the photo page's messages, scroll bar and size ----

def scroll_list(app):
    lists = app.wait(lambda: [w for w in app.window_list() if "GuiSplitScrollWin" in w.get("class", "")
                              and w.get("visible") == "1"], 20, "the photo page's scrolling list")
    return max(lists, key=lambda w: (w["rect"][3] - w["rect"][1]) * (w["rect"][2] - w["rect"][0]))


def arrow_boxes(rect):
    """The scroll bar's up and down arrow buttons (squares at the top and bottom of its column)."""
    l, t, r, b = rect
    return (r - SCROLLBAR, t, r, t + SCROLLBAR), (r - SCROLLBAR, b - SCROLLBAR, r, b)


def expect_scrollbar(app, png, rect, what, reference=None):
    """The scroll bar of the list is drawn: each arrow button holds its dark arrow and light
    edge, and (given a reference screenshot of the bar drawn) looks as it did there."""
    img = image_of(app, png)
    for box, name in zip(arrow_boxes(rect), ("up", "down")):
        dark = dark_share(img, box, 110)
        light = img.share(box, (255, 255, 255), tol=30)
        expect(0.01 < dark < 0.5 and light > 0.02, "%s: the scroll bar's %s arrow is not drawn in %s "
               "(%.0f%% dark, %.0f%% light pixels)" % (what, name, box, 100 * dark, 100 * light))
        if reference:
            a, _, _ = crop_rgb(png, box)
            b, _, _ = crop_rgb(reference[0], (box[0] - rect[2] + reference[1][2], box[1] - rect[1] + reference[1][1],
                                              box[2] - rect[2] + reference[1][2], box[3] - rect[1] + reference[1][1])
                               if name == "up" else
                               (box[0] - rect[2] + reference[1][2], box[1] - rect[3] + reference[1][3],
                                box[2] - rect[2] + reference[1][2], box[3] - rect[3] + reference[1][3]))
            expect(a == b, "%s: the scroll bar's %s arrow differs from the one drawn before" % (what, name))


def window_followed(app, corner):
    """The main window once it has followed a drag of its bottom-right corner to 'corner', as
    a person waits for it: the program reports the window with that corner (within the
    grip's few pixels), and the X display shows it at the program's rectangle.

    The program takes every pointer motion of the drag in turn, each a resize with its
    layout and paint, and reports its windows on a timer that waits for those; on a loaded
    machine it reports a size from the middle of the drag for seconds while the X display
    already shows a later one. A program that never reaches the corner (one that sets
    another size after the resize) fails here, saying what each side shows."""
    def at_corner():
        main = app.main_window()
        if main is None:
            return None
        _, _, r, b = main["rect"]
        return main if abs(r - corner[0] - 2) <= 4 and abs(b - corner[1] - 2) <= 4 else None
    try:
        app.wait(at_corner, 30, "the window to follow its corner to %s" % (corner,))
    except Failure:
        if app.proc is None or app.proc.poll() is not None:
            raise
        main = app.main_window()
        raise Failure("the window was not resized to %s: the program says %s, the X display shows %s"
                      % (corner, main["rect"] if main else None, x_windows(TITLE)))
    return app.check_main_on_screen()


def title_line_reach(img, rect):
    """Where the dark line along the top of a sunken window edge stops: the first x from the
    edge's left end, in the row below its top, that is not dark."""
    l, t, r, _ = rect
    x = l + 1
    while x < r and max(img.at(x, t + 1)) < 200:
        x += 1
    return x


def expect_title_line(app, win, name):
    """The dark line under the title bar runs to the window's right edge. It is the top of
    the sunken edge of the main tabs' pane, which fills the window's right side: after a
    drag, the pane's frame is drawn again at its new width (not left at a width from the
    middle of the drag, the rest showing the window's face colour). Waits for the frame's
    paint, which a loaded machine delays after the window reports its size; a frame that
    is never drawn again fails at the wait's end."""
    panes = [w for w in app.window_list() if "GuiTabsWin" in w.get("class", "") and w.get("visible") == "1"]
    expect(panes, "window %s: no main tabs' pane" % name)
    pane = max(panes, key=lambda w: (w["rect"][2] - w["rect"][0]) * (w["rect"][3] - w["rect"][1]))
    r = pane["rect"][2]
    expect(r >= win["rect"][2] - 8, "window %s to %s: the tabs' pane %s stops short of its right edge"
           % (name, win["rect"], pane["rect"]))
    png = os.path.join(app.out, "title-line-%s.png" % name)
    reach = [None]

    def drawn():
        run("import", "-window", "root", png)
        reach[0] = title_line_reach(image_of(app, png), pane["rect"])
        # The line ends where the edge's light right side begins, two pixels in.
        return reach[0] >= r - 4
    try:
        app.wait(drawn, 30, "the line under the title bar to reach x %d" % (r - 2))
    except Failure:
        raise Failure("window %s to %s: the dark line under the title bar ends at x %d, short of the window's "
                      "right edge (its pane ends at x %d); see %s" % (name, win["rect"], reach[0], r, png))
    return reach[0]


def photo_steps(app):
    app.main_tab(0)
    app.tab(app.tabs_with(3)[0], 0)
    time.sleep(1.0)
    first = scroll_list(app)
    first_png = app.shot("photo-page")
    expect_scrollbar(app, first_png, first["rect"], "the photo page as first shown")
    reference = (first_png, first["rect"])

    # A file that is not an image: a message that names it, in the user's terms.
    bad = os.path.join(app.out, "holiday-notes.jpg")
    with open(bad, "w") as f:
        f.write("These are notes, not a photo.\n")
    app.button("Load Image")
    # The file dialog and then the message (both dialogs of their own): the path typed,
    # then the message with the program's name as its caption.
    app.wait(lambda: [w for w in app.find("#32770") if w.get("text")], 30, "the file dialog")
    time.sleep(1.0)
    run("xdotool", "type", "--delay", "30", winpath(bad))
    run("xdotool", "key", "Return")
    box = app.message(TITLE)[0]
    time.sleep(1.0)
    texts = [w.get("text", "").replace("\\n", "\n") for w in app.find("Static") if w.get("text")]
    print("gui-window-test: the message after loading a text file: %r" % texts)
    said = "\n".join(texts)
    expect("holiday-notes.jpg" in said and "not a readable image" in said,
           "the message does not name the file and say it is not a readable image: %r" % texts)
    for word in ("STB", "While running", "winCallCatch", "ERROR"):
        expect(word not in said and word not in box.get("text", ""), "the message shows %r: %r" % (word, texts))
    msg_png = app.shot("not-an-image")
    statics = [w for w in app.find("Static") if "readable" in w.get("text", "")]
    expect(dark_share(image_of(app, msg_png), statics[0]["rect"]) > 0.01, "the message's text is not drawn")
    app.answer(TITLE, "OK")

    # A photo, its point page, Done: the page's scroll bar is drawn again.
    app.button("Load Image")
    app.dialog_answer(winpath(os.path.join(ROOT, "data", "gui", "good_front.jpg")))
    done = app.wait(lambda: app.find("Button", "Done"), 30, "the point page")[0]
    app.shot("points")
    app.click_window(done)
    app.wait(lambda: not app.find("Button", "Done"), 20, "the point page to close")
    time.sleep(1.5)
    after = scroll_list(app)
    expect(after["rect"] == first["rect"], "the page moved from %s to %s" % (first["rect"], after["rect"]))
    expect_scrollbar(app, app.shot("after-done"), after["rect"], "after Done", reference)

    # Smaller, then larger, by the window's bottom-right corner as a person drags it: the
    # page follows the window at once, its scroll bar drawn at the new bottom.
    main = app.check_main_on_screen()
    ml, mt, mr, mb = main["rect"]
    corner = (mr - 2, mb - 2)
    for name, to in (("smaller", (mr - 122, mb - 122)), ("larger", (mr - 2, mb + 60))):
        app.drag(corner[0], corner[1], to[0], to[1])
        corner = (to[0], to[1])
        let_go = time.time()
        win = window_followed(app, to)
        page = scroll_list(app)
        print("gui-window-test: window %s: %s (reported %.1f s after the drag), the photo page %s"
              % (name, win["rect"], time.time() - let_go, page["rect"]))
        expect(win["rect"][3] - page["rect"][3] < 60,
               "window %s to %s: the photo page %s keeps its old size" % (name, win["rect"], page["rect"]))
        reach = expect_title_line(app, win, name)
        print("gui-window-test: window %s: the line under the title bar reaches x %d" % (name, reach))
        expect_scrollbar(app, app.shot("window-" + name), page["rect"], "window " + name, reference)


def main():
    args, out = app_check_setup("gui-window-test", __doc__, 3, ("xdotool", "import", "wineserver"),
                                parts=("small", "photo"))
    part = args[2]
    app = App(os.path.abspath(args[0]), out)
    app.clear_settings()

    def small_steps():
        time.sleep(2.0)
        check_fits_screen(app)
        number_box_steps(app)

    def photo_part():
        time.sleep(2.0)
        photo_steps(app)

    return run_app_check("gui-window-test", app, small_steps if part == "small" else photo_part)


if __name__ == "__main__":
    sys.exit(main())
