#!/usr/bin/env python3
"""Drives the application (Apps/VyTavrin) under Wine on the current X display, as a person would.

    gui-tavrin-test.py <VeyraneTavrin.exe> <output folder> photo|points|session|saving|stalls

Starts the program on the tree's data/ with fresh settings and checks, with the bound inputs
(the settings files) and the pixels of screenshots: the 3D view takes the larger, left part of
the window and draws the face there. The part "photo" then checks: every main tab switches;
Create > Photo: loads
good_front.jpg, drags on its point page, runs the photo fit with its progress dialog (the 3D
view changes), then a real photo (skimage's astronaut.png, fetched by scripts/setup.sh into
.cache/datasrc/files) whose points the face detector places: one point dragged is drawn
moved by the drag and the others stay, and its fit changes the view again. The part
"points" loads a photo on which the face detector finds no face (skimage's camera.png, a
man seen nearly from the side): its point page says so in a drawn text; Done and then
Create on its unmoved stand-in points each show the message that no face was found, and
Create fits nothing (no progress dialog, the face file unchanged); the page says nothing
once a photo with a face (the astronaut) is loaded; the astronaut turned a quarter turn
each way with the rotate buttons: each turn runs on a worker (the program's stall log names
the job's thread), its points are drawn turned about the view's centre, and turning back
draws the view as before; Reset Points finds the face again, on a worker too. The
page made for the first photo and shown again for the second draws the background band
under each of its texts over the same rows. Through these steps it reports the longest
stall of the program's GUI thread (the program's VY_STALL_LOG), which the face detector
no longer causes. The part "stalls" is a measurement, not a check, run by hand through
scripts/wine-gui-test.sh: the astronaut, Grace Hopper and a photo of 24 megapixels made
from the astronaut are loaded, turned a quarter turn each way on their point page and
their points reset, VY_STALL_ROUNDS times (3), each round ended by Help > Reset all
settings, and the longest stall of each step (typing the path in the file dialog apart
from the loading that Return starts; the reset from Yes until the new window draws the
face) is printed as a table; every gap logged goes to stalls-all.txt under the step's
name. The part
"session" (a run of its own, so the two run side by side) checks: Modify: the age
slider changes the face (saved within about a second); Undo and Redo; File > Face: Save As, a change, Open brings
the saved face back; View: drags the face; Help: reset asks first (No keeps the face, Yes
restores the default, the settings files deleted on a worker as the stall log says, the GUI
thread not stalled longer than RESET_STALL_NAMED_MS (times the load's factor over the reset) from Yes until the
rebuilt window is drawn, in one of up to three resets, and its view draws the default face). Then kills the process in the middle of a session and starts again (the
last face is there), closes with Alt+F4 (exit code 0) and starts again (face kept), and injects
a failure into a timer message with reporting on: one error box, and one report received by a
loopback listener (signature, scrambling, text lines).
The part "saving" makes the settings folder refuse every file (chattr +i) and moves the age
slider: the status line at the window's bottom says, once, that the face cannot be saved
(drawn in a screenshot, the 3D view above it, no message box, the folder unchanged) while the
saves are retried; with the folder writable again the aged face is saved, the status line says
so and then goes, and the view takes its place again. Then a second copy of the program is
started while the first copy's window is minimised: it ends with 0 without a window of its
own after bringing the first copy's window back and to the front, and the first copy goes on
saving.
Screenshots of every step go to the output folder. Needs DISPLAY (Xvfb), xdotool and import
(and chattr for the part "saving").
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from vygui import (APP_TITLE as TITLE, App, Deadline, Failure, Listener, LoadDuring, Program,  # noqa: E402
                   app_check_setup, crop_rgb, face_extent, marker_centres, move_pointer, moved_marker, pixel_diff,
                   read_image, run, run_app_check, settled_shot, time_factor, wineserver_wait, winpath, x_window)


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
    slider = app.wait(lambda: app.find("msctls_trackbar32"), 10, "the age slider")[0]
    app.click_win(slider)
    run("xdotool", "key", "End")


def scroll_to_top(app, timeout=60):
    """Pages the photo page's scrolling list up to its top, and waits until the program
    reports it there (its first group, the front photo's, at the list's top edge). The
    report is written from the program's message loop: after long work on the GUI thread
    (applying a fit) it still shows the list scrolled down while the page-ups wait in the
    queue, and a button found in it then would be clicked where it no longer is."""
    def scrolling_list():
        lists = [w for w in app.window_list() if "GuiSplitScrollWin" in w.get("class", "") and w.get("visible") == "1"]
        return max(lists, key=lambda w: (w["rect"][3] - w["rect"][1]) * (w["rect"][2] - w["rect"][0])) if lists else None

    l, t, r, b = app.wait(scrolling_list, 10, "the photo page's scrolling list")["rect"]
    for k in range(12):
        # Above the scroll bar's thumb: a page up (nothing once at the top). The place
        # alternates: a synchronous move to where the pointer already is waits forever.
        app.click(r - 8, t + 20 + 4 * (k % 2))

    def at_top():
        scroll = scrolling_list()
        if scroll is None:
            return False
        return any(w.get("parent") == scroll["hwnd"] and w.get("text") == "Good" and w["rect"][1] == scroll["rect"][1]
                   and w["rect"][3] > w["rect"][1] for w in app.find("Button", "Good"))

    app.wait(at_top, timeout, "the photo page's scrolling list at its top")
    time.sleep(0.5)


def press_done(app, done):
    """Done on a point page until the page has gone."""
    for _ in range(5):
        app.click_win(done)
        deadline = Deadline(5)
        while not deadline.passed() and app.find("Button", "Done"):
            time.sleep(0.2)
        if not app.find("Button", "Done"):
            return
    raise Failure("the point page did not close")


def expect_point_texts(app, png):
    """The point page's texts (the instructions, the zoom and rotate labels, the point
    descriptions) are drawn: each text's rectangle holds dark text pixels."""
    img = read_image(png, os.path.join(app.out, "texts.ppm"))
    for start in ("Adjust points", "Zoom:", "Rotate:", "eye centres"):
        wins = app.find("RichEdit20W", start, prefix=True)
        if len(wins) != 1:
            raise Failure("%d texts %r on the point page" % (len(wins), start))
        l, t, r, b = wins[0]["rect"]
        dark = sum(1 for y in range(t, b) for x in range(l, r) if max(img.at(x, y)) < 100)
        if dark < 0.005 * (r - l) * (b - t):
            raise Failure("the point page's text %r is not drawn (%d dark pixels in %s)" % (start, dark, wins[0]["rect"]))


