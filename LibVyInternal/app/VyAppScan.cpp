#include "app/VyAppScan.hpp"

#include "core/VyException.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "scanfit/VySsmLpv.hpp"
#include "view3d/Vy3dDisplay.hpp"
#include "view3d/VyCameraCtrls.hpp"

#include <algorithm>
#include <optional>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The markers are placed in order, each on whichever surface the click hit (a scan read
// from an OBJ file with groups has several): they are counted over every surface.
size_t placedCount(Mesh const & scan)
{
    size_t n = 0;
    for (Surf const & surf : scan.surfaces)
        n += surf.surfPoints.size();
    return n;
}

// Takes off the marker placed last (the one of the highest placed name), whatever its surface.
void removeLastMarker(Mesh & scan)
{
    size_t const count = placedCount(scan);
    if (count == 0)
        return;
    String8 const last = scanMarkerNames()[std::min<size_t>(count, 6) - 1];
    for (Surf & surf : scan.surfaces)
        for (auto it = surf.surfPoints.begin(); it != surf.surfPoints.end(); ++it)
            if (it->label == last) {
                surf.surfPoints.erase(it);
                return;
            }
    // Not found by name (points of other names): the last point of the last surface holding one.
    for (auto it = scan.surfaces.rbegin(); it != scan.surfaces.rend(); ++it)
        if (!it->surfPoints.empty()) {
            it->surfPoints.pop_back();
            return;
        }
}

bool hasFacets(Mesh const & scan)
{
    for (Surf const & surf : scan.surfaces)
        if (surf.numTriEquivs() > 0)
            return true;
    return false;
}

bool wantsLandmark(Mesh const & scan) { return !scan.surfaces.empty() && placedCount(scan) < 6; }

Mat<double, 3, 2> scanBounds(Mesh const & scan) { return pointBounds(scan.verts).cast<double>(); }

}
}

String8 scanLandmarkDescription(size_t d)
{
    static char const * const descs[6] = {"right exocanthion (outer corner of the right eye)",
                                          "right endocanthion (inner corner of the right eye)",
                                          "left endocanthion (inner corner of the left eye)",
                                          "left exocanthion (outer corner of the left eye)",
                                          "right corner of the mouth",
                                          "left corner of the mouth"};
    VY_ASSERT(d < 6);
    return descs[d];
}

String8 scanPrompt(Mesh const & scan)
{
    if (!VY_LOCAL::wantsLandmark(scan))
        return String8();
    return String8("Click on the ") + scanLandmarkDescription(VY_LOCAL::placedCount(scan)) +
           "\n\nmark: left-click\nrotate: left-click-drag\ntranslate: middle-click-drag (or "
           "shift-left-drag)\nscale: right-click-drag";
}

String8 scanIllustrationName(Mesh const & scan)
{
    if (!VY_LOCAL::wantsLandmark(scan))
        return String8();
    return String8("gui/scan") + scanMarkerNames()[VY_LOCAL::placedCount(scan)] + ".jpg";
}

ImgRgba8 scanIllustration(Mesh const & scan)
{
    String8 const name = scanIllustrationName(scan);
    return name.m_str.empty() ? ImgRgba8() : loadImage(dataDir() + name);
}

void scanLoadAction(ScanPane const & pane)
{
    std::optional<String8> const path = openFileDialog("Face mesh", {"obj"}, String8());
    if (!path)
        return;
    Mesh & scan = pane.scan.ref();
    setWaitCursor();
    scan = loadWObj(*path);
    if (scan.verts.empty()) {
        showMessageBox("Empty Mesh", *path + " has no vertices");
        return;
    }
    if (!VY_LOCAL::hasFacets(scan)) {
        // Points alone cannot be marked or fitted: the marking page would show nothing.
        showMessageBox("No Surface", *path + " has vertices but no faces\nLoad a scan saved as a surface mesh (with "
                                             "its 'f' lines), not as a point cloud");
        return;
    }
    pane.step.ref() = 1;
}

void scanMarkAction(ScanPane const & pane, Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip)
{
    Mesh const & scan = pane.scan.cref();
    if (!VY_LOCAL::wantsLandmark(scan))
        return;
    IPT<String8> const label = makeIPT(scanMarkerNames()[VY_LOCAL::placedCount(scan)]);
    // The scan's facets may turn either way (many scanners write them clockwise): the view
    // draws both sides, so a click takes the nearest surface under it, whichever its side.
    Gui3d::markSurfPoint(pane.view->meshes, label, viewport, pixel, worldToClip, pane.view->drawsBothSides());
    if (VY_LOCAL::placedCount(pane.scan.cref()) == 6)
        pane.step.ref() = 2;
}

void scanBackAction(ScanPane const & pane)
{
    if (VY_LOCAL::placedCount(pane.scan.cref()) > 0) {
        VY_LOCAL::removeLastMarker(pane.scan.ref());
        pane.step.ref() = 1;
    } else
        pane.step.ref() = 0;
}

