#!/usr/bin/env python3
"""Drives the application (Apps/VyTavrin) under Wine as a person meets its windows.

    gui-window-test.py <VeyraneTavrin.exe> <output folder> small|tiny|photo

Starts the program on the tree's data/ with fresh settings. The part "small" (run on a
1024 x 700 screen) checks that the first window fits the screen's work area (the X server
shows it there, and a screenshot shows its right and bottom frame and the last main tab),
then a number box beside a slider of Modify > Shape: a click selects its whole text, typed
keys apply nothing until Enter or Tab, a number typed replaces the value and moves the
slider's knob (screenshot), text that is no number ("abc", "-8.01.2") and a number with a
unit ("12 cm") are refused visibly (the box keeps the text selected and a balloon under it,
drawn on the screen, says why; the saved face stays), Ctrl+A selects the whole text and Tab
moves to the next box with its text selected, a number beyond the box's range ("150") is
set to its end (99.99: saved, the slider at its end) and an information balloon says so;
then a saved placement 90 px past the bottom of the screen comes back wholly on it. The
part "tiny" (a 1024 x 600 screen) checks that the first window fits, that Modify >
Genetic, taller than its space, scrolls (its scroll bar drawn, its last row brought into
view), that Grace Hopper's photo on the point page fills the page under its top row and
shows all 11 points, and the restored placement. The part "photo" checks Create > Photo:
a file that is not an image gives a message naming it (no decoder words, no "While running"), drawn on the
screen; after a photo's point page is left with "Done" the page's scroll bar is drawn
(its arrow buttons match the screenshot before), and after the window is enlarged the
page takes the new size with its scroll bar drawn at the new bottom, and the dark line under
the title bar (the top of the tabs' pane's sunken edge) runs to the window's new right edge.
Screenshots of every step go to the output folder. Needs DISPLAY (Xvfb), xdotool and import.
"""
import glob
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from vygui import (APP_TITLE as TITLE, BALLOON_NOTE, BALLOON_REFUSED, App, Failure, app_check_setup,  # noqa: E402
                   crop_rgb, dark_share, expect, expect_balloon, knob_x, marker_centres, pixel_diff, settled_shot,
                   read_image, run, run_app_check, wineserver_wait, winpath, x_windows)

SCROLLBAR = 17  # the system's vertical scroll bar width and arrow button height under Wine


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


def box_state(app, box):
    """The number box as the program reports it: its text, its selection (start, end) and
    whether it has the keyboard focus; None when it is not reported."""
    head, wins = app.windows()
    found = [w for w in wins if w["hwnd"] == box["hwnd"]]
    if not found or head is None:
        return None
    sel = tuple(int(v) for v in found[0].get("sel", "0,0").split(","))
    return found[0].get("text"), sel, head.get("focus") == box["hwnd"]


def box_text(app, box):
    state = box_state(app, box)
    return state[0] if state else None


def expect_box(app, box, text, selected, focused, what):
    """Waits until the box shows the text (None: any), all of it selected or not (None: either),
    with the focus or not, as the program reports it."""
    def holds():
        state = box_state(app, box)
        if state is None:
            return False
        shown, (start, end), focus = state
        whole = start == 0 and end == len(shown.encode("utf-16-le")) // 2 and end > 0
        return (text is None or shown == text) and (selected is None or whole == selected) and focus == focused
    app.wait(holds, 10, "%s (the box reports %r)" % (what, box_state(app, box)))


