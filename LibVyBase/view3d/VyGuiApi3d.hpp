// Gui3d: the platform-neutral description of a 3D view pane (a GuiBase), and the interaction operations
// that turn mouse and touch input of the view into edits of dataflow inputs.
//
// A Gui3d holds everything a 3D window needs to draw a list of RendMesh and to route input:
// the mesh list, the camera, lighting and render-option nodes (filled by the view panels),
// the camera inputs the mouse handlers write, the background image, and callbacks for edit
// panes. It owns no window and draws nothing. Copying it copies every handle (a copy shares
// the nodes, receptors, background inputs and capture object) and every function object by
// value. The window keeps its own copy, made when the GUI host makes the window: panels must
// configure the node before that; later changes of function objects do not reach the window,
// writes to shared nodes do.
//
// Mouse deltas are in pixels, x right, y down. Nothing is drawn here: the window repaints on
// its next update pass. GUI thread only.
#ifndef VY_GUI_API_3D_HPP
#define VY_GUI_API_3D_HPP

#include "dataflow/VyDataflow.hpp"
#include "gui/VyGuiApi.hpp"
#include "math/VyQuaternion.hpp"
#include "view3d/Vy3dCamera.hpp"
#include "view3d/VyBackgroundImage.hpp"
#include "view3d/VyLighting.hpp"
#include "view3d/VyRendMesh.hpp"
#include "view3d/VyRendOptions.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vy {

// The result of a pick: the facet under a pixel and the barycentric weights of the pixel on
// its three corners.
struct SurfHit
{
    uint64_t meshIdx = 0;     // into the RendMesh list
    uint64_t surfIdx = 0;     // into that mesh's surfaces
    uint32_t triEquivIdx = 0; // tri-equivalent facet index (tris, then each quad as two)
    Vec3F weights;            // of the facet's three corners

    bool operator==(SurfHit const &) const = default;
};

// The map from normalised device coordinates to pixel coordinates of a W x H viewport (pixel
// centres at integers, y down): x = (ndc.x + 1) W / 2 - 0.5, y = (1 - ndc.y) H / 2 - 0.5.
// A side of 0 is an internal error.
AxisAffine ndcToPixel(Vec2UI viewport);

// The facet nearest to the eye under the pixel, over the posed vertices: facets with no
// zero-length projected edge containing the pixel, nearest by interpolated clip depth (ties:
// the earlier mesh, surface, facet). With bothSides, as a view that draws both sides of every
// facet shows them, facets of either winding count; without, only those facing the viewer
// (projected corners counter-clockwise on the screen), as a view that culls the others shows
// them. A vertex with clip w <= 0 (at or behind the eye) makes every facet using it
// unpickable. Reads each mesh's 'mesh' and 'posedVerts' nodes.
std::optional<SurfHit> pickSurface(Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip,
                                   std::vector<RendMesh> const & meshes, bool bothSides);

// Whether a view with these render options draws both sides of every facet (its picks take
// either side): their twoSided, or the default (true) while no render panel connected them.
bool drawsBothSides(RPT<RendOptions> const & options);

// The corner of the hit facet with the largest weight, 0, 1 or 2; ties go to the lower corner.
uint32_t hitCorner(Vec3F const & weights);
// The vertex index of that corner in the hit surface's facet.
uint32_t hitVertex(SurfHit const & hit, Surf const & surf);

struct Gui3d : GuiBase
{
    struct VertIdx
    {
        bool valid = false;
        uint64_t meshIdx = 0; // into meshes
        uint64_t vertIdx = 0; // into that mesh's posed vertices

        bool operator==(VertIdx const &) const = default;
    };

    // Renders the view into an image of the given size (transparent background when asked);
    // set by the 3D window when it is made, shared by every copy of the node.
    struct Capture
    {
        std::function<ImgRgba8(Vec2UI size, bool transparentBackground)> fn;
    };

    using PixelFn = std::function<void(Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip)>;