def photo_view(app):
    """The point page's photo view (the largest image pane shown): its screen rectangle."""
    return max((w["rect"] for w in app.window_list() if "GuiImageWin" in w.get("class", "") and w.get("visible") == "1"),
               key=lambda q: (q[2] - q[0]) * (q[3] - q[1]))


def drag_point(app, done):
    """Drags one of the photo's points (a marker with no other near it) and checks that the
    screenshot draws it moved by the drag while the others stay."""
    l, t, r, b = done["rect"]
    main = app.main_rect()
    region = (l, main[1], r, t)
    before_png = app.shot("points-astronaut")
    # The page is made a second time here: its texts are drawn again.
    expect_point_texts(app, before_png)
    before = marker_centres(before_png, region)
    print("gui-tavrin-test: %d point markers drawn on the astronaut's point page" % len(before))
    # The guide image shows the view's 11 points too (some may overlap there).
    if len(before) < 12:
        raise Failure("only %d point markers drawn (the guide's and the photo's)" % len(before))
    # The new photo is shown from the first zoom level, centred, whatever the photo before
    # it was zoomed to: the detector's 11 points are all in view.
    pl, pt, pr, pb = photo_view(app)
    on_photo = [p for p in before if pl <= p[0] < pr and pt <= p[1] < pb]
    if len(on_photo) != 11:
        raise Failure("%d of the photo's 11 points in view (markers %s in the photo view %s)"
                      % (len(on_photo), on_photo, (pl, pt, pr, pb)))

    def room(p):
        return min(abs(p[0] - q[0]) + abs(p[1] - q[1]) for q in before if q != p)
    # The lowest marker (the chin's, on the photo): clear of the guide image above.
    x, y = max((p for p in before if room(p) > 40), key=lambda p: p[1])
    delta = (18, -12)
    # Hover first: the page picks the point under the pointer when it moves there.
    move_pointer(x - 2, y)
    time.sleep(0.3)
    move_pointer(x, y)
    time.sleep(0.5)
    app.drag(x, y, x + delta[0], y + delta[1])
    # Away from the photo, so no hover changes the drawing.
    move_pointer(main[0] + 5, main[1] + 5)
    time.sleep(1.0)
    after = marker_centres(app.shot("point-dragged"), region)
    moved = moved_marker(before, after, delta)
    print("gui-tavrin-test: the marker at %s moved by %s: %s" % ((x, y), delta, "yes" if moved else "no"))
    if moved != (x, y):
        raise Failure("the dragged point is not drawn moved by the drag (markers %s, then %s)" % (before, after))


# The longest the GUI thread may stall from Yes until the reset's window is drawn, in ms on a
# quiet machine, times the load's factor over the reset (LoadDuring: the machine's load while
# it runs, at least the time factor of every time limit of the checks). The longest slice
# left is the making of the window's hundred child windows (the 3D view's first frame and the
# first paints are slices of their own): 40-202 ms over six resets on a quiet machine, so 100
# would fail by chance. Laid out and painted in one slice, as before that, 281-337 ms quiet.
RESET_STALL_NAMED_MS = 150

# How far each stall log has been read (the program only appends to it), and the long jobs
# it named so far: (title, "a worker thread" or "the GUI thread"), in the order logged.
stall_log_read = {}
jobs_logged = []