def expect_said(app, box, typed, reason, kind, shown, name, reference):
    """The box says what it made of the typed text in a balloon under it, titled as 'kind'
    (BALLOON_REFUSED or BALLOON_NOTE), drawn on the screen (compared with the screenshot
    'reference', taken before it showed), while the box keeps the focus with the text
    'shown' all selected: the typed text when refused, the value held when set to the
    nearer end of the range."""
    def about_typed():
        tip = app.balloon()
        # The report of the balloon before (for the text typed before) may still be read.
        return tip if tip and '"%s"' % typed in tip.get("text", "") else None
    tip = app.wait(about_typed, 10, "a balloon saying what became of %r (shown: %r)"
                   % (typed, (app.balloon() or {}).get("text")))
    said = tip.get("text", "").replace("\\n", "\n")
    expect(reason in said, "the balloon for %r says %r, not %r" % (typed, said, reason))
    expect_box(app, box, shown, True, True, "the box to show %r selected" % shown)
    l, t, r, b = tip["rect"]
    bl, bt, br, bb = box["rect"]
    expect(t >= bb - 4 and l < br and r > bl, "the balloon %s is not under the box %s" % (tip["rect"], box["rect"]))
    expect_balloon(tip, kind, reference, app.shot(name), "the balloon for %r" % typed)
    print("gui-window-test: %r: the %s balloon at %s says %r" % (typed, kind, tip["rect"], said))


def coord_distance(saved_a, saved_b):
    """The distance between two saved faces (the numbers of their Coord.txt)."""
    number = r"-?\d+(?:\.\d*)?(?:[eE][+-]?\d+)?"
    a = [float(v) for v in re.findall(number, saved_a)]
    b = [float(v) for v in re.findall(number, saved_b)]
    expect(len(a) == len(b) and a, "saved faces of %d and %d numbers" % (len(a), len(b)))
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def settled_coord(app):
    """The face once it has stopped changing (saved within about a second)."""
    last = app.coord()
    while True:
        time.sleep(1.5)
        now = app.coord()
        if now == last:
            return now
        last = now


