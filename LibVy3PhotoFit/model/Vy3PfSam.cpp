/*
 * Loads a face model of mesh, mean colour, shape modes and colour modes, and synthesises shapes
 * and colour images from coefficient vectors. Shape is the mean mesh plus weighted vertex offsets.
 * Colour modes are cut to a compact rectangle of one half of the image, summed in fixed point by
 * accumulateModes and spread to both halves, either onto the mean or into separate delta images.
 * The colour functions then add those planes and deltas and pass the sum through a tabulated
 * response curve. The residual compares the enlarged result with a photo texture, weighted by a
 * confidence drawn from the global delta. A model must be loaded before it is used for synthesis.
 */
#include "model/Vy3PfSam.hpp"
#include "core/VyScratchPool.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Sam.hpp"
#include "io/VyFileOps.hpp"
#include "legacy/VyBmp.hpp"
#include "legacy/VyVimImgOps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// A power of two has a single bit set, so subtracting 1 clears it: 256 & 255 is 0, while 300 & 299
// is not. Zero would pass the bit test and is excluded by v > 0.
bool isSamPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

String8 sizeText(int64_t w, int64_t h) { return "(" + toStrSigned(w) + "," + toStrSigned(h) + ")"; }

// The summed modes of the colour syntheses, kept between calls.
ScratchPool<std::vector<int32_t>> & sumPool()
{
    static ScratchPool<std::vector<int32_t>> pool;
    return pool;
}

int32_t clampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A file without modes passes the size check and gives an empty list, which the syntheses treat as
// no change. Symmetric modes come first and asymmetric ones after them, and the coefficient
// vectors must follow that order.
std::vector<CompactColourMode> loadCompactModes(String8 const & path, bool withAsym)
{
    EgtModes const egt = loadEgt(path);
    if ((!egt.symm.empty() || !egt.asym.empty()) && !(egt.dims[0] == pfColourSide && egt.dims[1] == pfColourSide))
        throw VyException("EGT file must hold 256 x 256 colour modes, not",
                          path + " " + sizeText(egt.dims[0], egt.dims[1]));
    std::vector<CompactColourMode> out;
    for (ScmMode const & m : egt.symm)
        out.push_back(compactColourMode(m));
    if (withAsym)
        for (ScmMode const & m : egt.asym)
            out.push_back(compactColourMode(m));
    return out;
}

// Adds the fixed-point sum of one compact rectangle to both halves of the three images.
void scatterMirrored(std::vector<int32_t> const & acc, FixedPlanes & out)
{
    // The values are assigned, so whatever the images held at these texels is replaced, and texels
    // outside the rectangle and its mirror are left alone. Column x is copied to 255 - x in the
    // same row, for example 10 to 245.
    for (uint32_t r = 0; r < pfCompactRows; ++r) {
        uint32_t const y = r + pfCompactRow0;
        for (uint32_t x = pfCompactCol0; x < pfCompactCol0 + pfCompactCols; ++x) {
            // The sums keep the layout of compactColourMode: row by row, three components per
            // texel.
            size_t const base = 3 * (size_t(pfCompactCols) * r + (x - pfCompactCol0));
            for (size_t c = 0; c < 3; ++c) {
                out[c].xy(x, y) = acc[base + c];
                out[c].xy(pfColourSide - 1 - x, y) = acc[base + c];
            }
        }
    }
}

}
}

CompactColourMode compactColourMode(ScmMode const & mode)
{
    VY_ASSERT_M(mode.image.width() == pfColourSide && mode.image.height() == pfColourSide,
                "compactColourMode: mode is not 256 x 256");
    CompactColourMode out;
    out.scale = mode.scale;
    out.bytes.reserve(pfCompactBytes);
    // The order of row, column and component fixes the layout that scatterMirrored and synthColour
    // index, so all three must change together. The scale is kept apart, which leaves the bytes
    // exact until the modes are summed.
    for (uint32_t y = pfCompactRow0; y < pfCompactRow0 + pfCompactRows; ++y)
        for (uint32_t x = pfCompactCol0; x < pfCompactCol0 + pfCompactCols; ++x) {
            Vec3SC const & px = mode.image.xy(x, y);
            out.bytes.push_back(px[0]);
            out.bytes.push_back(px[1]);
            out.bytes.push_back(px[2]);
        }
    return out;
}

