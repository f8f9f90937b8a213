// The photo-fit extras of the data folder, all in the face model's texture layout L_ko
// (256 x 256, v upward, mirror-symmetric):
// - koH, koF, koP.egt: the detail bases of the image-stage fit, each mode one prior SD in
//   colour steps, mirror-symmetric (symmetric list) or antisymmetric (asymmetric list),
//   zero outside rows 39-229 and columns 32-223, mutually orthogonal within a file.
//   koH (common to every view): regional skin colour the colour model does not carry
//   (cheek redness, forehead, under-eye shadow, nose, lips, beard shadow) and their
//   left-right differences. koF (frontal photos): the shading a frontal camera records
//   under light from above, from the front or from one side (functions of the surface
//   normal). koP (profile photos): the shading of the side-facing surfaces a profile
//   camera records.
// - koFade.bmp: per texel the upper bound of the reconstruction weight, full where a
//   frontal camera sees the surface well, falling off toward grazing surfaces.
// - koMask.bmp: the texels a profile photo facing the image's right (the subject's right
//   side) may fill: surfaces facing the subject's right.
// - ko-iris-sample.png: 255 on the iris texels, 0 elsewhere.

#ifndef VY_DG_PHOTO_FIT_HPP
#define VY_DG_PHOTO_FIT_HPP

#include "VyDgWrite.hpp"

#include <string>

namespace Vy {

void writeDgPhotoFitExtras(DgModel const & model, std::string const & dir);

// Checks the extras of a data folder (ending in '/') through the program's readers and
// against ko.tri; raises naming the file.
void checkPhotoFitExtras(std::string const & dir);

}

#endif
