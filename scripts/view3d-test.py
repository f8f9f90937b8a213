#!/usr/bin/env python3
"""Drives the mesh viewer (Apps/VyViewMesh) under Wine on the current X display.

    view3d-test.py <VyViewMesh.exe> <output folder>

Writes a sphere of quads in two groups as an OBJ file and opens it in the viewer; then,
checking the viewer's bound inputs (values.txt) after each step: rotates with a left drag
and zooms with a right drag (the cursor clip is released afterwards), captures the view
through the window's capture function and checks the picture, moves facets to the other
surface with shift-right drags, marks a vertex with ctrl-shift-right, deletes vertices with
ctrl-shift-middle drags, saves back to the OBJ file through the "Edit" tab (answering the
overwrite question, whose box is checked where the X server shows it) and reads the file back, drops a second OBJ file on the view
(WM_DROPFILES) and checks it replaced the mesh, and closes the viewer. Screenshots of each
stage are kept in the output folder and examined: the 3D pane shaded, not one flat colour,
and pixel for pixel the frame the window renders (a capture of the pane's size). Needs DISPLAY (Xvfb), xdotool, import and convert.
"""
import math
import os
import shutil
import sys
import time

from vygui import Deadline, Failure, Program, expect, move_pointer, need, read_image, run, winpath


