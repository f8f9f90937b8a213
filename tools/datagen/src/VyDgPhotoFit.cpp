/*
 * Paints 256 x 256 texture-space images and colour-mode bases from the face model, and checks the
 * resulting files on disk. sampleTexels turns a mesh into one position and normal per texel;
 * writeDgPhotoFitExtras feeds these samples into the fade, mask and iris rules and, through
 * makeBasis, into three .egt files. checkPhotoFitExtras rebuilds the samples from ko.tri rather
 * than from the model in memory and tests each file against them, so it must run once ko.tri, the
 * skin sample and the written files are all in place. Both directions share inModeRegion, which
 * keeps them agreed on where a mode may be non-zero.
 */
#include "VyDgPhotoFit.hpp"

#include "VyDgRender.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Egt.hpp"
#include "image/VyImageIoStb.hpp"
#include "legacy/VyBmp.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V2 = Eigen::Vector2d;
using V3 = Eigen::Vector3d;

// Per-texel surface samples of a mesh in L_ko: display position and unit normal.
struct TexelSample
{
    // Stays false where no triangle covers the texel; pos and nrm are then zero and mean nothing,
    // so test this flag first.
    bool covered = false;
    V3 pos = V3::Zero();
    V3 nrm = V3::Zero();
};

// Sums triangle normals at the vertices, then blends positions and normals with the barycentric
// weights of each texel. Texel (x, y) is stored at y * 256 + x, the order in which the checks also
// walk the image pixels.
std::vector<TexelSample> sampleTexels(DgMesh const & m)
{
    std::vector<V3> nrm(m.pos.size(), V3::Zero());
    for (auto const & t : m.tris) {
        // The length of this cross product is twice the triangle's area, so large triangles weigh
        // more in a vertex normal and one without area adds nothing.
        V3 fn = (m.pos[size_t(t[1])] - m.pos[size_t(t[0])]).cross(m.pos[size_t(t[2])] - m.pos[size_t(t[0])]);
        for (int k = 0; k < 3; ++k)
            nrm[size_t(t[k])] += fn;
    }
    // Outward: the face looks toward +Z on average.
    V3 sum = V3::Zero();
    for (auto const & n : nrm)
        sum += n;
    // One sign serves the whole mesh, so the triangles must be wound consistently: a mesh wound
    // the other way round is turned outward, a single reversed triangle is not.
    double const sign = sum.z() < 0 ? -1 : 1;
    std::vector<TexelSample> s(256 * 256);
    forEachUvTexel(m, 256, [&](unsigned x, unsigned y, size_t t, V3 const & w) {
        auto const & tri = m.tris[t];
        TexelSample & e = s[size_t(y) * 256 + x];
        e.covered = true;
        // Reset before summing, so a texel visited by two triangles holds the last one's sample,
        // not the sum of both.
        e.pos = V3::Zero();
        e.nrm = V3::Zero();
        for (int k = 0; k < 3; ++k) {
            e.pos += w[k] * m.pos[size_t(tri[k])];
            e.nrm += w[k] * nrm[size_t(tri[k])];
        }
        // Blended normals have no fixed length; the fade ramp and the shading candidates read the
        // components as cosines, which needs unit length.
        e.nrm = sign * e.nrm.normalized();
    });
    return s;
}

V3 labelPos(DgModel const & m, char const * name)
{
    return surfPointPos(m.mesh.fine, m.mesh.fine.pos, findLabel(m.mesh.labels, name));
}

// Both ends are inclusive. The columns must map onto themselves under x -> 255 - x: otherwise the
// symmetrising in makeBasis would spread values outside the region, and checkPhotoFitExtras would
// throw.
bool inModeRegion(unsigned x, unsigned y)
{
    return y >= colourModeRow0 && y <= colourModeRow1 && x >= colourModeCol0 && x <= colourModeCol1;
}

// One detail-basis candidate: a colour (R, G, B weights) times a scalar function of the
// texel's surface sample.
struct Candidate
{
    // Only the signs and ratios of the channels count. makeBasis normalises the length away, so
    // doubling a colour changes nothing.
    V3 colour;
    std::function<double(TexelSample const &)> f;
};