def stalls_since(log, step="-"):
    """The longest gap of the GUI thread's timer logged since the last call, in ms (0 when
    none passed 30 ms). What was logged is appended, under the step's name, to
    stalls-all.txt beside the log, and the jobs it names to jobs_logged. Only whole lines
    are taken: a line the program is still writing is read by the next call."""
    try:
        with open(log, "rb") as f:
            f.seek(stall_log_read.get(log, 0))
            data = f.read()
    except OSError:
        data = b""
    data = data[:data.rfind(b"\n") + 1]
    stall_log_read[log] = stall_log_read.get(log, 0) + len(data)
    text = data.decode("utf-8", errors="replace").replace("\r\n", "\n")
    gaps = [float(m) for m in re.findall(r"gap ([0-9.]+) ms", text)]
    jobs_logged.extend(re.findall(r'^job "(.*)" on (a worker thread|the GUI thread)\r?$', text, re.M))
    with open(os.path.join(os.path.dirname(log), "stalls-all.txt"), "a", encoding="utf-8") as f:
        f.write("== %s\n%s" % (step, text))
    return max(gaps) if gaps else 0.0


def expect_job_on_worker(app, log, title, since, timeout):
    """Waits until the program's stall log names a job of this title after the first 'since'
    jobs of jobs_logged, and checks that it ran on a worker thread, not on the GUI thread.
    Returns the longest stall of the GUI thread logged meanwhile."""
    longest = [0.0]

    def logged():
        longest[0] = max(longest[0], stalls_since(log, "until the job %s" % title))
        return [where for name, where in jobs_logged[since:] if name == title]
    where = app.wait(logged, timeout, "the program to log the job %r" % title)
    print("gui-tavrin-test: the job %r ran on %s" % (title, where[0]))
    if where[0] != "a worker thread":
        raise Failure("the job %r ran on %s" % (title, where[0]))
    return longest[0]


def reset_stall(app, stall_log):
    """Resets all settings (Help's button, then Yes) and returns the longest stall of the GUI
    thread from Yes until the rebuilt window is drawn and the settings files are deleted on a
    worker, with its limit: RESET_STALL_NAMED_MS times the load's factor over the reset."""
    app.button("Reset all settings to default")
    # The question's own showing is not part of the reset.
    app.message("Reset all settings to default")
    time.sleep(1.0)
    stalls_since(stall_log, "before the reset")
    since = len(jobs_logged)
    # The reset builds the window again; the stall's limit follows the load meanwhile.
    with LoadDuring() as load:
        app.answer("Reset all settings to default", "Yes", 40)
        app.wait(app.main_tabs, 30, "the window after the reset")
        # The settings files are deleted on a worker.
        longest = expect_job_on_worker(app, stall_log, "Resetting all settings", since, 20)
        time.sleep(1.5)
        longest = max(longest, stalls_since(stall_log, "reset"))
    limit = RESET_STALL_NAMED_MS * load.factor()
    print("gui-tavrin-test: longest stall of the GUI thread from Yes to the reset's window drawn: %.0f ms "
          "(at most %.0f ms: %d ms named, time factor %.1f, %.1f over the reset)"
          % (longest, limit, RESET_STALL_NAMED_MS, time_factor(), load.factor()))
    return longest, limit


def text_bands(app, png):
    """For each of the point page's texts: the row just below the background band drawn under
    it (the band's colour is read at the text's top right corner, where no letter is, and
    followed down that column to the text's bottom edge at most: the page around the text
    has the same colour), with the text's rectangle."""
    img = read_image(png, os.path.join(app.out, "bands.ppm"))
    bands = {}
    for start in ("Adjust points", "eye centres"):
        l, t, r, b = app.one("RichEdit20W", start, prefix=True)["rect"]
        x, y = r - 3, t + 1
        colour = img.at(x, y)
        while y < b and img.at(x, y) == colour:
            y += 1
        bands[start] = (y, (l, t, r, b))
    return bands


def notice_shown(app):
    """The point page's no-face notice window, when it is shown."""
    return [w for w in app.find("RichEdit20W", "No face was found", prefix=True) if w["rect"][3] > w["rect"][1]]


def turn_photo(app, clockwise):
    """Presses one of the point page's rotate buttons and waits until a job it started
    behind the progress dialog has ended."""
    app.click_window(app.one("Button", "\u21b7" if clockwise else "\u21b6"))
    time.sleep(0.5)
    app.wait(lambda: not app.find("VyDialogClass", None), 30, "the photo's turn to end")


