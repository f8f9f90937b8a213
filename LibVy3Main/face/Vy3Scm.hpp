// The statistical colour model (Scm3) of one textured surface, and the colour synthesis:
// the colour map of a face (base image plus a weighted sum of colour modes, through a
// tone curve that depends on the gamma) and the detail map (the face's detail texture
// warped into the colour map's texture space, through a tone curve whose neutral value
// is 64).
//
// Colour maps and detail maps are computed in bands of rows on min(rows, hardware
// threads) threads when threads are allowed, joined before the call returns; inputs are
// only read. All arithmetic follows the single- and double-precision steps stated per
// function, so results do not depend on the number of threads.
#ifndef VY_3_SCM_HPP
#define VY_3_SCM_HPP

#include "face/Vy3Egt.hpp"
#include "face/Vy3Face.hpp"
#include "image/VyImage.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace Vy {

struct Scm3
{
    ImgRgba8 base;              // the mean colour map; empty when no image was found
    std::vector<ScmMode> modes; // the symmetric colour modes, in file order
    Img<Vec2F> vim;             // the detail warp map (see Vy3Vim.hpp); may be empty
    float gamma = 2.2f;

    // The detail map of a face's detail bytes: empty when the bytes are empty, the model
    // has no warp map, or the bytes do not decode as JPEG (then "WARNING: JFIF error." is
    // logged). A decoded image that is not square with a power-of-two side raises
    // "Detail texture has unexpected dimensions".
    ImgRgba8 xformDetail(std::vector<uint8_t> const & detail, bool threads = true) const;

    bool operator==(Scm3 const &) const = default;
};

// Loads a model by base name: the first existing image of base + "." + png, jpg, jpeg,
// tga, bmp; then base.egt (symmetric modes; the asymmetric ones are dropped) and
// base.vim when they exist. Without an image nothing else is read. A mode or warp map
// whose aspect ratio differs from the image's raises "Aspect ratio of base image and EGT
// does not match" or "Aspect ratio of base and VIM images do not match" (base name as
// data); reader errors name their files.
Scm3 loadScm3(String8 const & baseName);

// The mode sum: sum over i of coefficient i x scale i x mode i, per pixel and channel in
// float; empty without modes. Mode and coefficient counts must agree ("scmMac
// modes.size() != coeffs.size()", data "modes,coeffs"); modes of other dimensions than
// the first are internal errors. The result does not depend on 'threads'.
Img<Vec3F> scmMac(std::vector<ScmMode> const & modes, std::vector<float> const & coeffs, bool threads = false);

// The colour map: per pixel of the base image and per channel R, G, B,
// trunc(powf(clamp(c + s, 0, 255) / 255, 2.6 / gamma) x 255 + 0.5), where c is the base
// value and s the mode sum sampled bilinearly (clamped corners) at the pixel's unit
// position (0 without a mode sum); alpha is the base's. Empty base: empty result.
ImgRgba8 scmColorMap(ImgRgba8 const & base, Img<Vec3F> const & modeSum, float gamma, bool threads = true);
// The same into 'out', whose storage is reused when it already has the base's size (a
// slider move then allocates nothing); 'out' must not be 'base'.
void scmColorMap(ImgRgba8 const & base, Img<Vec3F> const & modeSum, float gamma, ImgRgba8 & out, bool threads = true);

// The tone curves' exponents times the model's gamma: the colour map shows a colour value
// c as 255 (c / 255)^(scmColourTone / gamma), the detail map turns a detail value d into
// the factor (d / 64)^(scmDetailTone / gamma) on it.
inline constexpr double scmColourTone = 2.6;
inline constexpr double scmDetailTone = 1.45;

// The detail tone table: entry i = trunc(min((i / 64)^(1.45 / gamma) x 64 + 0.5, 255)),
// in double; entry 64 is 64 for every gamma.
std::array<uint8_t, 256> detailToneTable(float gamma);

// Resamples the decoded detail image (square, side D) through the warp map into 'out',
// of the warp map's size times f = clamp(D / 256, 1, 8) per axis. Texels whose warp
// corners (those not (-1, -1)) weigh less than 0.9 get R = G = B = 64 and alpha 255.
void warpDetailByVim(Img<Vec2F> const & vim, ImgRgba8 const & detail, ImgRgba8 & out, bool threads = true);

// The full colour map with detail: scmMac of part 2, scmColorMap, then imgModulate by
// the detail map at the strength (an empty detail map leaves the map as it is).
ImgRgba8 applyScm(Scm3 const & model, Sam3Coord const & coord, ImgRgba8 const & detail, float strength,
                  bool threads = true);

// The per-channel gains that best map image A onto image B under the mask in the
// least-squares sense: sum(b a m) / sum(a^2 m) over the mask's pixels, A and B sampled
// bilinearly at the mask pixels' unit positions, m = mask / 255. A channel whose
// denominator is 0 (an empty mask, or A black under it) gets gain 1. Empty inputs are
// internal errors.
Vec3D colorGainUnderMask(ImgRgba8 const & imgA, ImgRgba8 const & imgB, ImgUC const & mask);

// "main/InternalBaseFaceSkinSample.png" of the data directory, grey, sampled at every
// position of the map (imgSampleGrey).
ImgUC loadSkinSample(Img<Vec2F> const & positions);

}

#endif