// Makes the modes of one basis: each candidate sampled on the covered texels of the mode
// region, made exactly (anti)symmetric across the mirror column, orthonormalised against
// the earlier ones (Gram-Schmidt over texels and channels), then scaled so that its RMS
// over the covered texels is the given SD in colour steps.
std::vector<ScmMode> makeBasis(std::vector<TexelSample> const & tex, std::vector<Candidate> const & cands,
                               std::vector<double> const & sds, bool anti)
{
    size_t const n = 256 * 256 * 3;
    std::vector<Eigen::VectorXd> done;
    size_t covered = 0;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x)
            covered += tex[size_t(y) * 256 + x].covered && inModeRegion(x, y);
    std::vector<ScmMode> modes;
    // Order matters: the first candidate keeps its (anti)symmetric shape, later ones keep only
    // what the earlier ones do not cover. sds is read at the same index, so it needs an entry for
    // each candidate.
    for (size_t c = 0; c < cands.size(); ++c) {
        Eigen::VectorXd v = Eigen::VectorXd::Zero(Eigen::Index(n));
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                TexelSample const & s = tex[size_t(y) * 256 + x];
                if (!s.covered || !inModeRegion(x, y))
                    continue;
                double const a = cands[c].f(s);
                for (int k = 0; k < 3; ++k)
                    v[Eigen::Index((size_t(y) * 256 + x) * 3 + size_t(k))] = a * cands[c].colour[k];
            }
        // (Anti)symmetrise: the mirror of column x is column 255 - x.
        Eigen::VectorXd mv = v;
        // Reads v and writes mv because a pair is visited from both sides; in place, the second
        // visit would read a changed value. With 4 at x and 2 at its mirror, the symmetric result
        // is 3 and 3, the antisymmetric one 1 and -1.
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x)
                for (int k = 0; k < 3; ++k) {
                    auto i = Eigen::Index((size_t(y) * 256 + x) * 3 + size_t(k));
                    auto j = Eigen::Index((size_t(y) * 256 + 255 - x) * 3 + size_t(k));
                    mv[i] = 0.5 * (v[i] + (anti ? -v[j] : v[j]));
                }
        v = mv;
        // Earlier modes have the same symmetry, so subtracting them preserves it. Each dot product
        // uses v as already reduced by the previous subtractions.
        for (auto const & d : done)
            v -= v.dot(d) * d;
        // A candidate of the wrong parity, or one that is a mix of earlier modes, leaves almost
        // nothing here, and dividing by that would raise rounding noise to full strength. The
        // limit grows with sqrt(covered), as the norm does at a fixed RMS.
        double const norm = v.norm();
        if (norm < 1e-6 * std::sqrt(double(covered)))
            throwVyException("Detail basis: a mode without effect (candidate " + std::to_string(c) + ")",
                             "photofit/koH.egt");
        v /= norm;
        done.push_back(v);
        Img<Vec3F> img(256, 256, Vec3F(0.0f));
        // A unit vector spread over covered * 3 values has RMS 1 / sqrt(covered * 3), which this
        // factor undoes. With 10000 covered texels and an SD of 9, k is about 1559 and the unit
        // vector's RMS about 0.00577, giving 9.
        double const k = sds[c] * std::sqrt(double(covered) * 3);
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                auto i = Eigen::Index((size_t(y) * 256 + x) * 3);
                img.xy(x, y) = Vec3F(float(k * v[i]), float(k * v[i + 1]), float(k * v[i + 2]));
            }
        modes.push_back(quantiseScmMode(img));
    }
    return modes;
}

// Depth is ignored: only the frontal distance counts. r is the distance at which the value has
// dropped to 1/e, about 0.37, not a standard deviation.
double gauss(V3 const & p, V3 const & c, double r) { return std::exp(-(p - c).head<2>().squaredNorm() / (r * r)); }

}
}

