// Operations that carry a synthesised face onto another figure's assets: the eye
// transforms that place eye meshes in a face from two landmark sets, and the mean and
// shift of colour under a mask (used to bring an eye texture's iris towards a colour
// measured on the face).
#ifndef VY_APPLY_HPP
#define VY_APPLY_HPP

#include "image/VyImage.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace Vy {

struct IdVec3F
{
    int32_t id = 0; // a landmark id (VyAnthropometry)
    Vec3F pos;
};

// p -> scale p + trans.
struct EyeXform
{
    float scale = 1.0f;
    Vec3F trans;
    bool operator==(EyeXform const &) const = default;
};

// For each eye (left first) the scale and translation that carry the eye of the landmark
// positions onto the target points (entry i of 'points' is the target of landmark i):
// the scale from the eye's width (inner to outer corner), the corners' midpoint onto the
// targets' x midpoint, height and depth moved by the mean offset of the four eye points.
// Lists of different lengths or a missing eye landmark are internal errors; an eye whose
// landmark corners coincide (zero width) raises "Unable to fit eye: its corners coincide".
std::array<EyeXform, 2> fitEyeXforms(std::vector<IdVec3F> const & landmarks, std::vector<Vec3F> const & points);

// The mean R, G, B of the image pixels under the mask's pixels of value 255 (the image
// sampled at the matching position; one aspect ratio, else internal error). No such
// pixel is an internal error. Sums are taken in 64 bits.
Vec3D meanColorUnderMask(ImgRgba8 const & img, ImgUC const & mask);

// Adds shift x mask / 255 to R, G, B of every pixel (mask sampled at the matching
// position, each axis scaled by its own ratio), clamped to 0..255; alpha stays.
void shiftColorMasked(Vec3D shift, ImgUC const & mask, ImgRgba8 & img);

}

#endif