def type_keys(text):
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
    before_png = app.shot("number-box")
    # A click gives the box the focus with all of its text selected: what is typed replaces it.
    app.click_window(box)
    expect_box(app, box, shown, True, True, "the click to select the whole text %r" % shown)
    # Typed keys apply nothing until the text is complete: "2." then Enter applies 2.
    type_keys("2.")
    expect_box(app, box, "2.", False, True, "the box to show the typed 2.")
    time.sleep(1.5)
    expect(app.coord() == before, "typing 2. changed the face before Enter")
    app.key("Return")
    app.wait(lambda: app.coord() != before, 10, "the face to change after Enter")
    expect_box(app, box, "2.00", True, True, "the box to show 2.00, selected")
    # The face is saved before the update pass that moves the slider: wait for the slider.
    app.wait(lambda: [w for w in app.find("msctls_trackbar32")
                      if w["hwnd"] == slider["hwnd"] and w.get("pos") != slider.get("pos")], 10,
             "the slider to follow the number (from pos %s)" % slider.get("pos"))
    x0 = knob_x(image_of(app, before_png), slider["rect"])
    x1 = knob_drawn_at(app, "number-applied", slider["rect"], lambda x: x > x0 + 10,
                       "the knob drawn right of x %.0f" % x0)
    print("gui-window-test: Enter applied 2: the knob moved from x %.0f to %.0f" % (x0, x1))
    expect(x1 > x0 + 10, "the slider's knob is not drawn moved right (x %.0f, then %.0f)" % (x0, x1))
    applied = settled_coord(app)

    # Text that is no number, and a number with a unit: refused visibly, never applied.
    type_keys("abc")
    app.key("Tab")
    expect_said(app, box, "abc", "is not a number", BALLOON_REFUSED, "abc", "refused-abc", before_png)
    expect(app.coord() == applied, "the text abc changed the face")
    type_keys("12 cm")
    app.key("Return")
    expect_said(app, box, "12 cm", "without a unit", BALLOON_REFUSED, "12 cm", "refused-unit", before_png)
    type_keys("-8.01.2")
    app.key("Return")
    expect_said(app, box, "-8.01.2", "is not a number", BALLOON_REFUSED, "-8.01.2", "refused-slip", before_png)
    time.sleep(1.5)
    expect(app.coord() == applied, "a refused text changed the face")
    # Typing again (the box is full: a character taken away) takes the balloon away.
    app.key("End", "BackSpace")
    expect_box(app, box, "-8.01.", False, True, "the box to show -8.01. after BackSpace")
    app.wait(lambda: app.balloon() is None, 10, "the balloon to go when typing goes on")

    # Ctrl+A selects the whole text; "-3" replaces it and leaving the box with Tab applies it
    # and moves the focus to the next number box, its text all selected.
    app.key("ctrl+a")
    expect_box(app, box, "-8.01.", True, True, "Ctrl+A to select the whole text")
    type_keys("-3")
    expect(app.coord() == applied, "typing -3 changed the face before leaving the box")
    app.key("Tab")
    app.wait(lambda: app.coord() != applied, 10, "the face to change when Tab leaves the box")
    expect_box(app, box, "-3.00", None, False, "the box to show -3.00 without the focus")
    head, _ = app.windows()
    nexts = [w for w in app.find("Edit") if w["hwnd"] == head.get("focus")]
    expect(nexts, "Tab did not move the focus to another box (focus %s)" % head.get("focus"))
    expect_box(app, nexts[0], None, True, True, "the next box to take the focus with its text selected")
    x2 = knob_drawn_at(app, "number-left", slider["rect"], lambda x: x < x0 - 10, "the knob drawn left of x %.0f" % x0)
    print("gui-window-test: Tab applied -3: the knob is at x %.0f, the box shows %r" % (x2, box_text(app, box)))
    expect(x2 < x0 - 10, "leaving the box with -3 did not move the knob left (x %.0f, then %.0f)" % (x1, x2))

    # A number beyond the box's range (-99.99 to 99.99) is set to the nearer end, applied to
    # the face although past the slider's own range, and the box says so.
    lowered = settled_coord(app)
    app.click_window(box)
    expect_box(app, box, "-3.00", True, True, "the click to select the whole text -3.00")
    type_keys("150")
    app.key("Return")
    expect_said(app, box, "150", '"150" is outside the range: set to 99.99.\nType a number from -99.99 to 99.99.',
                BALLOON_NOTE, "99.99", "set-to-end", before_png)
    app.wait(lambda: app.coord() != lowered, 10, "the face to change after Enter with 150")
    # The control moves the face along one direction of its coordinates: from -3 to 99.99
    # is 102.99 / 5 times as far as from 2 to -3 (to 10, the slider's end, would be 2.6).
    ratio = coord_distance(settled_coord(app), lowered) / coord_distance(applied, lowered)
    print("gui-window-test: Enter with 150 moved the saved face %.2f times as far as 2 to -3" % ratio)
    expect(abs(ratio - 102.99 / 5) < 0.2, "the saved face did not move to 99.99 (%.2f times as far)" % ratio)
    app.wait(lambda: [w for w in app.find("msctls_trackbar32") if w["hwnd"] == slider["hwnd"] and w["pos"] == w["max"]],
             10, "the slider to show its right end")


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
    first_png = settled_shot(app, "photo-page", first["rect"])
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
    done = app.wait(lambda: app.find("Button", "Done"), 60, "the point page")[0]
    app.shot("points")
    app.click_window(done)
    app.wait(lambda: not app.find("Button", "Done"), 20, "the point page to close")
    time.sleep(1.5)
    after = scroll_list(app)
    expect(after["rect"] == first["rect"], "the page moved from %s to %s" % (first["rect"], after["rect"]))
    expect_scrollbar(app, settled_shot(app, "after-done", after["rect"]), after["rect"], "after Done", reference)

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
        expect_scrollbar(app, settled_shot(app, "window-" + name, page["rect"]), page["rect"], "window " + name,
                         reference)


# ---- tiny: the window, a scrolling tab page, the point page and a restored placement
# on a 1024 x 600 screen ----

def area(w):
    l, t, r, b = w["rect"]
    return (r - l) * (b - t)


