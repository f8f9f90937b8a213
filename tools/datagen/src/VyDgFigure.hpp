// The face model re-expressed as a stand-in Daz Studio figure: what the writers of the
// Genesis 1 to 8.1 folders (VyDgDaz) and of the Genesis 9 folder (VyDgDazG9) share.
//
// The face model is read from the data folder being written (photofit/ko.tri, ko.egm,
// ko.bmp, ko.egt, ko.vim) through the program's readers and brought into the display
// frame. A figure frame maps it to centimetres, +Y up, +Z front, +X the figure's left:
// the eye midpoint goes to the frame's origin and the eye distance to the figure's. The
// fit shape is the mapped mean; the base shape stretches the fit about the origin, so
// that a mean face still gives a morph; the shape modes carry the same scale, so the face
// coefficients mean the same change. Failures are VyExceptions that start with the
// writer's name of its data and name the face model file.

#ifndef VY_DG_FIGURE_HPP
#define VY_DG_FIGURE_HPP

#include "face/Vy3Sam.hpp"
#include "image/VyImage.hpp"
#include "mesh/Vy3dMesh.hpp"

#include <string>
#include <vector>

namespace Vy {

// The face model as the figure writers read it.
struct DgFaceSource
{
    std::string what; // the writer's name of its data, starting each failure message
    String8 ko;       // <dir>photofit/ko, the stem of the face model files
    Mesh mesh;        // ko.tri: its surface points carry the labelled points
    Ssm3 ssm;         // mean and shape modes in the display frame
    Vec3F eyeL, eyeR; // eye centres of the mean
};

// Reads the face model of the data folder dir (ending in '/'); the eye centres must differ.
DgFaceSource loadDgFaceSource(std::string const & dir, std::string const & what);

// The position of the face model's labelled point on the given vertices (the mean, a
// mapped shape or a mode: the same barycentric point of the same triangle).
Vec3F dgLabelPos(DgFaceSource const & src, std::vector<Vec3F> const & verts, String8 const & label);

// Per mode, the labelled points of that mode, in the order of the labels.
std::vector<SsmMode> dgLabelModes(DgFaceSource const & src, std::vector<SsmMode> const & modes,
                                  std::vector<String8> const & labels);

// The map from the display frame to a figure's frame.
struct DgFigureFrame
{
    double scale;  // centimetres per display unit
    Vec3F eyeMid;  // display frame
    Vec3F origin;  // figure frame position of the eye midpoint
    Vec3F stretch; // base shape = origin + stretch x (fit - origin), per axis

    Vec3F toFig(Vec3F p) const { return (p - eyeMid) * float(scale) + origin; }
    Vec3F toBase(Vec3F q) const
    {
        Vec3F const d = q - origin;
        return origin + Vec3F(stretch[0] * d[0], stretch[1] * d[1], stretch[2] * d[2]);
    }
};

// The frame that puts the face's eyes eyeDistance centimetres apart, their midpoint at origin.
DgFigureFrame dgFigureFrame(DgFaceSource const & src, double eyeDistance, Vec3F origin, Vec3F stretch);

// The face model in a figure frame: fit and base shapes (allVerts order) and the scaled
// symmetric and antisymmetric modes.
struct DgFigureShape
{
    std::vector<Vec3F> fit, base;
    std::vector<SsmMode> symm, asym;
};
DgFigureShape dgFigureShape(DgFaceSource const & src, DgFigureFrame const & frame);

// A mesh of just these vertices.
Mesh dgPointMesh(std::vector<Vec3F> verts);

// Writes the face colour model in the face model's own layout, so that its modes and warp
// map apply unchanged: <stem>.png (ko.bmp), <stem>.egt, <stem>.vim, and the fade mask
// <stem>_fade.jpg (256 x 256: black over the face, white at the border where the
// figure's own map is kept, a soft ramp between).
void writeDgFaceColour(DgFaceSource const & src, String8 const & stem);

// Checks the colour model written by writeDgFaceColour: an image, a warp map and 50 colour
// modes (the failure calls it "the <name> colour model"), and a readable fade mask.
void checkDgFaceColour(String8 const & stem, std::string const & what, std::string const & name);

// A ring of an eye image: the pixels whose distance from the centre, as a share of the
// side, lies in [inner, outer).
struct DgRing
{
    double inner, outer;
    Rgba8 colour;
};

// A square image of the background colour with the rings drawn on it; a pixel takes the
// first ring that holds it.
ImgRgba8 dgRingImage(unsigned size, Rgba8 back, std::vector<DgRing> const & rings);

}

#endif