Vy3PfSam::Vy3PfSam()
{
    double const inv255 = 0.00392156862745098;
    // Tabulating the curve at the 256 whole levels spares response() a call to pow for every
    // channel of every texel.
    for (size_t i = 0; i < 256; ++i)
        responseTable[i] = float(255.0 * std::pow(double(i) * inv255, pfResponseExponent));
}

bool Vy3PfSam::load(String8 const & meshPath, String8 const & meanPath, String8 const & modesPath,
                    String8 const & colourPath, String8 const & commonPath, String8 const & frontalPath,
                    String8 const & profilePath)
{
    // Every file must be there before any is read, so a missing one is named at once.
    for (String8 const * p : {&meshPath, &meanPath, &modesPath, &colourPath, &commonPath, &frontalPath, &profilePath})
        if (!pathExists(*p))
            throw VyException("Unable to read file", *p);
    // Everything is read into a local model and moved into this object at the very end, so an
    // exception part way leaves the current model as it was. Failures throw; the function does not
    // return false.
    Vy3PfSam model;
    String8 why;
    if (!model.mesh.load(meshPath, &why)) {
        VyException exc(why, meshPath);
        exc.addContext("Unable to read file", meshPath);
        throw exc;
    }

    vimImg<Rgba8> mean;
    if (!loadBmp(meanPath, mean))
        throw VyException("Unable to read file", meanPath);
    // The two size checks give different messages: a 300 x 300 image stops at this one, a 512 x
    // 512 image at the next.
    if (!VY_LOCAL::isSamPow2(mean.width) || !VY_LOCAL::isSamPow2(mean.height))
        throw VyException("SAM Mean BMP file must be power of 2 dimensions, not",
                          VY_LOCAL::sizeText(mean.width, mean.height) + " " + meanPath);
    if (mean.width != int32_t(pfColourSide) || mean.height != int32_t(pfColourSide))
        throw VyException("SAM Mean BMP file must be 256 x 256 pixels, not",
                          VY_LOCAL::sizeText(mean.width, mean.height) + " " + meanPath);
    for (size_t c = 0; c < 3; ++c)
        vimChannelToFloat(c, mean, model.meanPlanes[c]);

    loadEgm(modesPath, model.shapeModes[0], model.shapeModes[1]);
    if (model.shapeModes[0].empty() && model.shapeModes[1].empty())
        throw VyException("EGM file holds no shape modes", modesPath);
    // The syntheses index a mode by mesh vertex, so a mode of another length would be read out of
    // step with the mesh or past its end.
    for (auto const & modes : model.shapeModes)
        if (!modes.empty() && modes.front().size() != model.mesh.verts.size())
            throw VyException("EGM vertex count doesn't match", modesPath);
    // Modes are offsets and not positions, so they take the rotation and scale of the model
    // transform but not its translation, which would otherwise shift the face with every
    // coefficient.
    Similarity const xf = modelXform();
    Mat33F const lin = (xf.rot.asMatrix() * xf.scale).cast<float>();
    for (auto & modes : model.shapeModes)
        for (SsmMode & mode : modes)
            for (Vec3F & d : mode)
                d = lin * d;

    // Asymmetric modes in the main colour file are dropped, in line with modeCount reporting none
    // for that part. The three bases below keep theirs.
    model.colourModes = VY_LOCAL::loadCompactModes(colourPath, false);
    model.colourBases[0] = VY_LOCAL::loadCompactModes(commonPath, true);
    model.colourBases[1] = VY_LOCAL::loadCompactModes(frontalPath, true);
    model.colourBases[2] = VY_LOCAL::loadCompactModes(profilePath, true);
    *this = std::move(model);
    return true;
}

// Gives the coefficient counts that the synthesis functions insist on: kind 0 is shape and kind 1
// colour, part 0 symmetric and part 1 asymmetric.
size_t Vy3PfSam::modeCount(uint32_t kind, uint32_t part) const
{
    VY_ASSERT_M(kind <= 1, "modeCount: kind above 1");
    VY_ASSERT_M(part <= 1, "modeCount: part above 1");
    if (kind == 0)
        return shapeModes[part].size();
    // Colour is symmetric only: the asymmetric colour part has no coefficients.
    return part == 0 ? colourModes.size() : 0;
}

