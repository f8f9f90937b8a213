// Stand-in fit data of the Daz Studio Genesis 1 to 8.1 figures (tavrin/daz/Genesis<v><s>/).
//
// The real figures' vertex orders and texture layouts are not public, so every figure
// folder holds the face model itself, re-expressed as a figure: its vertices in a
// figure frame (centimetres, +Y up, +Z front, +X the figure's left, eyes at the figure's
// eye height), its 50 symmetric and 30 antisymmetric shape modes carried by the same
// scale (so the face coefficients mean the same change), a base figure shape that
// differs from the fit mean by a small per-figure stretch (so a mean face still gives a
// morph), the two eye centres with their modes, the face colour model in the face
// model's own texture layout, an eye colour model, a fade mask and default base maps.
// The stand-in figures have no eye surfaces of their own, so the spherical-eye modes equal
// the default ones. Exports made from them are valid files that Daz Studio would not fit
// to a real figure.
//
// The writer reads the face model files already written into the data folder
// (photofit/ko.tri, ko.egm, ko.bmp, ko.egt, ko.vim) through the program's readers.

#ifndef VY_DG_DAZ_HPP
#define VY_DG_DAZ_HPP

#include <string>
#include <vector>

namespace Vy {

struct DgDazFigure
{
    std::string folder;             // "Genesis8F"
    std::vector<std::string> parts; // body parts besides the face, in export order
};

// The 10 figure folders: Genesis 1, 2, 3, 8 and 8.1, female then male each.
std::vector<DgDazFigure> const & dgDazFigures();

// Writes tavrin/daz/<folder>/ for every figure into dir (ending in '/').
void writeDgDazFigures(std::string const & dir);

// Checks every figure folder through the program's readers: the file set, equal vertex
// counts of base, fit mean and both mode files, 50/30 shape modes, two eye centres, a
// face colour model with 50 colour modes and a warp map, readable fade mask, eye model
// and base maps, and a base shape that differs from the fit mean.
void checkDgDazFigures(std::string const & dir);
// The same checks for the given figures only.
void checkDgDazFigures(std::string const & dir, std::vector<DgDazFigure> const & figures);

}

#endif
