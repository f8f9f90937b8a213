#!/usr/bin/env python3
"""Drives Create > Scan of the application (Apps/VyTavrin) under Wine on the current X display.

    gui-scan-test.py <VeyraneTavrin.exe> <head.off> <output folder>

Converts CGAL's sample head (head.off, unpacked by the ctest fixture LibVyInternalCgalHead)
to an OBJ turned to face the default view, its facets wound as shipped (clockwise seen from
outside), and starts the program on the tree's data/ with fresh settings. Then, through the
file dialog and clicks as a person would:

1. loads an OBJ of vertices without faces: a message says so and the page stays on loading;
2. loads the head and clicks the six markers (eye and mouth corners) mirrored, the subject's
   right on the viewer's right, where the view's camera projects them; "Create shape from
   mesh" is refused with a message that says to check the sides, and the face is unchanged;
3. takes the markers back, clicks them where they belong, creates, and expects the face
   (the settings' Coord.txt and the main 3D view) to change.

Screenshots of every step go to the output folder. Needs DISPLAY (Xvfb), xdotool and import.
"""
import math
import os
import subprocess
import sys
import time

from vygui import (Failure, TavrinApp, app_check_setup, crop_rgb, pixel_diff, run_app_check,
                   settled_shot, winpath)

# The head's marker vertices (see LibVyInternal/test/VyScanFitHeadTest.cpp), nudged off the
# eyes' holes (outer corners outwards, inner corners towards the nose) so that a click meets
# the skin beside the corner, not the hole. In the head's own frame: looking along -x, +y up.
# The nudge is 0.03 units, two pixels of the view: the sculpture's marker error is already
# 7 model units of the 10 the program accepts, and a unit of the head is about 30 of them.
MARKERS = [(-3.835, 12.504, -2.969), (-4.109, 12.591, -1.139), (-4.121, 12.591, 1.096),
           (-3.866, 12.504, 2.928), (-5.476, 8.457, -2.087), (-5.498, 8.457, 2.029)]
# The same corners with the sides swapped: the subject's right taken for its left.
MIRRORED = [MARKERS[i] for i in (3, 2, 1, 0, 5, 4)]


def turn(p):
    """The head turned about +y so that it looks along +z, towards the default view."""
    x, y, z = p
    return (z, y, -x)


def convert(off_path, obj_path):
    with open(off_path) as f:
        words = f.read().split()
    if words[0] != "OFF":
        raise Failure(off_path + " is not an OFF file")
    nv, nf = int(words[1]), int(words[2])
    pos = 4
    verts = []
    for _ in range(nv):
        verts.append(turn(tuple(float(w) for w in words[pos:pos + 3])))
        pos += 3
    # Only the band from the chin to the brow (y 6 to 15): the view frames the whole mesh,
    # and its wide, low viewport shows about 0.37 of the largest side in height, so eyes
    # and mouth corners must lie near the middle of the band.
    keep = [i for i, v in enumerate(verts) if 6.0 <= v[1] <= 15.0]
    index = {i: k + 1 for k, i in enumerate(keep)}
    with open(obj_path, "w") as o:
        for i in keep:
            o.write("v %.6f %.6f %.6f\n" % verts[i])
        for _ in range(nf):
            corners = [int(w) for w in words[pos + 1:pos + 4]]
            pos += 4
            # As shipped: the head's facets turn clockwise seen from outside, as many
            # scanners write them. The view draws both sides, and a click must meet the
            # face the user sees, not the inside of the back of the head behind it.
            if all(c in index for c in corners):
                o.write("f %d %d %d\n" % tuple(index[c] for c in corners))
    return [verts[i] for i in keep]


