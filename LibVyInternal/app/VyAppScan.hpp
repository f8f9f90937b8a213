// The "Scan" page of the Create tab: load a Wavefront OBJ scan of a head in a neutral
// expression, click six landmarks on it in the page's own 3D view, and replace the shape
// parts of the face coordinate by the scan fit. A three-page wizard on one step input:
// 0 load, 1 place markers, 2 create. The markers are the labelled surface points of the
// scan's first surface; their count picks the landmark asked for next.
//
// Everything runs on the GUI thread except the fit, which runs behind the progress dialog
// on its worker with a copy of the scan; its result is applied to the face coordinate on
// the GUI thread after the dialog returns. Only the view settings persist (under the
// store prefix + "ScanView").
#ifndef VY_APP_SCAN_HPP
#define VY_APP_SCAN_HPP

#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"
#include "image/VyImage.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "scanfit/VyNrrLpv.hpp"
#include "view3d/VyGuiApi3d.hpp"

#include <functional>
#include <memory>

namespace Vy {

// The description shown for landmark d (0..5) in the prompt.
String8 scanLandmarkDescription(size_t d);

// The prompt for the next landmark of the scan; empty without a surface or with all six.
String8 scanPrompt(Mesh const & scan);
// The data-directory name of the next landmark's picture, "gui/scan" + label + ".jpg";
// empty without a surface or with all six.
String8 scanIllustrationName(Mesh const & scan);
// That picture, loaded; empty when there is no name.
ImgRgba8 scanIllustration(Mesh const & scan);

// The fit the create button runs on the worker: fitSsmToScan with the marker names.
using ScanFitFn = std::function<ScanFit(Mesh const & scan, NrrCancelFn const & cancelled)>;

// The nodes of one page, shared by its actions.
struct ScanPane
{
    IPT<Sam3Coord> coord;
    IPT<uint64_t> step;
    IPT<Mesh> scan;
    OPT<Mat<double, 3, 2>> bounds;
    OPT<std::vector<Vec3F>> verts;
    OPT<String8> prompt;
    OPT<ImgRgba8> picture;
    std::shared_ptr<Gui3d> view;
    GuiPtr backRow; // "Back" and "Start Over", on pages 1 and 2
    GuiPtr root;
    ScanFitFn fit; // replaceable by tests
};

ScanPane buildScanPane(IPT<Sam3Coord> const & coord, String8 const & store);
GuiPtr guiScan(IPT<Sam3Coord> const & coord, String8 const & store);

// The actions bound to the page's controls.
void scanLoadAction(ScanPane const & pane);
void scanMarkAction(ScanPane const & pane, Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip);
void scanBackAction(ScanPane const & pane);
void scanStartOverAction(ScanPane const & pane);
void scanResetViewAction(ScanPane const & pane);
void scanCreateAction(ScanPane const & pane);

}

#endif