// Starts from the mean mesh, adds each mode times its coefficient, then rebuilds the vertex
// normals from the displaced triangles. Both outputs are overwritten, so their buffers can be
// reused between calls.
void Vy3PfSam::synthShape(std::vector<float> const & symm, std::vector<float> const & asym, std::vector<Vec3F> & verts,
                          std::vector<Vec3F> & normals) const
{
    VY_ASSERT_M(symm.size() == shapeModes[0].size() && asym.size() == shapeModes[1].size(),
                "synthShape: coefficient counts differ from the mode counts");
    verts = mesh.verts;
    std::vector<float> const * coeffs[2] = {&symm, &asym};
    for (size_t part = 0; part < 2; ++part)
        for (size_t i = 0; i < shapeModes[part].size(); ++i) {
            float const b = (*coeffs[part])[i];
            if (b == 0.0f)
                continue;
            SsmMode const & mode = shapeModes[part][i];
            for (size_t v = 0; v < verts.size(); ++v)
                verts[v] += mode[v] * b;
        }
    normals.assign(verts.size(), Vec3F());
    for (Vec3UI const & t : mesh.tris) {
        Vec3F const & a = verts[t[0]];
        Vec3F n = cross(Vec3F(verts[t[1]] - a), Vec3F(verts[t[2]] - a));
        float const len = n.len();
        // Face normals are brought to unit length before summing, so a large triangle weighs no
        // more than a small one at a shared vertex. A triangle without area adds nothing.
        n = len > 0.0f ? n * (1.0f / len) : Vec3F();
        for (size_t k = 0; k < 3; ++k)
            normals[t[k]] += n;
    }
    for (Vec3F & n : normals) {
        float const len = n.len();
        // A vertex that belongs to no triangle, or whose face normals cancel out, keeps a zero
        // normal and is not divided by zero.
        if (len > 0.0f)
            n = n * (1.0f / len);
    }
}

// A cheaper synthShape for callers that need a few vertices. Vertices not listed stay at their
// mean position, so the result is meaningful at the listed indices alone.
void Vy3PfSam::synthVerts(std::vector<float> const & symm, std::vector<float> const & asym,
                          std::vector<uint32_t> const & only, std::vector<Vec3F> & verts) const
{
    VY_ASSERT_M(symm.size() == shapeModes[0].size() && asym.size() == shapeModes[1].size(),
                "synthVerts: coefficient counts differ from the mode counts");
    verts = mesh.verts;
    std::vector<float> const * coeffs[2] = {&symm, &asym};
    // An index may appear only once in the list: the sum starts from verts[v], so a second visit
    // would add the displacement again.
    for (uint32_t const v : only) {
        VY_ASSERT_M(v < verts.size(), "synthVerts: vertex index outside the mesh");
        // The same additions in the same order as synthShape's for this vertex.
        Vec3F p = verts[v];
        for (size_t part = 0; part < 2; ++part)
            for (size_t i = 0; i < shapeModes[part].size(); ++i) {
                float const b = (*coeffs[part])[i];
                if (b == 0.0f)
                    continue;
                p += shapeModes[part][i][v] * b;
            }
        verts[v] = p;
    }
}

std::vector<int32_t> accumulateModes(std::vector<CompactColourMode> const & modes, std::vector<float> const & coeffs)
{
    std::vector<int32_t> out;
    accumulateModes(modes, coeffs, out);
    return out;
}