def shown_pages(app):
    """The tab pages shown (the windows that hold a tab's pane and scroll it), innermost first."""
    pages = [w for w in app.window_list() if "GuiTabPageWin" in w.get("class", "") and w.get("visible") == "1"]
    return sorted(pages, key=area)


def inside(w, rect):
    l, t, r, b = w["rect"]
    return l >= rect[0] and r <= rect[2] and t >= rect[1] and b <= rect[3]


def scrolling_page_steps(app):
    """Modify > Genetic is taller than its tab's space: the page scrolls, its scroll bar
    drawn, and its last row of faces comes into view."""
    app.main_tab(1)
    inner = app.wait(lambda: app.tabs_with(7), 20, "the Modify tabs")
    app.tab(inner[0], 6)
    page = app.wait(lambda: [p for p in shown_pages(app)[:1] if p.get("vscroll") == "1"], 20,
                    "the Genetic page to scroll (the pages shown: %s)" % [(p["rect"], p.get("vscroll"))
                                                                       for p in shown_pages(app)])[0]
    rect = page["rect"]

    def faces():
        return sorted([w for w in app.window_list() if "GuiImageWin" in w.get("class", "") and w.get("visible") == "1"
                       and w["rect"][0] >= rect[0] and w["rect"][2] <= rect[2]], key=lambda w: w["rect"][3])
    last = faces()[-1]
    # Settled shots: the scroll bar is drawn again as the page scrolls, and a screenshot taken
    # while its paint is still reaching the screen shows an arrow partly drawn.
    png = settled_shot(app, "genetic-page", rect)
    print("gui-window-test: the Genetic page %s scrolls; its last face %s" % (rect, last["rect"]))
    expect(last["rect"][3] > rect[3], "the Genetic page's last face %s is not below the page %s" % (last["rect"], rect))
    expect_scrollbar(app, png, rect, "the Genetic page")
    first_look = image_of(app, png).most_common(faces()[0]["rect"])
    # Down, one line a click on the bar's down arrow, until the last face is inside the page.
    for _ in range(40):
        if inside(faces()[-1], rect):
            break
        app.click(rect[2] - SCROLLBAR // 2, rect[3] - SCROLLBAR // 2 - (_ % 2))
    app.wait(lambda: inside(faces()[-1], rect), 20, "the last face %s to come inside the page %s"
             % (faces()[-1]["rect"], rect))
    last = faces()[-1]
    scrolled = settled_shot(app, "genetic-scrolled", rect)
    # Scrolled to the bottom or near it: the up arrow is drawn as it was (the down arrow may
    # be disabled now, drawn grey).
    up, _ = arrow_boxes(rect)
    a, _, _ = crop_rgb(scrolled, up)
    b, _, _ = crop_rgb(png, up)
    expect(a == b, "the Genetic page scrolled: its scroll bar's up arrow is not drawn as before")
    drawn = image_of(app, scrolled).most_common(last["rect"])
    expect(drawn == first_look, "the last face %s is drawn %s, the first one was %s" % (last["rect"], drawn, first_look))
    print("gui-window-test: scrolled down, the last face %s is inside the page, drawn" % (last["rect"],))


def point_page_steps(app):
    """Grace Hopper's photo on the point page: the photo takes the page's height under the
    top row (no empty band above it) and every one of its 11 points is drawn in it."""
    app.main_tab(0)
    app.tab(app.tabs_with(3)[0], 0)
    time.sleep(1.0)
    app.button("Load Image")
    app.dialog_answer(winpath(os.path.join(ROOT, ".cache", "datasrc", "files", "grace_hopper.jpg")))
    done = app.wait(lambda: app.find("Button", "Done"), 60, "the point page")[0]
    # The innermost tab page (the tab pane's own window where the tab has no page window).
    holders = shown_pages(app) or sorted([w for w in app.window_list() if "GuiTabsWin" in w.get("class", "")
                                          and w.get("visible") == "1"], key=area)
    page = holders[0]["rect"]
    views = [w for w in app.window_list() if "GuiImageWin" in w.get("class", "") and w.get("visible") == "1"
             and inside(w, page)]
    photo = max(views, key=area)
    above = [w for w in app.window_list() if w.get("visible") == "1" and inside(w, page)
             and w["rect"][3] <= photo["rect"][1] and w["hwnd"] != photo["hwnd"]]
    top_row = max(w["rect"][3] for w in above)
    band = photo["rect"][1] - top_row
    print("gui-window-test: the point page %s: the photo %s, %d px under the row above; Done %s"
          % (page, photo["rect"], band, done["rect"]))
    # Two gaps of 8 between rows at most: the hidden notice's row has no height.
    expect(band <= 16, "an empty band of %d px above the photo %s" % (band, photo["rect"]))
    expect(done["rect"][1] - photo["rect"][3] <= 12, "the photo %s stops short of Done %s" % (photo["rect"], done["rect"]))
    png = settled_shot(app, "point-page", photo["rect"])
    centres = marker_centres(png, photo["rect"])
    print("gui-window-test: %d point markers drawn in the photo" % len(centres))
    expect(len(centres) == 11, "%d of the photo's 11 points are drawn in its view %s" % (len(centres), photo["rect"]))
    app.click_window(done)
    app.wait(lambda: not app.find("Button", "Done"), 20, "the point page to close")


def placement_steps(app):
    """A saved placement 90 px past the bottom of the screen comes back wholly on it."""
    head, _ = app.windows()
    sw, sh = (int(v) for v in head["screen"].split(","))
    app.close()
    app.wait_end()
    wineserver_wait()
    dims = glob.glob(os.path.join(app.settings_dir(), "*main-dims.txt"))
    expect(len(dims) == 1, "no saved placement in %s" % app.settings_dir())
    with open(dims[0], encoding="utf-8") as f:
        text = f.read()
    x, w, y, h = (int(float(v)) for v in re.findall(r"-?[0-9.]+(?:e[+-]?[0-9]+)?", text)[:4])
    low = (0, w, sh - h + 90, h)
    with open(dims[0], "w", encoding="utf-8") as f:
        f.write("{ m [ %d %d %d %d ] }" % low)
    print("gui-window-test: saved placement %s made %s (90 px past the bottom)" % ((x, w, y, h), low))
    app.start()
    time.sleep(2.0)
    main = app.check_main_on_screen()
    l, t, r, b = main["rect"]
    print("gui-window-test: restored at %s" % (main["rect"],))
    expect(l >= 0 and t >= 0 and r <= sw and b <= sh, "the restored window %s runs past the %d x %d screen"
           % (main["rect"], sw, sh))
    img = image_of(app, app.shot("restored"))
    bottom = img.colours((l + 30, b - 3, r - 30, b), step=7)
    expect(len(bottom) > 1 or (0, 0, 0) not in bottom, "the restored window's bottom edge is not drawn: %s" % bottom)


def main():
    args, out = app_check_setup("gui-window-test", __doc__, 3, ("xdotool", "import", "wineserver"),
                                parts=("small", "tiny", "photo"))
    part = args[2]
    app = App(os.path.abspath(args[0]), out)
    app.clear_settings()

    def small_steps():
        time.sleep(2.0)
        check_fits_screen(app)
        number_box_steps(app)
        placement_steps(app)

    def tiny_steps():
        time.sleep(2.0)
        check_fits_screen(app)
        scrolling_page_steps(app)
        point_page_steps(app)
        placement_steps(app)

    def photo_part():
        time.sleep(2.0)
        photo_steps(app)

    steps = {"small": small_steps, "tiny": tiny_steps, "photo": photo_part}[part]
    return run_app_check("gui-window-test", app, steps)


if __name__ == "__main__":
    sys.exit(main())