def check_turns(app, stall_log):
    """The point page's rotate buttons on a square photo shown whole: each turn runs on the
    progress dialog's worker (the program's stall log names the job's thread), the photo's
    point markers are drawn turned by a quarter turn about the photo view's centre, and
    turning back draws the view as before. Returns the longest stall of the GUI thread."""
    view = photo_view(app)
    # The pointer away from the photo, so that no hover changes the drawing.
    move_pointer(view[0] - 40, view[1] - 5)
    before_png = settled_shot(app, "points-before-turn", view)
    before = marker_centres(before_png, view)
    cx, cy = (view[0] + view[2] - 1) / 2.0, (view[1] + view[3] - 1) / 2.0
    longest = 0.0
    for clockwise, name in ((True, "turned"), (False, "turned-back")):
        longest = max(longest, stalls_since(stall_log, "before turning"))
        since = len(jobs_logged)
        turn_photo(app, clockwise)
        longest = max(longest, expect_job_on_worker(app, stall_log, "Turning the photo", since, 20))
        move_pointer(view[0] - 40, view[1] - 5)
        png = settled_shot(app, "points-" + name, view)
        longest = max(longest, stalls_since(stall_log, "turning the photo " + name))
        after = marker_centres(png, view)
        if clockwise:
            # Screen y grows downwards: a clockwise turn takes (dx, dy) from the centre to (-dy, dx).
            want = [(cx - (y - cy), cy + (x - cx)) for x, y in before]
            change = pixel_diff(before_png, png, view)
            print("gui-tavrin-test: turned clockwise: the photo view changed by %.2f" % change)
            if change < 5.0:
                raise Failure("the photo is not drawn turned (the view changed by %.2f)" % change)
        else:
            want = before
            change = pixel_diff(before_png, png, view)
            print("gui-tavrin-test: turned back: the photo view differs by %.2f from before" % change)
            if change > 1.0:
                raise Failure("the photo turned back is not drawn as before (the view differs by %.2f)" % change)
        missing = [p for p in want if not any(abs(p[0] - q[0]) <= 3 and abs(p[1] - q[1]) <= 3 for q in after)]
        if len(after) != len(before) or len(before) < 11 or missing:
            raise Failure("the points are not drawn %s: markers %s before, %s after (none near %s)"
                          % (name, before, after, missing))
    return longest


def reset_settings(app, asked=None):
    """Help > Reset all settings to default, Yes; returns once the rebuilt window draws the
    face. asked (when given) is called once the question is shown, before Yes."""
    app.main_tab(5)
    app.button("Reset all settings to default")
    if asked:
        app.message("Reset all settings to default")
        time.sleep(1.0)
        asked()
    t0 = time.time()
    app.answer("Reset all settings to default", "Yes", 60)
    app.wait(app.main_tabs, 30, "the window after the reset")
    app.first_face_time(t0)


def load_front(app, photo, stall_log, typed=None):
    """Load Image of the front photo (the topmost) with this file; waits for its point page.
    Returns the Done button and the longest stall while the file dialog opened. typed (when
    given) is called once the path is typed, before Return."""
    scroll_to_top(app)
    loads = app.wait(lambda: [w for w in app.find("Button", "Load Image") if w["rect"][3] > w["rect"][1]], 10,
                     "the Load Image buttons")
    app.click_win(min(loads, key=lambda w: w["rect"][1]))
    app.wait(app.dialog, 20, "the file dialog")
    time.sleep(1.0)
    opening = stalls_since(stall_log, "opening the file dialog")
    app.dialog_answer(winpath(photo), typed)
    done = app.wait(lambda: app.find("Button", "Done"), 60, "the point page of " + os.path.basename(photo))[0]
    return done, opening


def watch_progress(app, dialog, name):
    """While the fit's progress dialog is up: the line above its bar names what the fit is
    doing (dark text drawn in the line's rectangle, the text changing with the stages) and
    the bar moves in many steps, not in a few jumps."""
    positions, texts = [], []
    deadline = Deadline(300)
    while app.find("VyDialogClass", "Analyzing Image"):
        if deadline.passed():
            raise Failure("the photo fit's progress dialog stayed for %s" % deadline.describe())
        kids = [w for w in app.find() if w.get("parent") == dialog["hwnd"]]
        bars = [w for w in kids if w["class"].lower() == "msctls_progress32"]
        lines = [w for w in kids if w["class"].lower() == "static" and w.get("text")]
        if bars and (not positions or positions[-1] != int(bars[0]["pos"])):
            positions.append(int(bars[0]["pos"]))
        if lines and (not texts or texts[-1][0] != lines[0]["text"]) and len(texts) < 3:
            # A screenshot of each of the first stages, while they show.
            png = app.shot("%s-progress-%d" % (name, len(texts) + 1))
            img = read_image(png, os.path.join(app.out, "progress.ppm"))
            l, t, r, b = lines[0]["rect"]
            dark = sum(1 for y in range(t, b) for x in range(l, r) if max(img.at(x, y)) < 90)
            texts.append((lines[0]["text"], dark))
        time.sleep(0.15)
    print("gui-tavrin-test: %s progress: bar at %s; texts %s" % (name, positions, texts))
    if not texts:
        raise Failure("the progress dialog shows no text above its bar")
    for text, dark in texts:
        if dark < 20:
            raise Failure("the progress text %r is not drawn (%d dark pixels in its line)" % (text, dark))
    if len(texts) < 2:
        raise Failure("the progress text did not change with the fit's stages: %s" % texts)
    if len(positions) <= 7:
        raise Failure("the progress bar moved only %d times: %s" % (len(positions) - 1, positions))


