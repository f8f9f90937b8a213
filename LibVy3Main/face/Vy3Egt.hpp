// The EGT file: the colour modes of a statistical colour model.
//
//   0 "VREGT003" | 8 H u32 (rows) | 12 W u32 (columns) | 16 S u32 (symmetric modes) |
//   20 A u32 (asymmetric modes) | 24 40 reserved bytes (written 0, skipped) |
//   64 S symmetric then A asymmetric modes, each a float32 scale and three planes of
//   W x H signed bytes (R, G, B), rows from the top, W bytes per row.
// The header gives the rows before the columns. Pixel (x, y) of a mode takes byte
// y W + x of each plane; its colour offset is scale x that byte.
//
// loadEgt and saveEgt are exact inverses. Every failure of the reader raises VyException
// naming the file.
#ifndef VY_3_EGT_HPP
#define VY_3_EGT_HPP

#include "core/VyString.hpp"
#include "image/VyImage.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

using Vec3SC = Mat<int8_t, 3, 1>; // signed 8-bit R, G, B

struct ScmMode
{
    float scale = 0.0f;
    Img<Vec3SC> image;
    bool operator==(ScmMode const &) const = default;
};

struct EgtModes
{
    Vec2UI dims; // width (W), height (H) of every mode, as the header gives them
    std::vector<ScmMode> symm;
    std::vector<ScmMode> asym;
    bool operator==(EgtModes const &) const = default;
};

// Reads an EGT file. Counts and sizes are checked against the file's size before anything
// is allocated. Failures: "File is not an .EGT file" (wrong magic), "EGT file is cut
// short", "EGT file is shorter than its header states", "EGT file has modes of zero
// size" (modes with W or H 0), "EGT file has a mode scale that is not a finite number".
EgtModes loadEgt(String8 const & path);

// Writes an EGT file atomically; every mode must have the dimensions 'dims' and a finite
// scale (internal error otherwise).
void saveEgt(EgtModes const & egt, String8 const & path);

// The stored form of a mode of colour offsets: the scale is the largest magnitude / 127
// (1 for an all-zero mode), each offset its nearest integer multiple. Offsets that are
// not finite numbers raise.
ScmMode quantiseScmMode(Img<Vec3F> const & offsets);

}

#endif