def project(verts, point, width, height):
    """The pixel of a point in a 3D view of that size framing the verts with the default
    camera of the view controls (lens 17 degrees across the longer side, log relative scale
    -0.3, no turn)."""
    lo = [min(v[d] for v in verts) for d in range(3)]
    hi = [max(v[d] for v in verts) for d in range(3)]
    c = [(lo[d] + hi[d]) / 2 for d in range(3)]
    h = 0.5 * max(hi[d] - lo[d] for d in range(3))
    t = math.tan(17.0 * math.pi / 360.0)
    dist = h / t / math.exp(-0.3)
    m = max(width, height)
    ax, ay = width / m, height / m
    x, y, z = (point[d] - c[d] for d in range(3))
    z -= dist
    u = 0.5 + (x / -z) / (2 * t * ax)
    v = 0.5 + (-y / -z) / (2 * t * ay)
    return u * width, v * height


def view_rect(app, beside):
    """The screen rectangle of the scan pane's 3D view: the largest visible child window
    below the given button that is no standard control."""
    standard = {"button", "static", "systabcontrol32", "msctls_trackbar32", "edit", "combobox", "#32770"}
    wins = [w for w in app.find() if w.get("class", "").lower() not in standard
            and w["rect"][1] > beside["rect"][3]]
    if not wins:
        return None
    return max(wins, key=lambda w: (w["rect"][2] - w["rect"][0]) * (w["rect"][3] - w["rect"][1]))


def write_points_only(path):
    """An OBJ of vertices without faces (a point cloud)."""
    with open(path, "w") as o:
        for k in range(50):
            o.write("v %.3f %.3f %.3f\n" % (math.cos(k * 0.4), math.sin(k * 0.4), 0.02 * k))


def shown_share(png, rect):
    """The share of the region's pixels (every third one) that differ from the region's
    top-left pixel, the view's background, by more than 24 in some channel."""
    data, w, h = crop_rgb(png, rect)
    bg = data[0:3]
    diff = total = 0
    for i in range(0, w * h, 3):
        px = data[3 * i:3 * i + 3]
        total += 1
        if max(abs(px[c] - bg[c]) for c in range(3)) > 24:
            diff += 1
    return diff / max(1, total)


def answer_file_dialog(app, path, then_caption):
    """Types the path into the open file dialog and presses Return; the dialog gives way to
    the message box with the caption (app.dialog_answer waits for every box to close)."""
    def others():
        return [w for w in app.find("#32770") if w.get("text") and w.get("text") != then_caption]
    app.wait(others, 20, "the file dialog")
    time.sleep(1.0)
    subprocess.run(["xdotool", "type", "--delay", "30", path], check=True)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    app.wait(lambda: not others(), 20, "the file dialog to close")


def place_markers(app, verts, view, markers):
    l, t, r, b = view["rect"]
    for k, marker in enumerate(markers):
        want = prompt_text(app)
        px, py = project(verts, turn(marker), r - l, b - t)
        app.click(l + int(round(px)), t + int(round(py)))
        if k < 5:
            app.wait(lambda: prompt_text(app) not in (None, want), 20, "marker %d to be placed" % (k + 1))
    app.wait(lambda: app.find("Button", "Create shape from mesh"), 20, "the create page")


def prompt_text(app):
    texts = [w.get("text", "") for w in app.find("Static")] + [w.get("text", "") for w in app.find(visible=False)]
    return next((t for t in texts if t.startswith("Click on the")), None)