def photo_fit(app, view, name):
    """Create from photo: the progress dialog, then the fitted face replaces the current one
    (and is saved) with no message, and the 3D view draws it. Returns the screenshot."""
    before_fit = app.coord()
    create = app.scroll_to_button("Create from photo")
    time.sleep(1.0)
    before_png = app.shot("before-" + name)
    app.click_win(create)
    dialog = app.wait(lambda: app.find("VyDialogClass", "Analyzing Image"), 20, "the photo fit's progress dialog")[0]
    started = time.time()
    watch_progress(app, dialog, name)

    def fitted_face():
        errors = [w for w in app.find("#32770") if w.get("text", "").startswith("ERROR")]
        if errors or app.find("#32770", "Incorrect placement of markers on face photo."):
            raise Failure("the photo fit ended with a message: " + str(app.find("Static")))
        if app.find("VyDialogClass", "Analyzing Image"):
            return None
        return app.coord() if app.coord() != before_fit else None

    app.wait(fitted_face, 300, "the fitted face saved")
    took = time.time() - started
    time.sleep(1.5)
    fitted_png = app.shot(name)
    print("gui-tavrin-test: %s took %.0f s; resident memory after it %.0f MB" % (name, took, app.resident_mb()))
    change = pixel_diff(fitted_png, before_png, view)
    print("gui-tavrin-test: %s changed the 3D view by %.2f" % (name, change))
    if change < 2.0:
        raise Failure("the 3D view did not change with the fitted face (%.2f)" % change)
    return fitted_png


def immutable(folder, on):
    """Makes the folder refuse every change (chattr +i: no file is made, renamed or removed
    in it, whoever asks, root included), or lifts that."""
    res = subprocess.run(["chattr", "+i" if on else "-i", folder], capture_output=True, text=True)
    if res.returncode != 0:
        raise Failure("chattr %s failed (%s): making the settings folder unwritable needs chattr, a file system with "
                      "the immutable flag (ext4, xfs, btrfs) and the right to set it" %
                      ("+i" if on else "-i", res.stderr.strip()))


def status_bar(app):
    """The main window's status line while it is shown: its window report, or None."""
    bars = app.find("msctls_statusbar32")
    return bars[0] if bars else None


def status_text(app):
    bar = status_bar(app)
    return bar.get("text", "") if bar else None


def expect_status_drawn(app, png, bar, what):
    """The status bar is drawn where the program reports it, with its text: dark pixels on
    the bar's light face, in the left part where the text starts."""
    l, t, r, b = bar["rect"]
    data, w, h = crop_rgb(png, (l, t, min(r, l + 400), b))
    pixels = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
    dark = sum(1 for p in pixels if max(p) < 90) / float(max(1, len(pixels)))
    light = sum(1 for p in pixels if min(p) > 160) / float(max(1, len(pixels)))
    print("gui-tavrin-test: %s: status bar %s, %.1f%% of its left part text-dark, %.0f%% light"
          % (what, bar["rect"], 100 * dark, 100 * light))
    if h < 12 or dark < 0.02 or light < 0.5:
        raise Failure("%s: no status text drawn in the bar at %s (%.3f dark, %.3f light)" % (what, bar["rect"], dark,
                                                                                          light))


def minimise(app):
    """Minimises the main window as a person can with the keyboard: its system menu
    (Alt+Space), then Minimize (n)."""
    win = x_window(TITLE)
    run("xdotool", "windowfocus", "--sync", win)
    run("xdotool", "key", "--window", win, "alt+space")
    app.wait(lambda: app.find("#32768"), 10, "the system menu")
    run("xdotool", "key", "n")