// dir is joined directly to the names below it, so unless empty it must end with a path separator.
void writeDgPhotoFitExtras(DgModel const & m, std::string const & dir)
{
    std::string const pf = dir + "photofit/";
    std::vector<VY_LOCAL::TexelSample> const tex = VY_LOCAL::sampleTexels(m.mesh.fine);

    // Texels that the loop below skips stay opaque black, and checkPhotoFitExtras insists on 0 in
    // the fade and mask there.
    ImgRgba8 fade(256, 256, Rgba8(0, 0, 0, 255)), mask(256, 256, Rgba8(0, 0, 0, 255)),
        iris(256, 256, Rgba8(0, 0, 0, 255));
    VY_LOCAL::V3 const eyes[2] = {VY_LOCAL::labelPos(m, "EYE_LEFT_CENTRE"), VY_LOCAL::labelPos(m, "EYE_RIGHT_CENTRE")};
    // Measured on the left eye and used for both. An eye 2 units wide gives a radius of 0.52; the
    // check accepts iris texels only within 0.6 of the centre in x and y, so a much larger factor
    // would fail it.
    double const irisR =
        0.26 * (VY_LOCAL::labelPos(m, "EYE_LEFT_OUTER") - VY_LOCAL::labelPos(m, "EYE_LEFT_INNER")).norm();
    // What a profile camera facing the subject's right side sees: a depth image of the mesh.
    DgView side;
    side.yawDeg = -90;
    side.width = 20;
    side.size = 1024;
    DgRendered const sideView = renderMesh(m.mesh.fine.pos, m.mesh.fine.tris, m.mesh.fine.uv, ImgRgba8(), side);
    auto seenFromRight = [&](VY_LOCAL::V3 const & p) {
        VY_LOCAL::V3 const q = sideView.project(p);
        int const px = int(std::lround(q.x())), py = int(std::lround(q.y()));
        if (px < 0 || py < 0 || px >= int(side.size) || py >= int(side.size))
            return false;
        // Larger z is nearer to the camera. The 0.05 margin keeps a visible point from being
        // hidden by its own surface, since the depth is read at the nearest pixel and not exactly
        // at the point.
        return q.z() >= sideView.depth[size_t(py) * side.size + size_t(px)] - 0.05;
    };
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            VY_LOCAL::TexelSample const & s = tex[size_t(y) * 256 + x];
            if (!s.covered)
                continue;
            // Full reconstruction weight where the frontal view sees the surface well.
            auto fv = (unsigned char)std::lround(255 * std::clamp((s.nrm.z() + 0.2) / 0.6, 0.0, 1.0));
            // The ramp runs from 0 at n.z = -0.2 to 255 at n.z = 0.4. For example, n.z = 0.25
            // gives 0.45 / 0.6 = 0.75, stored as 191.
            fade.xy(x, y) = Rgba8(fv, fv, fv, 255);
            // A profile facing the image's right sees the subject's right: unoccluded
            // surfaces whose normals point toward -X.
            if (s.nrm.x() < -0.25 && seenFromRight(s.pos))
                mask.xy(x, y) = Rgba8(255, 255, 255, 255);
            // Distance is taken in the frontal plane, so the result is a disc as seen from the
            // front, whatever the depth of the surface there.
            for (auto const & e : eyes)
                if ((s.pos - e).head<2>().norm() < irisR)
                    iris.xy(x, y) = Rgba8(255, 255, 255, 255);
        }
    saveImage(fade, pf + "koFade.bmp");
    saveImage(mask, pf + "koMask.bmp");
    saveImage(iris, pf + "ko-iris-sample.png");

    // Regions of the face (display frame), for the common basis.
    VY_LOCAL::V3 const cheekL =
        0.5 * (VY_LOCAL::labelPos(m, "NARE_LEFT") + VY_LOCAL::labelPos(m, "CHEEKBONE_LEFT")) - VY_LOCAL::V3(0, 0.6, 0);
    // Mirrored rather than looked up, which makes the pair exactly symmetric about x = 0.
    VY_LOCAL::V3 const cheekR(-cheekL.x(), cheekL.y(), cheekL.z());
    VY_LOCAL::V3 const browL = VY_LOCAL::labelPos(m, "BROW_LEFT"), browC = VY_LOCAL::labelPos(m, "BROW_CENTRE");
    VY_LOCAL::V3 const forehead = browC + VY_LOCAL::V3(0, 1.6, 0);
    VY_LOCAL::V3 const underEyeL = eyes[0] - VY_LOCAL::V3(0, 0.9, 0), underEyeR = eyes[1] - VY_LOCAL::V3(0, 0.9, 0);
    VY_LOCAL::V3 const nose = 0.5 * (VY_LOCAL::labelPos(m, "NOSE_BRIDGE") + VY_LOCAL::labelPos(m, "NOSE_TIP"));
    VY_LOCAL::V3 const lips = 0.5 * (VY_LOCAL::labelPos(m, "LIP_TIP_UPPER") + VY_LOCAL::labelPos(m, "LIP_TIP_LOWER"));
    VY_LOCAL::V3 const chin = VY_LOCAL::labelPos(m, "LIP_CHIN_CONCAVITY") - VY_LOCAL::V3(0, 0.6, 0);
    // Half the mouth's width, so that dx in the lip candidate is about 1 at a mouth corner, where
    // the weight is down to about 0.37.
    double const mouthW = 0.5 * (VY_LOCAL::labelPos(m, "MOUTH_LEFT") - VY_LOCAL::labelPos(m, "MOUTH_RIGHT")).norm();
    VY_LOCAL::V3 const red(0.8, -0.45, -0.4), grey(1, 1, 1), shadow(-0.8, -0.85, -0.7), lipRed(0.7, -0.55, -0.35);
    // The centres and radius are captured by value because the returned function outlives this
    // call's parameters.
    auto both = [](VY_LOCAL::V3 a, VY_LOCAL::V3 b, double r) {
        return [a, b, r](VY_LOCAL::TexelSample const & s) {
            return VY_LOCAL::gauss(s.pos, a, r) + VY_LOCAL::gauss(s.pos, b, r);
        };
    };
    auto diff = [](VY_LOCAL::V3 a, VY_LOCAL::V3 b, double r) {
        return [a, b, r](VY_LOCAL::TexelSample const & s) {
            return VY_LOCAL::gauss(s.pos, a, r) - VY_LOCAL::gauss(s.pos, b, r);
        };
    };
    auto one = [](VY_LOCAL::V3 a, double r) {
        return [a, r](VY_LOCAL::TexelSample const & s) { return VY_LOCAL::gauss(s.pos, a, r); };
    };
    // The order is tied to the SD list for koH in sets below: inserting or moving a candidate
    // means changing that list as well.
    std::vector<VY_LOCAL::Candidate> const hSymm{
        {red, both(cheekL, cheekR, 1.4)},
        {grey,
         [=](VY_LOCAL::TexelSample const & s) {
             // At and below the brow's height the weight is cut to 0.3 in one step, which keeps
             // most of this mode on the forehead although its Gaussian reaches further down.
             return VY_LOCAL::gauss(s.pos, forehead, 2.2) * (s.pos.y() > browL.y() ? 1 : 0.3);
         }},
        {shadow, both(underEyeL, underEyeR, 0.7)},
        {grey, one(nose, 0.8)},
        {lipRed,
         [=](VY_LOCAL::TexelSample const & s) {
             double dx = (s.pos.x() - lips.x()) / mouthW, dy = (s.pos.y() - lips.y()) / 0.55;
             return std::exp(-(dx * dx + dy * dy));
         }},
        {shadow, [=](VY_LOCAL::TexelSample const & s) {
             // Two areas in a single mode: the chin and, at 0.6 of its strength, a smaller spot
             // above the lips always darken or lighten together.
             return VY_LOCAL::gauss(s.pos, chin, 1.5) +
                    0.6 * VY_LOCAL::gauss(s.pos, lips + VY_LOCAL::V3(0, 0.7, 0), 0.8);
         }}};
    // Each difference is positive on the +X side and negative on the other, so the
    // antisymmetrising in makeBasis keeps it instead of cancelling it.
    std::vector<VY_LOCAL::Candidate> const hAsym{
        {red, diff(cheekL, cheekR, 1.4)},
        {grey, diff(forehead + VY_LOCAL::V3(1.5, 0, 0), forehead - VY_LOCAL::V3(1.5, 0, 0), 1.8)},
        {shadow, diff(underEyeL, underEyeR, 0.7)}};
    // Shading as a frontal camera records it: light from above (n.y), light falling off
    // toward the sides (n.z), light from one side (n.x), and from above one side.
    std::vector<VY_LOCAL::Candidate> const fSymm{
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.y(); }},
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.z(); }},
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.y() * s.nrm.y(); }}};
    // Mirroring the face flips only n.x, so products with one factor of n.x change sign. An even
    // function such as n.y would cancel to nothing here and make makeBasis throw.
    std::vector<VY_LOCAL::Candidate> const fAsym{
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.x(); }},
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.x() * s.nrm.y(); }}};
    // Shading as a profile camera records it: how squarely a surface faces the side, light
    // from above and from the front, and the side-to-side difference.
    std::vector<VY_LOCAL::Candidate> const pSymm{
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.x() * s.nrm.x(); }},
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.y(); }},
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.z() * std::abs(s.nrm.x()); }}};
    // Odd in n.x, as antisymmetric modes need; pSymm uses n.x squared or its absolute value to
    // stay even.
    std::vector<VY_LOCAL::Candidate> const pAsym{
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.x(); }},
        {grey, [](VY_LOCAL::TexelSample const & s) { return s.nrm.x() * s.nrm.z(); }}};
    struct Set
    {
        char const * name;
        // The candidate lists are held by reference, so they must outlive the set; here they are
        // locals of the same function.
        std::vector<VY_LOCAL::Candidate> const & symm;
        // Colour-step RMS per candidate, matched by position; a list shorter than symm would be
        // read past its end.
        std::vector<double> sdSymm;
        std::vector<VY_LOCAL::Candidate> const & asym;
        std::vector<double> sdAsym;
    };
    Set const sets[] = {{"koH", hSymm, {9, 7, 6, 5, 5, 4}, hAsym, {4, 3, 3}},
                        {"koF", fSymm, {14, 10, 6}, fAsym, {12, 6}},
                        {"koP", pSymm, {12, 9, 6}, pAsym, {10, 5}}};
    for (Set const & s : sets) {
        EgtModes e;
        e.dims = Vec2UI(256, 256);
        e.symm = VY_LOCAL::makeBasis(tex, s.symm, s.sdSymm, false);
        e.asym = makeBasis(tex, s.asym, s.sdAsym, true);
        saveEgt(e, pf + s.name + ".egt");
    }
}