// Computes, for each byte position, the sum of coefficient x scale x byte in fixed point with 18
// fraction bits. Integer sums do not depend on the order of addition, which is what allows the
// blocks below.
void accumulateModes(std::vector<CompactColourMode> const & modes, std::vector<float> const & coeffs,
                     std::vector<int32_t> & out)
{
    VY_ASSERT_M(modes.size() == coeffs.size(), "accumulateModes: mode and coefficient counts differ");
    // An empty result tells the colour syntheses that there is nothing to add.
    if (modes.empty()) {
        out.clear();
        return;
    }
    size_t const len = modes.front().bytes.size();
    VY_ASSERT_M(len % 4 == 0, "accumulateModes: length not a multiple of 4");
    // Modes are added in blocks into 32-bit sums, as many per block as keep every partial
    // sum within 32 bits whatever the bytes (sum of |k| x 128 below 2^31); each block is
    // then added to the 64-bit total. The result equals the plain 64-bit sum, and the
    // 32-bit inner loop is several times faster.
    // The sums are large enough that allocating them per call dominated short evaluations:
    // they are kept between calls.
    static ScratchPool<std::vector<int64_t>> accPool;
    static ScratchPool<std::vector<int32_t>> blockPool;
    ScratchPool<std::vector<int64_t>>::Lease const accLease = accPool.lease();
    ScratchPool<std::vector<int32_t>>::Lease const blockLease = blockPool.lease();
    std::vector<int64_t> & acc = *accLease;
    std::vector<int32_t> & block = *blockLease;
    // Pooled buffers still hold the sums of an earlier call, so both are zeroed before use.
    acc.assign(len, 0);
    block.assign(len, 0);
    // The largest magnitude that any element of the current block could have reached, whatever the
    // bytes were.
    int64_t blockBound = 0;
    bool blockUsed = false;
    auto const flush = [&]() {
        if (!blockUsed)
            return;
        for (size_t j = 0; j < len; ++j) {
            acc[j] += block[j];
            // The block is cleared while it is added, ready for the next run of modes.
            block[j] = 0;
        }
        blockBound = 0;
        blockUsed = false;
    };
    constexpr int64_t blockLimit = int64_t(std::numeric_limits<int32_t>::max());
    for (size_t i = 0; i < modes.size(); ++i) {
        float const c = coeffs[i];
        if (c == 0.0f)
            continue;
        VY_ASSERT_M(modes[i].bytes.size() == len, "accumulateModes: modes of different lengths");
        // Adding 0.5 before floor rounds to the nearest step: a coefficient of 0.5 and a scale of
        // 0.001 give 131.07, hence k = 131.
        float kf = std::floor(c * modes[i].scale * 262144.0f + 0.5f);
        // A product that is not a number is dropped here, because neither the clamp nor the
        // integer conversion below could handle it.
        if (!(kf == kf))
            kf = 0.0f;
        // The upper limit is the largest float below 2^31. The integer maximum 2147483647 has no
        // exact float and would round up to 2^31, which overflows the conversion.
        kf = std::clamp(kf, -2147483648.0f, 2147483520.0f);
        int64_t const k = int32_t(kf);
        int8_t const * bytes = modes[i].bytes.data();
        // A signed byte reaches 128 in magnitude, so |k| x 128 bounds what this mode can add. With
        // k = 1000000 that is 128 million, and 16 such modes fit in one block.
        int64_t const bound = (k < 0 ? -k : k) * 128;
        // This is the case for |k| of 16777216 and above. The pending block can stay as it is,
        // since both paths end in the same total.
        if (bound > blockLimit) {
            // Too large for any block: straight into the 64-bit total.
            for (size_t j = 0; j < len; ++j)
                acc[j] += k * bytes[j];
            continue;
        }
        // The flush has to come before the addition; afterwards a 32-bit sum might already have
        // overflowed.
        if (blockBound + bound > blockLimit)
            flush();
        blockBound += bound;
        blockUsed = true;
        int32_t const k32 = int32_t(k);
        int32_t * b = block.data();
        for (size_t j = 0; j < len; ++j)
            b[j] += k32 * int32_t(bytes[j]);
    }
    // The last block has not reached the total yet; without this flush its modes would be lost.
    flush();
    out.resize(len);
    // Totals beyond 32 bits stop at the limits and do not wrap round to the opposite sign.
    for (size_t j = 0; j < len; ++j)
        out[j] = VY_LOCAL::clampToInt32(acc[j]);
}

FloatPlanes Vy3PfSam::synthColour(std::vector<float> const & coeffs) const
{
    FloatPlanes planes;
    synthColour(coeffs, planes);
    return planes;
}

void Vy3PfSam::synthColour(std::vector<float> const & coeffs, FloatPlanes & planes) const
{
    ScratchPool<std::vector<int32_t>>::Lease const lease = VY_LOCAL::sumPool().lease();
    std::vector<int32_t> & acc = *lease;
    accumulateModes(colourModes, coeffs, acc);
    // The mean is copied before the early return, so a model without colour modes yields the plain
    // mean whatever planes held before.
    planes = meanPlanes;
    if (acc.empty())
        return;
    VY_ASSERT_M(acc.size() == pfCompactBytes, "synthColour: colour modes are not compact");
    size_t const w = size_t(planes[0].width);
    for (uint32_t r = 0; r < pfCompactRows; ++r) {
        uint32_t const y = r + pfCompactRow0;
        for (uint32_t x = pfCompactCol0; x < pfCompactCol0 + pfCompactCols; ++x) {
            size_t const base = 3 * (size_t(pfCompactCols) * r + (x - pfCompactCol0));
            for (size_t c = 0; c < 3; ++c) {
                float const d = float(acc[base + c]) * pfFixedUnit;
                planes[c].xy(x, y) += d;
                // The same difference goes to the mirrored column, so the coefficients change both
                // halves alike and any asymmetry in the result comes from the mean.
                planes[c].xy(w - 1 - x, y) += d;
            }
        }
    }
}

