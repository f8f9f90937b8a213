// Stand-in fit data of the Daz Studio Genesis 9 figure (tavrin/daz/Genesis9/).
//
// As for the older figures, the real Genesis 9 vertex orders and texture layouts are not
// public: the base figure is the face model re-expressed in a figure frame (centimetres,
// +Y up, +Z front, +X the figure's left) and slightly stretched, its registration model
// ("nrr-base") the unstretched face with the face model's 50/30 shape modes; the mouth
// mesh is the face model's vertices around the mouth, with its own registration model;
// the landmarks are the face model's labelled points under the landmark names; each eye
// mesh is a small ring around the eye centre with one joint at it. The head colour model
// is the face model's own, with a fade mask; the eye base map is a brown iris with its
// iris-region mask. Exports made from them are valid files that Daz Studio would not fit
// to a real figure.
#ifndef VY_DG_DAZ_G9_HPP
#define VY_DG_DAZ_G9_HPP

#include <string>

namespace Vy {

// Writes tavrin/daz/Genesis9/ into dir (ending in '/'); reads the face model already
// written there (photofit/ko.*).
void writeDgDazG9(std::string const & dir);

// Checks the folder through the program's readers: the file set; landmark labels that
// are landmark names, including the eight eye landmarks; one registration point per
// landmark; a joint in each eye mesh; registration models with at least as many points
// as their target meshes and 50/30 shape modes; base and registration differing; a head
// colour model with an image, a warp map and 50 colour modes; readable fade mask; an
// iris-region mask with a pixel of 255 and the eye map's aspect. Failures name the file.
void checkDgDazG9(std::string const & dir);

}

#endif