void scanStartOverAction(ScanPane const & pane)
{
    if (VY_LOCAL::placedCount(pane.scan.cref()) > 0)
        for (Surf & surf : pane.scan.ref().surfaces)
            surf.surfPoints.clear();
    pane.step.ref() = 0;
}

void scanResetViewAction(ScanPane const & pane) { pane.view->pose.ref() = Quaternion<double>(); }

void scanCreateAction(ScanPane const & pane)
{
    // The worker gets a copy of the scan and hands back only the fit: the face coordinate
    // is written here, on the GUI thread, once the dialog has returned.
    auto const scan = std::make_shared<Mesh const>(pane.scan.cref());
    auto const result = std::make_shared<std::optional<ScanFit>>();
    ScanFitFn const fitFn = pane.fit;
    bool completed = false;
    try {
        completed =
            guiDialogProgress("Getting face shape from mesh", 2, [scan, result, fitFn](GuiProgressTick const & tick) {
                if (tick(true))
                    return;
                ScanFit fit = fitFn(*scan, [&tick] { return tick(false); });
                if (tick(true))
                    return;
                *result = std::move(fit);
            });
    }
    catch (VyExceptionUserError const & exc) {
        VyExceptionContext const & ctx = exc.contexts.at(0);
        showMessageBox(ctx.msg, ctx.data);
        return;
    }
    catch (VyExceptionUserCancel const &) {
        return;
    }
    if (!completed || !*result)
        return;
    ScanFit const & fit = **result;
    ScanFitVerdict const verdict = judgeScanFit(fit);
    if (!verdict.ok) {
        showMessageBox(verdict.caption, verdict.text);
        return;
    }
    std::vector<float> flat(fit.coeffs.begin(), fit.coeffs.end());
    Sam3Coord const fitted(flat);
    Sam3Coord & coord = pane.coord.ref();
    coord.part(0) = fitted.part(0);
    coord.part(1) = fitted.part(1);
}

ScanPane buildScanPane(IPT<Sam3Coord> const & coord, String8 const & store)
{
    ScanPane p;
    p.coord = coord;
    p.step = makeIPT(uint64_t(0));
    p.fit = [](Mesh const & scan, NrrCancelFn const & cancelled) {
        return fitSsmToScan(scanMarkerNames(), scan, cancelled);
    };
    p.scan = makeIPT(Mesh());
    p.bounds = link1<Mesh, Mat<double, 3, 2>>(p.scan, VY_LOCAL::scanBounds);
    p.verts = link1<Mesh, std::vector<Vec3F>>(p.scan, [](Mesh const & m) { return m.verts; });
    p.prompt = link1<Mesh, String8>(p.scan, scanPrompt);
    p.picture = link1<Mesh, ImgRgba8>(p.scan, scanIllustration);
    GuiPosedMeshes posed;
    posed.addMeshNoMaps(p.scan, p.verts, 1);
    p.view = std::make_shared<Gui3d>(makeIPT(posed.rendMeshes), true);
    // The controls pane only connects the view's camera, lighting and render options.
    (void)makeViewCtrls(*p.view, p.bounds, store + "ScanView");

    auto const shared = std::make_shared<ScanPane>(p);
    std::weak_ptr<ScanPane> const weak = shared;
    // The actions hold the pane's nodes through one shared record; the view's click
    // action holds it weakly so that the view does not keep itself alive.
    p.view->clickActions[clickActionIndex(0, false, false)] = [weak](Vec2UI vp, Vec2I px, Mat44F const & w2c) {
        if (auto const s = weak.lock())
            scanMarkAction(*s, vp, px, w2c);
    };
    shared->view = p.view;
    p.backRow = guiSplitH({guiButton("Back", [shared] { scanBackAction(*shared); }),
                           guiButton("Start Over", [shared] { scanStartOverAction(*shared); })});
    GuiPtr const page0 = guiSplitV(
        {guiText("Get face shape from a 3D scan (or other mesh)\n\nThe scan must be in the neutral expression\nIt must "
                 "be in Wavefront .OBJ format\nNo UVs or color maps required; shape only\nFor color, use the Photo tab "
                 "BEFORE this step\n"),
         guiButton("Load face scan", [shared] { scanLoadAction(*shared); })});
    GuiPtr const page1 =
        guiSplitV({guiSplitH({guiSplitV({p.backRow, guiTextSized(p.prompt, 40, 6),
                                         guiButton("Reset View", [shared] { scanResetViewAction(*shared); })}),
                              guiImageFrom(p.picture)}),
                   p.view});
    GuiPtr const page2 =
        guiSplitV({p.backRow, guiButton("Create shape from mesh", [shared] { scanCreateAction(*shared); }), p.view});
    p.root = guiSelect(p.step, {page0, page1, page2});
    // The record holds no pane: its buttons hold it, and a pane in it would close a cycle.
    return p;
}

GuiPtr guiScan(IPT<Sam3Coord> const & coord, String8 const & store) { return buildScanPane(coord, store).root; }

}