FixedPlanes Vy3PfSam::synthBasisDelta(uint32_t basis, std::vector<float> const & coeffs) const
{
    VY_ASSERT_M(basis < 3, "synthBasisDelta: basis index above 2");
    FixedPlanes out;
    synthBasisDelta(basis, coeffs, out);
    return out;
}

void Vy3PfSam::synthBasisDelta(uint32_t basis, std::vector<float> const & coeffs, FixedPlanes & out) const
{
    VY_ASSERT_M(basis < 3, "synthBasisDelta: basis index above 2");
    // The scatter below writes only the compact rectangle and its mirror, and nothing at all when
    // the basis has no modes, so a reused output must be zeroed first.
    for (auto & img : out) {
        img.resize(pfColourSide, pfColourSide);
        std::fill(img.pixels.begin(), img.pixels.end(), 0);
    }
    ScratchPool<std::vector<int32_t>>::Lease const lease = VY_LOCAL::sumPool().lease();
    std::vector<int32_t> & acc = *lease;
    accumulateModes(colourBases[basis], coeffs, acc);
    if (acc.empty())
        return;
    VY_ASSERT_M(acc.size() == pfCompactBytes, "synthBasisDelta: basis modes are not compact");
    VY_LOCAL::scatterMirrored(acc, out);
}

float Vy3PfSam::response(float v) const
{
    // Not a number counts as 0. The upper limit lies just under 255 so that entry i + 1 still
    // exists: 300 becomes 254.999, with i = 254 and its neighbour 255.
    float const g = std::clamp(v == v ? v : 0.0f, 0.0f, 254.999f);
    size_t const i = size_t(g);
    float const f = g - float(i);
    // Linear interpolation between neighbouring entries: 100.25 takes 0.75 of entry 100 and 0.25
    // of entry 101.
    return (1.0f - f) * responseTable[i] + f * responseTable[i + 1];
}

namespace {
namespace VY_LOCAL {

// Shared by the variants with and without a global delta; a null G leaves that delta out. Mean and
// deltas are summed before the response is applied, because the curve is not linear and applying
// it to the parts would give another colour.
void colourWith(Vy3PfSam const & sam, FloatPlanes const & planes, FixedPlanes const * G, FixedPlanes const & P,
                vimImg<Vec4F> & out)
{
    out.resize(planes[0].width, planes[0].height);
    // The fill sets the fourth component to 255; the loop below overwrites the other three.
    std::fill(out.pixels.begin(), out.pixels.end(), Vec4F(255.0f));
    for (size_t c = 0; c < 3; ++c) {
        vimCheckSameSize(planes[c], P[c]);
        if (G)
            vimCheckSameSize(planes[c], (*G)[c]);
        for (size_t i = 0; i < out.numPixels(); ++i) {
            float v = planes[c].pixels[i];
            if (G)
                v += float((*G)[c].pixels[i]) * pfFixedUnit;
            v += float(P[c].pixels[i]) * pfFixedUnit;
            out.pixels[i][c] = sam.response(v);
        }
    }
}

}
}

vimImg<Vec4F> Vy3PfSam::modelColour(FloatPlanes const & planes, FixedPlanes const & G, FixedPlanes const & P) const
{
    vimImg<Vec4F> out;
    VY_LOCAL::colourWith(*this, planes, &G, P, out);
    return out;
}

void Vy3PfSam::modelColour(FloatPlanes const & planes, FixedPlanes const & G, FixedPlanes const & P,
                           vimImg<Vec4F> & out) const
{
    VY_LOCAL::colourWith(*this, planes, &G, P, out);
}

vimImg<Vec4F> Vy3PfSam::modelColourNoGlobal(FloatPlanes const & planes, FixedPlanes const & P) const
{
    vimImg<Vec4F> out;
    VY_LOCAL::colourWith(*this, planes, nullptr, P, out);
    return out;
}

