// The camera panel of a 3D view, the box its camera frames, and the view-control tabs.
//
// makeCameraCtrls makes the view's camera inputs persistent (checked when restored), adds
// the lens angle, computes the CameraParams and the Camera the view renders from, and
// returns the "Camera" settings panel. The view's mouse handlers write the same inputs.
// GUI thread only.
#ifndef VY_CAMERA_CTRLS_HPP
#define VY_CAMERA_CTRLS_HPP

#include "gui/VyGuiApi.hpp"
#include "view3d/VyGuiApi3d.hpp"

#include <cstdint>

namespace Vy {

// Panel mode 0: "Unconstrained" by default; 1: "Pan / Tilt" by default; 2: "Pan / Tilt"
// by default with pan and tilt limited to +-90 degrees and no lens-angle slider. The view's
// panTiltMode and camera are replaced; configure the view before its window is made.
GuiPtr makeCameraCtrls(Gui3d & view, NPT<Mat<double, 3, 2>> const & bounds, String8 const & storePrefix,
                       uint32_t panelMode, bool editBoxes);

// The union box of the meshes' own (unposed) vertices, in doubles; the unit box when there
// is no vertex at all.
OPT<Mat<double, 3, 2>> linkBounds(std::vector<RendMesh> const & meshes);

// Camera (panel mode 0 with edit boxes), render (all flags) and lighting panels of the view
// as the tabs "Camera", "Rend" and "Lighting".
GuiPtr makeViewCtrls(Gui3d & view, NPT<Mat<double, 3, 2>> const & bounds, String8 const & storePrefix);

// The camera for the mode: in pan/tilt mode (0) the pose is Q(pan about y) Q(tilt about x)
// (degrees); otherwise the params' own pose.
Camera cameraOfMode(CameraParams params, uint64_t panTiltMode, Vec2D panTilt, Vec2UI viewport);

}

#endif