void checkPhotoFitExtras(std::string const & dir)
{
    // Throws at the first failure, naming the file. Later checks rely on that: image sizes are
    // verified before pixels are indexed by texel.
    auto require = [](bool ok, std::string const & file, std::string_view what) {
        if (!ok)
            throwVyException("Generated data check failed: " + std::string(what), file);
    };
    // The face model's surface in L_ko, from ko.tri as the program reads it.
    std::string const tri = dir + "photofit/ko.tri";
    Mesh const ko = loadTri(tri);
    Surf const & ks = ko.surfaces.at(0);
    DgMesh m;
    // One vertex per UV, not per file vertex, because sampleTexels uses one index for both
    // position and UV. A vertex with two UVs on a seam becomes two, and each gets its normal only
    // from the triangles on its side.
    m.pos.assign(ko.uvs.size(), VY_LOCAL::V3::Zero());
    for (auto const & uv : ko.uvs)
        m.uv.emplace_back(uv[0], uv[1]);
    for (size_t t = 0; t < ks.tris.size(); ++t) {
        Vec3UI const & vi = ks.tris.vertInds[t];
        Vec3UI const & ui = ks.tris.uvInds[t];
        for (size_t k = 0; k < 3; ++k) {
            Vec3F const & v = ko.verts[vi[k]];
            // The file's vertices are converted to the display frame, in which all limits below
            // are given. A UV that no triangle uses keeps the zero position.
            m.pos[ui[k]] = rawToDisplay(VY_LOCAL::V3(v[0], v[1], v[2]));
        }
        m.tris.emplace_back(int(ui[0]), int(ui[1]), int(ui[2]));
    }
    std::vector<VY_LOCAL::TexelSample> const tex = VY_LOCAL::sampleTexels(m);
    auto labelTexel = [&](char const * name) {
        SurfPoint const & sp = ks.surfPoints[findSurfPoint(ks.surfPoints, name, true)];
        Vec3UI const & ui = ks.tris.uvInds[sp.triEquivIdx];
        Vec2F uv = ko.uvs[ui[0]] * sp.weights[0] + ko.uvs[ui[1]] * sp.weights[1] + ko.uvs[ui[2]] * sp.weights[2];
        // v runs upward while rows run downward, hence 1 - v. A UV of (0.5, 0.75) lands on texel
        // (128, 64); the clamp keeps a coordinate of exactly 1 in column or row 255.
        auto x = size_t(std::clamp(int(uv[0] * 256), 0, 255)), y = size_t(std::clamp(int((1 - uv[1]) * 256), 0, 255));
        return std::make_pair(x, y);
    };

    // Fade and mask through the photo fit's BMP reader (red channel), square 256.
    std::string const fadePath = dir + "photofit/koFade.bmp", maskPath = dir + "photofit/koMask.bmp";
    vimImg<unsigned char> fade, mask;
    require(loadBmpGrey(fadePath, fade) && fade.width == 256 && fade.height == 256, fadePath, "must be 256 x 256");
    require(loadBmpGrey(maskPath, mask) && mask.width == 256 && mask.height == 256, maskPath, "must be 256 x 256");
    auto [noseX, noseY] = labelTexel("NOSE_TIP");
    require(fade.xy(noseX, noseY) == 255, fadePath, "no full weight at the nose tip");
    size_t partial = 0, masked = 0, maskedLeft = 0;
    for (size_t i = 0; i < tex.size(); ++i) {
        // Counts covered texels below full weight; a fade that is 255 all over the face would
        // leave this at 0 and fail below.
        partial += tex[i].covered && fade.pixels[i] < 255;
        require(tex[i].covered || (fade.pixels[i] == 0 && mask.pixels[i] == 0), maskPath,
                "fade or mask set outside the face's texels");
        if (mask.pixels[i] == 255) {
            ++masked;
            maskedLeft += tex[i].pos.x() > 0;
            // The mask may cross the midline a little, but not reach 1 unit into the left side;
            // texels in between are counted in maskedLeft.
            require(tex[i].pos.x() < 1.0, maskPath, "texels of the subject's left side in the right-profile mask");
        }
    }
    require(partial > 1000, fadePath, "no fall-off toward grazing surfaces");
    // Fewer than one masked texel in twenty may lie left of the midline: with 4000 masked, 199
    // pass and 200 fail.
    require(masked > 2000 && maskedLeft * 20 < masked, maskPath, "the mask does not cover the subject's right side");

    // Iris sample: stb image, square, 255 exactly on texels at the pupils and nowhere far.
    std::string const irisPath = dir + "photofit/ko-iris-sample.png";
    ImgRgba8 const iris = loadImage(irisPath);
    require(iris.width() == 256 && iris.height() == 256, irisPath, "must be 256 x 256");
    for (char const * eye : {"EYE_LEFT_CENTRE", "EYE_RIGHT_CENTRE"}) {
        auto [x, y] = labelTexel(eye);
        require(iris.xy(x, y).r() == 255, irisPath, std::string("no 255 texel at ") + eye);
    }
    VY_LOCAL::V3 const eyeL = rawToDisplay([&] {
        Vec3F p = ks.surfPointPos(ko.verts, findSurfPoint(ks.surfPoints, "EYE_LEFT_CENTRE", true));
        return VY_LOCAL::V3(p[0], p[1], p[2]);
    }());
    // The absolute value folds the right eye onto the left, so one centre serves both; this relies
    // on the eyes lying symmetrically about x = 0.
    for (size_t i = 0; i < tex.size(); ++i)
        if (iris.m_data[i].r() == 255)
            require(tex[i].covered && std::abs(std::abs(tex[i].pos.x()) - eyeL.x()) < 0.6 &&
                        std::abs(tex[i].pos.y() - eyeL.y()) < 0.6,
                    irisPath, "a 255 texel away from the irises");

    // The skin sample of the Daz export, in the same layout: skin only, so nothing below
    // the chin (the under-jaw extension) and nothing at the pupils.
    std::string const skinPath = dir + "main/InternalBaseFaceSkinSample.png";
    ImgRgba8 const skin = loadImage(skinPath);
    require(skin.width() == 256 && skin.height() == 256, skinPath, "must be 256 x 256");
    double const chinY = rawToDisplay([&] {
                             Vec3F p = ks.surfPointPos(ko.verts, findSurfPoint(ks.surfPoints, "CHIN_LOWER", true));
                             return VY_LOCAL::V3(p[0], p[1], p[2]);
                         }())
                             .y();
    // Any red above 0 counts as skin. The limit lies 0.3 below the chin label, which leaves room
    // for texels at its edge, and the iris image loaded above marks the pupils to avoid.
    for (size_t i = 0; i < tex.size(); ++i)
        if (skin.m_data[i].r() > 0)
            require(tex[i].covered && tex[i].pos.y() > chinY - 0.3 && iris.m_data[i].r() == 0, skinPath,
                    "a skin texel off the face, below the chin or in an eye");
    for (char const * eye : {"EYE_LEFT_CENTRE", "EYE_RIGHT_CENTRE"}) {
        auto [x, y] = labelTexel(eye);
        require(skin.xy(x, y).r() == 0, skinPath, std::string("skin marked at ") + eye);
    }

    // Detail bases: 256 x 256, at least one mode of each kind, each with an effect,
    // (anti)symmetric and zero outside the colour-mode rows and columns.
    for (char const * name : {"koH", "koF", "koP"}) {
        std::string const path = dir + "photofit/" + name + ".egt";
        EgtModes const e = loadEgt(path);
        require(e.dims[0] == 256 && e.dims[1] == 256 && !e.symm.empty() && !e.asym.empty(), path,
                "must be 256 x 256 with symmetric and asymmetric modes");
        for (bool anti : {false, true})
            for (ScmMode const & mode : anti ? e.asym : e.symm) {
                require(mode.scale != 0, path, "a mode scale is 0");
                size_t nonZero = 0;
                for (unsigned y = 0; y < 256; ++y)
                    for (unsigned x = 0; x < 256; ++x) {
                        // The whole image is walked, so each pair is compared from both sides and
                        // the region test below reaches every texel.
                        Vec3SC const a = mode.image.xy(x, y), b = mode.image.xy(255 - x, y);
                        // The match must be exact after quantising, with no tolerance. In an
                        // antisymmetric mode -128 always fails, as its opposite does not fit in a
                        // signed byte.
                        for (size_t k = 0; k < 3; ++k)
                            require(anti ? int(a[k]) == -int(b[k]) : a[k] == b[k], path,
                                    anti ? "an asymmetric mode is not antisymmetric"
                                         : "a symmetric mode is not mirror-symmetric");
                        bool const zero = a == Vec3SC(int8_t(0));
                        require(VY_LOCAL::inModeRegion(x, y) || zero, path, "a mode is not zero outside its region");
                        // Counts texels with at least one non-zero channel, so a mode that
                        // quantising has reduced to a few scattered texels is rejected too.
                        nonZero += !zero;
                    }
                require(nonZero > 1000, path, "a mode without effect");
            }
    }
}

}