vimImg<unsigned char> confidenceMap(FloatPlanes const & planes, FixedPlanes const & G)
{
    vimImg<unsigned char> out;
    out.resize(planes[0].width, planes[0].height, 0);
    // An empty global delta means no loss of confidence, so the whole map becomes 255.
    bool const withG = !G[0].empty();
    if (withG)
        for (size_t c = 0; c < 3; ++c) {
            VY_ASSERT_M(G[c].width == planes[0].width, "confidenceMap: width differs");
            VY_ASSERT_M(G[c].height == planes[0].height, "confidenceMap: height differs");
        }
    for (size_t i = 0; i < out.numPixels(); ++i) {
        float s = 0.0f;
        // The magnitudes are taken in 64 bits, since the lowest 32-bit value has no positive
        // counterpart and the sum of three could overflow.
        if (withG)
            s = float(int64_t(std::abs(int64_t(G[0].pixels[i]))) + std::abs(int64_t(G[1].pixels[i])) +
                      std::abs(int64_t(G[2].pixels[i]))) *
                pfFixedUnit;
        // Confidence falls by 3 for each unit of summed change: s = 10 gives 225, and from s = 85
        // on it is 0. The added 0.5 rounds to the nearest level.
        out.pixels[i] = (unsigned char)(std::max(255.0f - 3.0f * s, 0.0f) + 0.5f);
    }
    return out;
}

// Enlarges the model colour C to the size of the photo texture T and returns the weighted
// difference per texel, with the weighted alpha in the fourth component.
vimImg<Vec4F> photoResidual(FloatPlanes const & planes, FixedPlanes const & G, vimImg<Rgba8> const & C,
                            vimImg<Rgba8> const & T, bool fullConfidence)
{
    VY_ASSERT_M(VY_LOCAL::isSamPow2(T.width) && VY_LOCAL::isSamPow2(T.height),
                "photoResidual: texture sides not powers of two");
    // The enlargement factor, for example 4 for a 1024-pixel texture over a 256-pixel model. Both
    // directions must agree on it.
    int32_t const g = planes[0].width > 0 ? T.width / planes[0].width : 0;
    VY_ASSERT_M(g != 0, "photoResidual: texture smaller than the model");
    VY_ASSERT_M(planes[0].height > 0 && g == T.height / planes[0].height, "photoResidual: aspect differs");
    // The enlarged model colour as floats, without its byte image (64 MB at the largest).
    vimImg<Vec4F> out;
    VY_ASSERT(vimExpandPow2(g, C, out));
    vimImg<unsigned char> bigConf;
    VY_ASSERT(vimExpandPow2(g, confidenceMap(planes, G), bigConf));
    VY_ASSERT_M(out.width == T.width && out.height == T.height, "photoResidual: sizes differ");
    for (size_t i = 0; i < out.numPixels(); ++i) {
        Rgba8 const & t8 = T.pixels[i];
        float const u = float(t8.a()) / 255.0f;
        float t = fullConfidence ? 1.0f : float(bigConf.pixels[i]) / 255.0f;
        t = 1.8f * t;
        // Holds the product of weight and alpha at 1 or less. Full confidence and alpha 255 reduce
        // t from 1.8 to 1, while alpha 102 (u = 0.4) gives 0.72 and keeps 1.8. With u = 0 the test
        // fails, so 1 / u is not evaluated.
        if (t * u > 1.0f)
            t = 1.0f / u;
        Vec4F & o = out.pixels[i];
        // Only the model colour is multiplied by u, so the texture's colours are taken as already
        // multiplied by their alpha.
        for (size_t c = 0; c < 3; ++c)
            o[c] = (float(t8[c]) - u * o[c]) * t;
        // Thanks to the cap above this stays within 255, apart from rounding; alpha 102 at full
        // confidence gives 183.6.
        o[3] = float(t8.a()) * t;
    }
    return out;
}

namespace {
namespace VY_LOCAL {

vimImg<unsigned char> loadSquareGrey(String8 const & path)
{
    vimImg<unsigned char> img;
    if (!loadBmpGrey(path, img))
        throw VyException("Unable to read file", path);
    // The power-of-two test comes before the remainder and rejects a width of 0, which would
    // otherwise be a division by zero. A side of 64 passes, a side of 512 does not.
    if (img.width != img.height || !isSamPow2(img.width) || int32_t(pfColourSide) % img.width != 0)
        throw VyException("Photofit fade or mask image must be square with a power of 2 side dividing 256, not",
                          sizeText(img.width, img.height) + " " + path);
    return img;
}

}
}

// Each image is checked by itself, so fade and mask may differ in size, and a caller must use each
// with its own dimensions.
PfFadeMask loadFadeMask(String8 const & fadePath, String8 const & maskPath)
{
    PfFadeMask out;
    out.fade = VY_LOCAL::loadSquareGrey(fadePath);
    out.mask = VY_LOCAL::loadSquareGrey(maskPath);
    return out;
}

}
