/*
 * Decides whether an albedo map counts as transparent by its alpha.
 */
#include "view3d/VyRendMesh.hpp"

#include "image/VyImagePaint.hpp"

namespace Vy {

bool albedoHasTransparency(ImgRgba8 const & albedo) { return imgAnyAlphaBelow(albedo, 254); }

}