    NPT<std::vector<RendMesh>> meshes; // drawn and picked
    NPT<uint64_t> panTiltMode;         // 0 pan and tilt, else unconstrained; set by the camera panel
    RPT<Lighting> lighting;            // source set by the lighting panel
    NPT<Camera> camera;                // set by the camera panel
    RPT<RendOptions> rendOptions;      // source set by the render panel
    IPT<double> detailStrength;        // detail-map modulation strength, 1.0
    bool limitPanTilt = false;         // clamp pan and tilt to -90..90 instead of wrapping
    BackgroundImage background;
    std::shared_ptr<Capture> capture;
    std::function<void(String8 const & path)> dropFileFn; // when set, files dropped on the view go here
    bool useD3d11_1 = false;                              // try feature level 11.1 (ordered transparency) first
    IPT<double> pan;                                      // degrees, pan/tilt mode
    IPT<double> tilt;                                     // degrees, pan/tilt mode
    IPT<Quaternion<double>> pose;                         // model rotation, unconstrained mode
    IPT<Vec2D> relTrans;                                  // model shift in half the largest box side
    IPT<double> logRelScale;                              // ln of the model's relative size
    IPT<Vec2UI> viewport;                                 // client size of the window, written on every resize
    IPT<String8> gpuDescription;                          // the machine's GPUs, one per line, written by the window
    std::function<void(bool flag, VertIdx const & vert, Vec3F const & displacement)> vertexDragFn;
    std::function<void(bool secondLight, Vec2I delta)> twoButtonDragFn;
    PixelFn shiftRightDragFn;             // every move with shift and right held
    PixelFn ctrlShiftMiddleDragFn;        // every move with control, shift and middle held
    std::array<PixelFn, 12> clickActions; // index clickActionIndex(button, shift, control)
    VertIdx dragVert;                     // grabbed by the last control-press (window's copy)

    Gui3d(NPT<std::vector<RendMesh>> meshes, bool useD3d11_1);

    // The 3D window, made by the host's maker for Gui3d from a copy of this node.
    GuiImplPtr makeImpl() const override;

    // Camera and background operations.
    // Pan/tilt mode: pan += dx / 3, tilt += dy / 3 degrees, then wrapped once into -180..180
    // (or clamped to -90..90 with limitPanTilt); unconstrained: pose = q pose with
    // q = normalised (1, 0.005 dy, 0.005 dx, 0).
    void rotate(Vec2I delta);
    // logRelScale += 0.005 dy, clamped to +-ln 20.
    void zoom(int dy);
    // Only with panTiltMode exactly 1: pose = r pose, r = normalised (1, 0, 0, 0.005 a).
    void roll(int a);
    // relTrans += (dx, -dy) / (400 exp(logRelScale)).
    void translate(Vec2I delta);
    // With a background picture and a viewport with area: offset += (dx / W, dy / H).
    void moveBackground(Vec2UI viewport, Vec2I delta);
    // With a background picture and a viewport with area: lnScale += dy / H.
    void scaleBackground(Vec2UI viewport, Vec2I delta);

    // Vertex editing: grabVertex picks the vertex under the pixel into dragVert (invalid on
    // a miss); dragVertex moves it on screen by the delta (in units of the larger viewport
    // side) at its depth and hands vertexDragFn the displacement in model space. A grabbed
    // vertex that no longer exists, or a position that cannot be projected, ignores the drag.
    // Picks as the view draws (drawsBothSides).
    void grabVertex(Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip);
    void dragVertex(bool flag, Vec2UI viewport, Vec2I delta, Mat44F const & worldToClip);

    // drawsBothSides of the view's render options.
    bool drawsBothSides() const;

    // A click action: places a labelled surface point where the pixel hits a surface of a mesh
    // whose node is an input (picked as pickSurface with bothSides). A non-empty label already
    // on the hit surface is moved there; otherwise a point is added. Writes a line to the log.
    // Nothing without a hit, without a label node, or for a computed mesh.
    static void markSurfPoint(NPT<std::vector<RendMesh>> const & meshes, NPT<String8> const & label, Vec2UI viewport,
                              Vec2I pixel, Mat44F const & worldToClip, bool bothSides);
};

// button 0 left, 1 middle, 2 right; shift and control held at release.
inline uint32_t clickActionIndex(uint32_t button, bool shift, bool control)
{
    return button * 4 + (shift ? 2 : 0) + (control ? 1 : 0);
}

// The bound on |logRelScale| that zooming keeps: ln 20.
double maxLogRelScale();

}

#endif