def main():
    args, out = app_check_setup("gui-scan-test", __doc__, 3, ("xdotool", "import", "wineserver"))
    if not os.path.isfile(args[1]):
        print("gui-scan-test: %s is missing: the fixture LibVyInternalCgalHead unpacks it from Debian's "
              "libcgal-demo (scripts/setup.sh installs it)" % args[1], file=sys.stderr)
        return 1
    obj = os.path.join(out, "head.obj")
    verts = convert(args[1], obj)
    app = TavrinApp(os.path.abspath(args[0]), out)
    app.clear_settings()

    def steps():
        time.sleep(1.0)
        before = app.coord()  # None until the face is first saved
        app.main_tab(0)
        create_tabs = app.wait(lambda: app.tabs_with(3), 10, "the Create tabs")
        app.tab(create_tabs[0], 2)
        tabs = app.main_tab_control()["rect"]
        face_region = (0, tabs[1], tabs[0], tabs[3])
        page_region = (tabs[0], tabs[1], tabs[2], tabs[3])

        # 1. Vertices without faces: a message, and the page stays on loading.
        points = os.path.join(out, "points.obj")
        write_points_only(points)
        app.wait(lambda: app.find("Button", "Load face scan"), 10, "the Scan page")
        load_shot = settled_shot(app, "load-page", page_region)
        app.button("Load face scan")
        answer_file_dialog(app, winpath(points), "No Surface")
        app.expect_message("No Surface", "has vertices but no faces", load_shot, "no-surface", "gui-scan-test")
        after_shot = app.shot("still-loading")
        if app.find("Button", "Reset View") or not app.find("Button", "Load face scan"):
            raise Failure("a scan without faces left the load page")
        page_change = pixel_diff(load_shot, after_shot, page_region)
        print("gui-scan-test: the page changed by %.1f after the refused scan" % page_change)
        if page_change > 3:
            raise Failure("the page changed after a scan without faces (%.1f)" % page_change)

        # 2. The head, marked mirrored: refused with a word on the sides; the face stays.
        app.button("Load face scan")
        app.dialog_answer(winpath(obj))
        reset = app.wait(lambda: app.find("Button", "Reset View"), 30, "the marker page")[0]
        time.sleep(2.0)
        loaded_shot = app.shot("scan-loaded")
        view = app.wait(lambda: view_rect(app, reset), 20, "the scan's 3D view")
        print("gui-scan-test: 3D view %s at %s" % (view.get("class"), view["rect"]))
        share = shown_share(loaded_shot, view["rect"])
        print("gui-scan-test: the head covers %.2f of the scan view" % share)
        if share < 0.1:
            raise Failure("the scan view does not show the head (%.2f of its pixels)" % share)
        place_markers(app, verts, view, MIRRORED)
        mirrored_shot = app.shot("markers-mirrored")
        app.button("Create shape from mesh")
        app.expect_message("Unable to find a good match", "subject's own right and left", mirrored_shot,
                           "refused-mirrored", "gui-scan-test")
        refused_shot = app.shot("after-refusal")
        if app.coord() != before:
            raise Failure("the refused fit changed the face")
        face_change = pixel_diff(mirrored_shot, refused_shot, face_region)
        print("gui-scan-test: the face view changed by %.1f after the refusal" % face_change)
        if face_change > 2:
            raise Failure("the face view changed after a refused fit (%.1f)" % face_change)

        # 3. Back to the first marker, the markers where they belong: the face changes.
        for k in range(6):
            shown = prompt_text(app)
            app.button("Back")
            app.wait(lambda: prompt_text(app) not in (None, shown) and app.find("Button", "Reset View"), 20,
                     "marker %d taken back" % (6 - k))
        if "right exocanthion" not in prompt_text(app):
            raise Failure("after taking the markers back the page asks for %r" % prompt_text(app))
        place_markers(app, verts, view, MARKERS)
        before_shot = app.shot("markers")
        app.button("Create shape from mesh")
        app.wait(lambda: app.coord() if app.coord() not in (None, before) else None, 60, "the fitted face saved")
        time.sleep(2.0)
        created_shot = app.shot("created")
        if app.find("#32770", "Unable to find a good match") or app.find("#32770", ""):
            raise Failure("a message box after Create: the fit was refused")
        # The face view left of the tabs shows the new face: enough of its pixels change.
        region = "%dx%d+0+%d" % (tabs[0], tabs[3] - tabs[1], tabs[1])
        diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "8%", "-extract", region, before_shot,
                               created_shot, "null:"], capture_output=True, text=True)
        changed_pixels = float(diff.stderr.split()[0])
        area = tabs[0] * (tabs[3] - tabs[1])
        print("gui-scan-test: %d of %d pixels of the face view changed" % (changed_pixels, area))
        if changed_pixels < 0.05 * area:
            raise Failure("the face view did not change (%d of %d pixels)" % (changed_pixels, area))

    return run_app_check("gui-scan-test", app, steps)


if __name__ == "__main__":
    sys.exit(main())