def write_sphere(path, nl=16, nq=32):
    lines = ["# a sphere of quads: group top (upper half), group bottom"]
    for i in range(nl + 1):
        th = math.pi * i / nl
        for j in range(nq + 1):
            ph = 2 * math.pi * j / nq
            lines.append("v %.6f %.6f %.6f" % (math.sin(th) * math.cos(ph), math.cos(th), -math.sin(th) * math.sin(ph)))
    idx = lambda i, j: i * (nq + 1) + j + 1
    for group, rows in (("top", range(0, nl // 2)), ("bottom", range(nl // 2, nl))):
        lines.append("g " + group)
        for i in rows:
            for j in range(nq):
                lines.append("f %d %d %d %d" % (idx(i, j), idx(i + 1, j), idx(i + 1, j + 1), idx(i, j + 1)))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_cube(path):
    v = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    faces = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
    with open(path, "w") as f:
        f.write("".join("v %d %d %d\n" % p for p in v) + "".join("f %d %d %d %d\n" % q for q in faces))


def read_obj_counts(path):
    verts = faces = 0
    with open(path) as f:
        for line in f:
            if line.startswith("v "):
                verts += 1
            elif line.startswith("f "):
                faces += 1
    return verts, faces


class Viewer(Program):
    def start_viewer(self, mesh, shaders):
        os.makedirs(self.out, exist_ok=True)
        # Default panel settings (camera, zoom, delete radius) on every run.
        shutil.rmtree(os.path.join(self.out, "settings"), ignore_errors=True)
        for name in ("request.txt", "capture.png", "returned.vymesh"):
            path = os.path.join(self.out, name)
            if os.path.exists(path):
                os.remove(path)
        self.launch([winpath(mesh), winpath(self.out), winpath(shaders) + "\\"], "viewer.log")
        self.wait(lambda: self.view3d() is not None and self.values().get("viewport", "0,0") != "0,0", 40,
                  "the viewer to start")
        time.sleep(1.0)
        self.check_main_on_screen()

    def view3d(self):
        found = [w for w in self.find() if "Gui3dWin" in w.get("class", "")]
        return found[0] if found else None

    def request(self, text):
        with open(os.path.join(self.out, "request.txt.tmp"), "w") as f:
            f.write(text + "\n")
        os.replace(os.path.join(self.out, "request.txt.tmp"), os.path.join(self.out, "request.txt"))
        self.wait(lambda: not os.path.exists(os.path.join(self.out, "request.txt")), 10, "request " + text)
        time.sleep(0.5)

    def centre(self):
        l, t, r, b = self.view3d()["rect"]
        return (l + r) // 2, (t + b) // 2

    def gesture(self, keys, button, path):
        """Holds the keys and the button along the path of screen points."""
        move_pointer(path[0][0], path[0][1])
        for k in keys:
            run("xdotool", "keydown", k)
        run("xdotool", "mousedown", str(button))
        for x, y in path[1:]:
            move_pointer(x, y)
            time.sleep(0.04)
        run("xdotool", "mouseup", str(button))
        for k in reversed(keys):
            run("xdotool", "keyup", k)
        time.sleep(0.4)

    def clip(self):
        head, _ = self.windows()
        return head.get("clip") if head else None


def line_path(x0, y0, x1, y1, steps=10):
    return [(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps) for i in range(steps + 1)]


def check_capture(png, ppm, size, background_corner=True):
    img = read_image(png, ppm)
    w, h, pixels = img.width, img.height, img.pixels
    if (w, h) != size:
        raise Failure("capture is %dx%d, wanted %dx%d" % (w, h, size[0], size[1]))
    px = lambda x, y: pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]
    centre = px(w // 2, h // 2)
    corner = px(2, 2)
    if sum(centre) < 150:
        raise Failure("the capture shows no mesh at its centre: %r" % (tuple(centre),))
    if background_corner and sum(corner) > 30:
        raise Failure("the capture's corner is not the black background: %r" % (tuple(corner),))
    covered = sum(1 for y in range(0, h, 4) for x in range(0, w, 4) if sum(px(x, y)) > 30)
    return covered / float(((w + 3) // 4) * ((h + 3) // 4))


def check_pane_drawn(img, rect, name, centre_covered=True):
    """The 3D pane of a screenshot shows a mesh: not one flat colour, shaded and, when
    centre_covered, the centre region unlike the corner (edits may cut a hole there)."""
    l, t, r, b = rect
    if r - l < 64 or b - t < 64 or l < 0 or t < 0 or r > img.width or b > img.height:
        raise Failure("%s: the 3D pane %r is not on the screen" % (name, rect))
    counts = {}
    samples = 0
    for y in range(t + 4, b - 4, 2):
        for x in range(l + 4, r - 4, 2):
            p = img.at(x, y)
            counts[p] = counts.get(p, 0) + 1
            samples += 1
    mode, most = max(counts.items(), key=lambda kv: kv[1])
    if most > 0.97 * samples:
        raise Failure("%s: the 3D pane is one flat colour %r (%.1f%% of it): its frames do not reach the screen"
                      % (name, mode, 100.0 * most / samples))
    if len(counts) < 12:
        raise Failure("%s: the 3D pane shows only %d colours: no shaded mesh" % (name, len(counts)))
    cx, cy = (l + r) // 2, (t + b) // 2
    centre = [img.at(x, y) for y in range(cy - 6, cy + 7, 3) for x in range(cx - 6, cx + 7, 3)]
    corner = img.at(l + 3, t + 3)
    if centre_covered and all(p == corner for p in centre):
        raise Failure("%s: the centre of the 3D pane is its background colour %r" % (name, corner))
    print("%s: 3D pane %dx%d shows %d colours, the most common %r on %.1f%%" %
          (name, r - l, b - t, len(counts), mode, 100.0 * most / samples))


def check_pane_matches_capture(img, rect, png, ppm):
    """The pane on the screen is the frame the window renders: compared with a capture of
    the pane's size, most pixels agree closely."""
    l, t, r, b = rect
    cap = read_image(png, ppm)
    if (cap.width, cap.height) != (r - l, b - t):
        raise Failure("capture is %dx%d, the pane %dx%d" % (cap.width, cap.height, r - l, b - t))
    close = total = 0
    for y in range(0, cap.height, 2):
        for x in range(0, cap.width, 2):
            a, c = img.at(l + x, t + y), cap.at(x, y)
            total += 1
            close += max(abs(a[i] - c[i]) for i in range(3)) <= 8
    if close < 0.95 * total:
        raise Failure("the 3D pane on the screen differs from the window's frame: %.1f%% of pixels agree"
                      % (100.0 * close / total))
    print("the 3D pane on the screen matches the window's frame on %.1f%% of pixels" % (100.0 * close / total))


def check_question_shot(v, img, title):
    """The overwrite question in its screenshot: where the X server shows it, drawn over
    the 3D pane (the pane's pixels under it are the dialog's, not the mesh's), with its
    Yes and No buttons drawn."""
    box = v.top(title)
    l, t, r, b = box["rect"]
    face = img.most_common((l + 4, t + 30, r - 4, b - 4), 2)
    expect(img.share((l + 4, t + 30, r - 4, b - 4), face) > 0.5,
           "the overwrite question at %s has no dialog face (most common %s)" % (box["rect"], face))
    for text in ("&Yes", "&No"):
        button = [w for w in v.find("Button") if w.get("text") == text]
        expect(len(button) == 1, "the question has one %s button: %d" % (text, len(button)))
        expect(len(img.colours(button[0]["rect"])) >= 4, "the %s button is not drawn at %s" % (text,
                                                                                               button[0]["rect"]))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    for tool in ("xdotool", "import", "convert"):
        need(tool)
    if not os.environ.get("DISPLAY"):
        raise Failure("no DISPLAY")
    exe, out = sys.argv[1], os.path.abspath(sys.argv[2])
    shaders = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(exe)))), "shaders")
    os.makedirs(out, exist_ok=True)
    sphere = os.path.join(out, "sphere.obj")
    cube = os.path.join(out, "cube.obj")
    write_sphere(sphere)
    write_cube(cube)
    v = Viewer(exe, out)
    try:
        v.start_viewer(sphere, shaders)
        vals = v.values()
        if vals["verts"] != "561" or vals["surfaces"] != "0/256;0/256":
            raise Failure("the sphere did not load as expected: %r" % vals)
        shot = v.screenshot("viewer-start")
        pane = v.view3d()["rect"]
        check_pane_drawn(shot, pane, "viewer-start")
        v.request("capture %d %d" % (pane[2] - pane[0], pane[3] - pane[1]))
        check_pane_matches_capture(shot, pane, os.path.join(out, "capture.png"), os.path.join(out, "capture-pane.ppm"))
        cx, cy = v.centre()

        # Rotate (left drag) and zoom (right drag); the cursor is free afterwards.
        pose0, scale0 = vals["pose"], float(vals["logRelScale"])
        v.gesture([], 1, line_path(cx, cy, cx + 60, cy + 20))
        v.wait(lambda: v.values()["pose"] != pose0, 10, "the model to rotate")
        v.gesture([], 3, line_path(cx, cy, cx, cy + 40))
        v.wait(lambda: abs(float(v.values()["logRelScale"]) - scale0) > 0.05, 10, "the zoom to change")
        # The cursor is released on the button-up message, which a loaded machine may
        # handle after the zoom has been reported.
        try:
            v.wait(lambda: v.clip() == "0,0,1280,1024", 10, "the cursor to be free")
        except Failure:
            raise Failure("the cursor is still confined after the drags: clip " + str(v.clip()))

        # The window's capture: the same frame as the window draws, at another size.
        v.request("capture 240 200")
        cover = check_capture(os.path.join(out, "capture.png"), os.path.join(out, "capture.ppm"), (240, 200))
        print("capture: %.2f of the picture covered by the mesh" % cover)

        # Facets of the lower half to surface 0 ("top") with shift-right drags.
        v.gesture(["shift"], 3, line_path(cx - 40, cy + 25, cx + 40, cy + 25, 16))
        v.wait(lambda: v.values()["surfaces"] != "0/256;0/256", 10, "facets to move to surface 0")
        top, bottom = (int(s.split("/")[1]) for s in v.values()["surfaces"].split(";"))
        if top + bottom != 512 or top <= 256:
            raise Failure("facets were not moved between the surfaces: " + v.values()["surfaces"])
        # Mark a vertex (ctrl-shift-right click), then delete vertices (ctrl-shift-middle drag).
        v.gesture(["ctrl", "shift"], 3, [(cx, cy - 30)])
        v.wait(lambda: v.values()["marked"] == "1", 10, "a marked vertex")
        v.gesture(["ctrl", "shift"], 2, line_path(cx - 20, cy - 10, cx + 20, cy - 10, 8))
        v.wait(lambda: int(v.values()["verts"]) < 561, 10, "vertices to be deleted")
        edited = v.values()
        shot = v.screenshot("viewer-edited")
        pane = v.view3d()["rect"]
        check_pane_drawn(shot, pane, "viewer-edited", False)
        v.request("capture %d %d" % (pane[2] - pane[0], pane[3] - pane[1]))
        check_pane_matches_capture(shot, pane, os.path.join(out, "capture.png"), os.path.join(out, "capture-edited.ppm"))

        # Save back through the Edit tab; the overwrite question is answered Yes.
        tabs = [w for w in v.find("SysTabControl32") if len(w.get("items", "").split(";")) == 6][0]
        items = [tuple(int(n) for n in r.split(",")) for r in tabs["items"].split(";")]
        l, t, r, b = items[3]
        v.click((l + r) // 2, (t + b) // 2)
        time.sleep(0.5)
        button = v.one("Button", winpath(sphere))
        v.click_window(button)
        question = v.wait(lambda: [w for w in v.find("#32770")], 10, "the overwrite question")[0]
        check_question_shot(v, v.screenshot("viewer-overwrite-question"), question.get("text", ""))
        v.key("Return")
        v.wait(lambda: not v.find("#32770"), 10, "the question to close")
        verts, faces = v.wait(lambda: read_obj_counts(sphere) if read_obj_counts(sphere)[0] != 561 else None, 10,
                              "the OBJ file to be written")
        surf_faces = sum(int(s.split("/")[0]) + int(s.split("/")[1]) for s in edited["surfaces"].split(";"))
        if verts != int(edited["verts"]) or faces != surf_faces:
            raise Failure("saved OBJ has %d vertices and %d faces, the viewer %s and %d" %
                          (verts, faces, edited["verts"], surf_faces))

        # Drop the cube on the view: it replaces the sphere.
        v.request("drop " + winpath(cube))
        v.wait(lambda: v.values()["verts"] == "8", 10, "the dropped cube")
        shot = v.screenshot("viewer-dropped")
        pane = v.view3d()["rect"]
        check_pane_drawn(shot, pane, "viewer-dropped")
        v.request("capture %d %d" % (pane[2] - pane[0], pane[3] - pane[1]))
        check_pane_matches_capture(shot, pane, os.path.join(out, "capture.png"), os.path.join(out, "capture-dropped.ppm"))
        v.request("capture 200 200")
        # The camera keeps the sphere's framing and the zoom, so the cube may fill the picture.
        check_capture(os.path.join(out, "capture.png"), os.path.join(out, "capture-cube.ppm"), (200, 200), False)
        os.replace(os.path.join(out, "capture.png"), os.path.join(out, "capture-cube.png"))

        # Reload the saved file through the Edit tab's button.
        button = v.one("Button", "reload original mesh")
        v.click_window(button)
        v.wait(lambda: v.values()["verts"] == edited["verts"], 10, "the saved mesh to reload")

        with open(os.path.join(out, "request.txt"), "w") as f:
            f.write("quit\n")
        deadline = Deadline(20)
        while v.proc.poll() is None and not deadline.passed():
            time.sleep(0.2)
        if v.proc.returncode != 0 or not os.path.exists(os.path.join(out, "returned.vymesh")):
            raise Failure("the viewer did not end cleanly (%s); its log ends: %s" %
                          (v.proc.returncode, " | ".join(v.log_tail(5))))
    finally:
        v.stop()
    print("view3d-test: all checks passed; screenshots in " + out)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("view3d-test: FAILED: %s" % e)
        sys.exit(1)