def main():
    args, out = app_check_setup("gui-tavrin-test", __doc__, 3, ("xdotool", "import", "wineserver"),
                                parts=("photo", "points", "session", "saving", "stalls"))
    part = args[2]
    # The GUI thread's stalls, for the parts "points" and "stalls" to measure.
    os.environ["VY_STALL_LOG"] = winpath(os.path.join(out, "stalls.txt"))
    app = App(os.path.abspath(args[0]), out)
    app.clear_settings()
    listener = None

    def started():
        """The checks of the start: the view's place (returned) and the face written first."""
        print("gui-tavrin-test: start-up to the main window %.2f s, to the face drawn %.2f s (screenshots polled)"
              % (app.start_seconds, app.first_face_time(app.started)))
        default = app.wait(app.coord, 10, "the start-up face to be written") if app.coord() else None
        time.sleep(2.0)
        view = check_layout(app, app.shot("start"))
        print("gui-tavrin-test: resident memory after start-up %.0f MB" % app.resident_mb())
        return view, default

    def photo_steps():
        view, _ = started()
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
        # The first photo loads the face finder's 100 MB model: seconds on an idle machine,
        # more than 30 s when every core is busy several times over.
        done = app.wait(lambda: app.find("Button", "Done"), 60, "the point page")[0]
        expect_point_texts(app, app.shot("points-front"))
        # Drag the photo view's middle a little (a point or the photo moves).
        l, t, r, b = done["rect"]
        x, y = (l + r) // 2, t - 150
        app.drag(x, y, x + 15, y + 10)
        press_done(app, done)
        fitted_png = photo_fit(app, view, "photo-fit")
        # A real photo in the front slot: the face detector's points, one of them dragged.
        scroll_to_top(app)
        loads = app.wait(lambda: [w for w in app.find("Button", "Load Image") if w["rect"][3] > w["rect"][1]], 10,
                         "the Load Image buttons")
        app.click_win(min(loads, key=lambda w: w["rect"][1]))  # the front photo's, the topmost
        app.dialog_answer(winpath(os.path.join(ROOT, ".cache", "datasrc", "files", "astronaut.png")))
        done = app.wait(lambda: app.find("Button", "Done"), 60, "the astronaut's point page")[0]
        time.sleep(1.5)
        drag_point(app, done)
        press_done(app, done)
        astronaut_png = photo_fit(app, view, "photo-fit-astronaut")
        change = pixel_diff(astronaut_png, fitted_png, view)
        print("gui-tavrin-test: the astronaut's fit changed the 3D view by %.2f from the first fit" % change)
        if change < 2.0:
            raise Failure("the 3D view did not change with the astronaut's fitted face (%.2f)" % change)

    def points_steps():
        stall_log = os.path.join(out, "stalls.txt")
        started()
        app.main_tab(0)
        app.tab(app.tabs_with(3)[0], 0)
        time.sleep(1.0)
        stalls = {"start-up": stalls_since(stall_log)}
        # What the thread does when nothing happens (the 3D view repaints on every update
        # pass): the floor under the figures below.
        time.sleep(5.0)
        stalls["idle on the photo page for 5 s"] = stalls_since(stall_log)
        # A photo without a frontal face: the stand-in points and the notice on its page.
        done, stalls["opening the file dialog"] = load_front(
            app, os.path.join(ROOT, ".cache", "datasrc", "files", "camera.png"), stall_log)
        time.sleep(2.0)
        stalls["loading a photo without a face (the detector read first)"] = stalls_since(stall_log)
        png = app.shot("points-no-face")
        first_bands = text_bands(app, png)
        notice = app.wait(lambda: notice_shown(app), 10, "the no-face notice")
        img = read_image(png, os.path.join(out, "no-face.ppm"))
        l, t, r, b = notice[0]["rect"]
        dark = sum(1 for y in range(t, b) for x in range(l, r) if max(img.at(x, y)) < 100)
        print("gui-tavrin-test: the no-face notice at %s has %d dark pixels" % (notice[0]["rect"], dark))
        if dark < 0.005 * (r - l) * (b - t):
            raise Failure("the no-face notice is not drawn (%d dark pixels in %s)" % (dark, notice[0]["rect"]))
        # The photo's 11 stand-in points are drawn on it for the user to move.
        pl, pt, pr, pb = photo_view(app)
        markers = [p for p in marker_centres(png, (pl, pt, pr, pb))]
        print("gui-tavrin-test: %d point markers on the photo without a face" % len(markers))
        if len(markers) < 11:
            raise Failure("only %d of the 11 stand-in points drawn on the photo" % len(markers))
        # Done with the stand-ins unmoved: the page says that no face was found and what to
        # do; so does Create, which fits nothing: the face file stays as it was.
        face_before = app.coord()
        app.click_win(done)
        app.expect_message("No face found", "No face was found", png, "no-face-done", "gui-tavrin-test")
        app.wait(lambda: not app.find("Button", "Done"), 60, "the point page to close")
        create = app.scroll_to_button("Create from photo")
        time.sleep(1.0)
        before_create = app.shot("no-face-before-create")
        app.click_win(create)
        app.expect_message("No face found", "nothing to fit", before_create, "no-face-create", "gui-tavrin-test")
        if app.find("VyDialogClass", "Analyzing Image"):
            raise Failure("Create started the photo fit on the stand-in points of a photo without a face")
        time.sleep(2.0)
        if app.coord() != face_before:
            raise Failure("Create changed the face from the stand-in points of a photo without a face")
        print("gui-tavrin-test: Done and Create on the stand-in points said no face was found; the face is unchanged")
        # A photo with a face: no notice.
        done, stalls["opening the file dialog again"] = load_front(
            app, os.path.join(ROOT, ".cache", "datasrc", "files", "astronaut.png"), stall_log)
        time.sleep(2.0)
        stalls["loading a photo with a face"] = stalls_since(stall_log)
        time.sleep(5.0)
        stalls["idle on the point page for 5 s"] = stalls_since(stall_log)
        later_bands = text_bands(app, app.shot("points-astronaut-face-found"))
        if notice_shown(app):
            raise Failure("the no-face notice is shown for the astronaut")
        # The photo turned a quarter turn each way, on a worker.
        stalls["turning the photo either way"] = check_turns(app, stall_log)
        press_done(app, done)
        # Reset Points runs the detector again behind its progress dialog.
        scroll_to_top(app)
        stalls_since(stall_log)
        since = len(jobs_logged)
        app.button("Reset Points")
        longest = expect_job_on_worker(app, stall_log, "Finding the face", since, 20)
        app.wait(lambda: not app.find("VyDialogClass", "Finding the face"), 30, "Reset Points to end")
        time.sleep(2.0)
        stalls["Reset Points"] = max(longest, stalls_since(stall_log))
        app.shot("reset-points-done")
        for step, ms in stalls.items():
            print("gui-tavrin-test: longest stall of the GUI thread, %s: %.0f ms" % (step, ms))
        # The page made for the first photo and the same page shown again for the second
        # draw the band under each text over the same rows.
        for start, (first, rect) in first_bands.items():
            later = later_bands[start][0]
            print("gui-tavrin-test: the band under the text %r (%s) ends above row %d on the page's first "
                  "showing, %d on a later one" % (start, rect, first, later))
            if first != later:
                raise Failure("the point page shown again draws the band under %r down to row %d, not %d as when "
                              "it was made" % (start, later, first))

    def stalls_steps():
        """Photos of three sizes loaded into the front slot, turned a quarter turn each way
        on their point page and their points reset, over and over, each round ended by Help >
        Reset all settings: the longest stall of the GUI thread in each step, as a table (a
        measurement, with no limit)."""
        stall_log = os.path.join(out, "stalls.txt")
        started()
        files = os.path.join(ROOT, ".cache", "datasrc", "files")
        # A photo of 24 megapixels (6000 x 4000) with the astronaut's face in it.
        big = os.path.join(out, "photo-24mp.jpg")
        run("convert", os.path.join(files, "astronaut.png"), "-filter", "Triangle", "-resize", "4000x4000",
            "-gravity", "center", "-background", "gray50", "-extent", "6000x4000", "-quality", "90", big)
        photos = [("astronaut", os.path.join(files, "astronaut.png")),
                  ("grace_hopper", os.path.join(files, "grace_hopper.jpg")), ("24 MP", big)]
        rows, resets = [], []
        for rnd in range(int(os.environ.get("VY_STALL_ROUNDS", "3"))):
            app.main_tab(0)
            app.tab(app.tabs_with(3)[0], 0)
            time.sleep(1.0)
            stalls_since(stall_log, "start-up or reset")
            for name, path in photos:
                # The file dialog's own work while the path is typed (its completion reads
                # folders) apart from the loading that Return starts.
                typing = []
                done, _ = load_front(app, path, stall_log,
                                     lambda: typing.append(stalls_since(stall_log, "typing the path of " + name)))
                time.sleep(3.0)
                load = stalls_since(stall_log, "loading " + name)
                turns = []
                for clockwise in (True, False):
                    turn_photo(app, clockwise)
                    time.sleep(2.0)
                    turns.append(stalls_since(stall_log, "turning %s %s" % (
                        name, "clockwise" if clockwise else "anticlockwise")))
                press_done(app, done)
                time.sleep(1.0)
                back = stalls_since(stall_log, "back to the photo page")
                scroll_to_top(app)
                stalls_since(stall_log, "scrolled")
                app.button("Reset Points")
                # The progress dialog may come and go between two looks.
                time.sleep(1.0)
                app.wait(lambda: not app.find("VyDialogClass", "Finding the face"), 30, "Reset Points to end")
                time.sleep(2.0)
                reset = stalls_since(stall_log, "Reset Points " + name)
                rows.append((rnd + 1, name, typing[0], load, max(turns), back, reset))
            stalls_since(stall_log, "before the reset")
            reset_settings(app, lambda: stalls_since(stall_log, "asking whether to reset"))
            time.sleep(3.0)
            resets.append(stalls_since(stall_log, "Reset all settings"))
        print("gui-tavrin-test: longest stall of the GUI thread in ms (round, photo, typing its path in the file "
              "dialog, loading it from Return on, turning it either way, Done, Reset Points)")
        for row in rows:
            print("gui-tavrin-test: %d %-12s %6.0f %6.0f %6.0f %6.0f %6.0f" % row)
        print("gui-tavrin-test: longest stall of the GUI thread in ms, Help > Reset all settings from Yes until the "
              "face is drawn: %s" % " ".join("%.0f" % ms for ms in resets))

    def session_steps():
        nonlocal listener
        view, default = started()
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
        app.wait(lambda: os.path.exists(saved), 10, "the face file")
        app.main_tab(2)
        app.button("Undo")
        app.wait(lambda: not same_face(app.coord(), changed), 10, "undo before open")
        app.main_tab(4)
        app.button("Open")
        app.dialog_answer(winpath(saved))
        app.wait(lambda: same_face(app.coord(), changed), 10, "the saved face opened")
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
        app.drag(vx, vy, vx + 60, vy + 20)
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
        stall_log = os.path.join(out, "stalls.txt")
        # One reset's stall can pass its limit on a machine many times over-committed: the
        # window's hundred child windows each wait for the wine server and for a turn on a
        # processor, so the stall there spreads wider than the load's factor (two whole test
        # runs side by side, 12-17 runnable threads per processor: 0.8-2.9 times the quiet
        # 49-64 ms times the factor). Work the GUI thread itself does in the reset stalls each
        # reset alike (49-53 ms over three in a row), so the check fails only when each of up
        # to three resets passes its limit.
        tries = []
        for attempt in range(3):
            if attempt > 0:
                app.main_tab(5)
            longest, limit = reset_stall(app, stall_log)
            tries.append((longest, limit))
            if longest <= limit:
                break
        if all(longest > limit for longest, limit in tries):
            raise Failure("the GUI thread stalled %s from Yes to the reset's window drawn"
                          % ", ".join("%.0f ms (at most %.0f ms)" % t for t in tries))
        if same_face(app.coord(), changed):
            raise Failure("the reset kept the changed face")
        reset_png = app.shot("after-reset")
        # The rebuilt window draws the default face in its view (not a black or grey pane).
        check_layout(app, reset_png)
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
        wineserver_wait()
        if app.coord() != aged:
            raise Failure("the face after a kill, a restart and a close is not the last face")
        # A normal close and start keeps it too.
        app.start()
        time.sleep(2.0)
        check_layout(app, app.shot("restart"))
        app.close()
        app.wait_end()
        wineserver_wait()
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

    def saving_steps():
        view, default = started()
        settings = app.settings_dir()
        before = app.coord()
        full_view = app.view_rect()
        # The settings folder refuses every file: the aged face cannot be saved.
        immutable(settings, True)
        try:
            age_to_end(app)
            failed = app.wait(lambda: (status_text(app) or "").startswith("Autosave failed") and status_bar(app), 10,
                              "the status line saying the face is not saved")
            text = failed["text"]
            if "Tavrin 4" not in text or not text.endswith("Retrying every second."):
                raise Failure("the status line says %r" % text)
            # Several retries later: the same text, once, no message box, the old face on disk.
            time.sleep(4.0)
            png = app.shot("not-saved")
            bar = status_bar(app)
            if bar is None or bar["text"] != text or len(app.find("msctls_statusbar32")) != 1:
                raise Failure("the status line changed while saves kept failing: %r" % (bar,))
            if app.dialog():
                raise Failure("a message box while saves fail: %r" % app.dialog())
            if app.coord() != before:
                raise Failure("the settings folder changed while it refused files")
            expect_status_drawn(app, png, bar, "saves failing")
            shrunk = app.view_rect()
            if shrunk[3] > bar["rect"][1]:
                raise Failure("the 3D view %s reaches under the status bar %s" % (shrunk, bar["rect"]))
            print("gui-tavrin-test: while saves fail the status line says %r" % text)
        finally:
            immutable(settings, False)
        # The folder takes files again: the next retry saves the aged face and says so.
        app.wait(lambda: status_text(app) == "Autosave works again: the face is saved.", 10,
                 "the status line saying saving works again")
        app.wait(lambda: app.coord() not in (None, before), 10, "the aged face saved")
        png = app.shot("saved-again")
        expect_status_drawn(app, png, status_bar(app), "saving again")
        # The note goes after a few seconds and the view takes the whole height again.
        app.wait(lambda: status_bar(app) is None and app.view_rect() == full_view, 20,
                 "the status line to go and the view to take its place")
        app.shot("status-gone")
        # A second copy started now, with this copy's window minimised, brings that window
        # back and to the front, and ends.
        head, _ = app.windows()
        first_process, main_hwnd = head.get("process"), app.main_window()["hwnd"]
        placed = app.main_rect()
        minimise(app)
        app.wait(lambda: app.main_rect() != placed, 10, "the window minimised")
        app.shot("minimised")
        second = Program(app.exe, os.path.join(out, "second"))
        second.launch([], "second.log", env=dict(os.environ, VY_WINDOW_DUMP=winpath(os.path.join(out, "second",
                                                                                                 "windows.txt"))))
        # The second copy makes no window: its own window report (written once it has a
        # main window) stays empty. (Counting the X windows with the title while it ran
        # failed by chance under load: the first copy's window, coming back from its icon,
        # is not always one X window meanwhile.)
        if second.wait_exit(40, "the second copy to end") != 0:
            raise Failure("the second copy ended with %d" % second.proc.returncode)
        if second.windows()[1]:
            raise Failure("the second copy reported windows: %r" % second.windows()[1][:3])
        told = " ".join(second.log_tail())
        if "The program runs already (process %s): its window is shown" % first_process not in told:
            raise Failure("the second copy did not hand over to process %s: %r" % (first_process, told))
        app.wait(lambda: app.main_rect() == placed and app.windows()[0].get("foreground") == main_hwnd, 10,
                 "the first copy's window restored and in front")
        app.shot("after-second-copy")
        # The first copy goes on saving its face.
        aged = app.coord()
        app.main_tab(1)
        slider = app.wait(lambda: app.find("msctls_trackbar32"), 10, "the age slider")[0]
        app.click_win(slider)
        run("xdotool", "key", "Home")
        app.wait(lambda: app.coord() not in (None, aged), 10, "the first copy's next face saved")
        print("gui-tavrin-test: the second copy ended (0) after showing process %s's window" % first_process)

    def close_listener():
        if listener:
            listener.close()

    steps = {"photo": photo_steps, "points": points_steps, "session": session_steps, "saving": saving_steps,
             "stalls": stalls_steps}[part]
    return run_app_check("gui-tavrin-test", app, steps, close_listener)


if __name__ == "__main__":
    sys.exit(main())
