// Vy3PfSam: the photo fit's own copy of the statistical face model: the fit mesh, the
// mean colour map, the shape modes, the colour modes and three detail bases (common,
// frontal, profile), with the arithmetic that synthesises shapes and colours from their
// coefficients.
//
// Colour modes are kept compact: only the texels of rows 39..229 and columns 32..127 of
// the 256 x 256 colour map (the left half of the face), mirrored about the map's centre
// line (column x pairs with column 255 - x) when they are applied. Sums of modes are made
// in integers in units of 2^-18 of a colour step (fixed point), then turned into float
// once per texel. Colours are on the 0..255 scale.
//
// load fills a new model and replaces this one only when every file was read and
// checked, so a model is either whole or untouched. A loaded model is only read by the
// synthesis functions, which may run on many threads at once.
#ifndef VY3_PF_SAM_HPP
#define VY3_PF_SAM_HPP

#include "face/Vy3Egm.hpp"
#include "face/Vy3Egt.hpp"
#include "legacy/VyVimImg.hpp"
#include "model/VanSurface.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace Vy {

// The compact rectangle of a colour mode within a 256 x 256 map.
inline constexpr uint32_t pfColourSide = 256;
inline constexpr uint32_t pfCompactRow0 = 39;
inline constexpr uint32_t pfCompactRows = 191; // rows 39..229
inline constexpr uint32_t pfCompactCol0 = 32;
inline constexpr uint32_t pfCompactCols = 96;                                 // columns 32..127
inline constexpr uint32_t pfCompactBytes = pfCompactRows * pfCompactCols * 3; // 55008
// One colour step in fixed point.
inline constexpr double pfFixedOne = 262144.0; // 2^18
inline constexpr float pfFixedUnit = 1.0f / 262144.0f;

struct CompactColourMode
{
    float scale = 0.0f;
    std::vector<int8_t> bytes; // pfCompactBytes: red, green, blue per texel, row by row
    bool operator==(CompactColourMode const &) const = default;
};

// The compact form of one 256 x 256 EGT mode (internal check on the size).
CompactColourMode compactColourMode(ScmMode const & mode);

// Three fixed-point planes (red, green, blue), each 256 x 256.
using FixedPlanes = std::array<vimImg<int32_t>, 3>;
using FloatPlanes = std::array<vimImg<float>, 3>;

// The exponent of the response curve through which the fit renders the model colour:
// colour = 255 (plane / 255)^pfResponseExponent, planes in the colour map's byte values.
inline constexpr double pfResponseExponent = 1.4696143214411443;

struct Vy3PfSam
{
    VanSurface mesh;                                           // display pose
    FloatPlanes meanPlanes;                                    // 256 x 256, 0..255
    std::array<std::vector<SsmMode>, 2> shapeModes;            // symmetric, asymmetric; display frame
    std::vector<CompactColourMode> colourModes;                // symmetric colour modes
    std::array<std::vector<CompactColourMode>, 3> colourBases; // common, frontal, profile
    std::array<float, 256> responseTable{};

    // An empty model with its response table.
    Vy3PfSam();

    // Reads the seven model files in this order: fit mesh (TRI), mean colour map (BMP),
    // shape modes (EGM), colour modes, common, frontal and profile detail bases (EGT).
    // Returns true or raises a VyException naming the file that failed:
    // "Unable to read file" (any file missing, checked before reading; mesh or mean image
    // unusable), "SAM Mean BMP file
    // must be power of 2 dimensions, not" / "... must be 256 x 256 pixels, not" with
    // "(w,h)", "EGM file holds no shape modes", "EGM vertex count doesn't match",
    // "EGT file must hold 256 x 256 colour modes, not", and the readers' own errors.
    bool load(String8 const & meshPath, String8 const & meanPath, String8 const & modesPath, String8 const & colourPath,
              String8 const & commonPath, String8 const & frontalPath, String8 const & profilePath);

    // Kind 0 (shape): symmetric (part 0) or asymmetric (part 1) shape modes; kind 1
    // (colour): the colour modes for part 0 and none for part 1 (the colour model is
    // symmetric). Other kinds or parts: internal error.
    size_t modeCount(uint32_t kind, uint32_t part) const;

    // The deformed fit-mesh vertices (mesh + sum of b x mode, single precision) and their
    // unit normals (area-independent sums of the adjacent face normals). Coefficient
    // counts must equal the mode counts (internal check).
    void synthShape(std::vector<float> const & symm, std::vector<float> const & asym, std::vector<Vec3F> & verts,
                    std::vector<Vec3F> & normals) const;

    // synthShape's vertices at the listed indices only (each exactly as synthShape makes
    // it), every other entry the undeformed mesh vertex, and no normals: what a merit
    // that reads a few vertices needs. Indices must lie in the mesh (internal check).
    void synthVerts(std::vector<float> const & symm, std::vector<float> const & asym,
                    std::vector<uint32_t> const & only, std::vector<Vec3F> & verts) const;

    // The mean planes plus the colour modes at the coefficients, mirrored.
    FloatPlanes synthColour(std::vector<float> const & coeffs) const;
    // The same into 'out', whose storage is reused (a fit calls this once per evaluation).
    void synthColour(std::vector<float> const & coeffs, FloatPlanes & out) const;

    // The fixed-point delta of detail basis 0, 1 or 2 at the coefficients: three 256 x 256
    // images, zero outside the modes' rectangle and its mirror.
    FixedPlanes synthBasisDelta(uint32_t basis, std::vector<float> const & coeffs) const;
    void synthBasisDelta(uint32_t basis, std::vector<float> const & coeffs, FixedPlanes & out) const;

    // Response-mapped albedo: RGBA (alpha 255) of response(plane + G + P), G and P in
    // fixed point (planes, G and P all 256 x 256). NoGlobal leaves out G.
    vimImg<Vec4F> modelColour(FloatPlanes const & planes, FixedPlanes const & G, FixedPlanes const & P) const;
    vimImg<Vec4F> modelColourNoGlobal(FloatPlanes const & planes, FixedPlanes const & P) const;
    // modelColour into 'out', whose storage is reused.
    void modelColour(FloatPlanes const & planes, FixedPlanes const & G, FixedPlanes const & P,
                     vimImg<Vec4F> & out) const;

    // The response curve interpolated at v limited to 0..254.999.
    float response(float v) const;
};

// The reconstruction's fade (per-texel upper bound of the weight, 255 = full) and the mask
// of texels a profile photo may fill, each the red channel of a BMP file.
struct PfFadeMask
{
    vimImg<unsigned char> fade;
    vimImg<unsigned char> mask;
};

// Reads both images, fade first. Each must exist and be square with a power-of-two side
// that divides 256; otherwise a VyException naming the file: "Unable to read file",
// "Photofit fade or mask image must be square with a power of 2 side dividing 256, not"
// with "(w,h)", or the BMP reader's errors.
PfFadeMask loadFadeMask(String8 const & fadePath, String8 const & maskPath);

// Sum over modes i with a non-zero coefficient c_i of k_i x bytes, k_i = floor(c_i scale_i
// 2^18 + 0.5) (single precision, limited to the 32-bit range), accumulated in 64 bits and
// limited to the 32-bit range per element. The counts of modes and coefficients must
// agree (internal check); no modes gives an empty result.
std::vector<int32_t> accumulateModes(std::vector<CompactColourMode> const & modes, std::vector<float> const & coeffs);
// The same into 'out' (cleared when there are no modes), whose storage is reused; the
// 64-bit and block sums are per-thread scratch kept between calls.
void accumulateModes(std::vector<CompactColourMode> const & modes, std::vector<float> const & coeffs,
                     std::vector<int32_t> & out);

// Confidence of the colour texels: int(max(255 - 3 s, 0) + 0.5) with s = |G_r| + |G_g| +
// |G_b| in colour steps (0 when G is empty; otherwise G has the planes' size).
vimImg<unsigned char> confidenceMap(FloatPlanes const & planes, FixedPlanes const & G);

// A photo's texture T (8-bit RGBA, straight alpha, power-of-two sides, g times the planes'
// size) less the model colour C (8-bit RGBA at model size, enlarged by g), weighted by the
// texel confidence (1 with fullConfidence) x 1.8 and limited so that weight x alpha <= 1:
// out_c = (T_c - u C_c) t, out alpha = T alpha t, with u = T alpha / 255.
vimImg<Vec4F> photoResidual(FloatPlanes const & planes, FixedPlanes const & G, vimImg<Rgba8> const & C,
                            vimImg<Rgba8> const & T, bool fullConfidence);

}

#endif
