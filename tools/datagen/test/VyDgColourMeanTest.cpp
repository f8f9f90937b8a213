// Checks the mean colour map of the data/ face model (photofit/ko.bmp): its fine texture
// (grey less a Gaussian blur of 2 texels, over the skin texels of
// main/InternalBaseFaceSkinSample.png) is of one kind over the face: the RMS on the
// forehead, the cheeks and the chin within a factor 2 of each other and small (the old
// woman's wrinkles in the lower face of a young face's mean would show on every face).
// Needs the data/ that scripts/test.sh generates.

#include "VyDgColour.hpp"
#include "VyDgTestFace.hpp"

#include "face/VanControls.hpp"
#include "image/VyImageIoStb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using V3c = Eigen::Vector3d;

struct ColourMeanProbe
{
    DgMesh mesh;               // the mean face in the display frame, with its UVs
    std::vector<V3c> texelPos; // display-frame position of each texel (NaN off the mesh)
    std::vector<bool> skin;    // the skin sample's texels
    ImgRgba8 map;              // ko.bmp
    explicit ColourMeanProbe(DgTestFace const & f) : map(f.albedo())
    {
        mesh.pos = f.pos;
        mesh.uv = f.uvs;
        mesh.tris = f.tris;
        texelPos.assign(256 * 256, V3c::Constant(std::nan("")));
        forEachUvTexel(mesh, 256, [&](unsigned x, unsigned y, size_t t, V3c const & w) {
            auto const & tri = mesh.tris[t];
            texelPos[size_t(y) * 256 + x] =
                w[0] * mesh.pos[size_t(tri[0])] + w[1] * mesh.pos[size_t(tri[1])] + w[2] * mesh.pos[size_t(tri[2])];
        });
        ImgRgba8 const s = loadImage(dgTestDataDir() + "main/InternalBaseFaceSkinSample.png");
        for (auto const & p : s.m_data)
            skin.push_back(p.r() > 128);
    }
    V3c colour(size_t i) const { return V3c(map.m_data[i].r(), map.m_data[i].g(), map.m_data[i].b()); }
};

// Fine texture of a colour map: per skin texel, grey less its Gaussian blur (sigma 2
// texels) over the skin texels.
std::vector<double> fineTexture(ColourMeanProbe const & pr)
{
    std::vector<double> grey(256 * 256, 0), fine(256 * 256, 0);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = pr.colour(i).mean();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double s = 0, sw = 0;
            for (int dy = -6; dy <= 6; ++dy)
                for (int dx = -6; dx <= 6; ++dx) {
                    int const xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx > 255 || yy > 255 || !pr.skin[size_t(yy) * 256 + size_t(xx)])
                        continue;
                    double const w = std::exp(-(dx * dx + dy * dy) / 8.0);
                    s += w * grey[size_t(yy) * 256 + size_t(xx)];
                    sw += w;
                }
            size_t const i = size_t(y) * 256 + size_t(x);
            fine[i] = sw > 0 ? grey[i] - s / sw : 0;
        }
    return fine;
}

}
}

TEST(DataGenColour, MeanHasEvenFineTexture)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    DgTestFace const mean = synthTestFace(sam, Face3());
    VY_LOCAL::ColourMeanProbe const pr(mean);
    ASSERT_EQ(pr.map.width(), 256u);

    std::vector<double> const fine = VY_LOCAL::fineTexture(pr);
    double const browY = mean.label("BROW_LEFT").y(), lidY = mean.label("EYE_LID_LOWER_LEFT").y();
    double const noseY = mean.label("NOSE_BASE").y(), lipY = mean.label("LIP_TIP_LOWER").y();
    double const chinY = mean.label("CHIN_LOWER").y();
    struct Region
    {
        char const * name;
        std::function<bool(VY_LOCAL::V3c const &)> in;
        double sq = 0;
        double n = 0;
    };
    std::vector<Region> regions{
        {"forehead", [&](VY_LOCAL::V3c const & p) { return p.y() > browY + 0.4; }},
        {"cheeks",
         [&](VY_LOCAL::V3c const & p) { return p.y() < lidY - 0.4 && p.y() > noseY && std::abs(p.x()) > 1.2; }},
        {"chin", [&](VY_LOCAL::V3c const & p) { return p.y() < lipY - 0.4 && p.y() > chinY + 0.3; }},
    };
    for (size_t i = 0; i < fine.size(); ++i) {
        if (!pr.skin[i] || !std::isfinite(pr.texelPos[i].x()))
            continue;
        for (auto & r : regions)
            if (r.in(pr.texelPos[i])) {
                r.sq += fine[i] * fine[i];
                r.n += 1;
            }
    }
    double lo = 1e30, hi = 0;
    for (auto const & r : regions) {
        ASSERT_GT(r.n, 100) << r.name;
        double const rms = std::sqrt(r.sq / r.n);
        std::cout << "fine texture RMS, " << r.name << ": " << rms << " grey levels" << std::endl;
        lo = std::min(lo, rms);
        hi = std::max(hi, rms);
        EXPECT_LT(rms, 1.5) << r.name;
    }
    EXPECT_LT(hi, 2 * lo + 0.2) << "fine texture differs between regions";
}

// The mean takes the upper face from one photo and the lower face from another: their
// colours must meet without a step under the eyes. Mean colour of the map in thin bands
// just above and just below the line where the sources meet (0.5-0.8 and 1.5-1.8 units
// under the lower lid), beside the nose and inside the eyes' outer corners.
TEST(DataGenColour, MeanHasNoSeamUnderTheEyes)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    DgTestFace const mean = synthTestFace(sam, Face3());
    VY_LOCAL::ColourMeanProbe const pr(mean);
    double const lidY = mean.label("EYE_LID_LOWER_LEFT").y();
    double const outerX = mean.label("EYE_LEFT_OUTER").x();
    double const noseX = mean.label("NARE_LEFT").x();
    VY_LOCAL::V3c above = VY_LOCAL::V3c::Zero(), below = VY_LOCAL::V3c::Zero();
    double nAbove = 0, nBelow = 0;
    for (size_t i = 0; i < pr.texelPos.size(); ++i) {
        VY_LOCAL::V3c const & p = pr.texelPos[i];
        if (!std::isfinite(p.x()) || std::abs(p.x()) < noseX + 0.3 || std::abs(p.x()) > outerX)
            continue;
        double const d = lidY - p.y();
        if (d > 0.5 && d < 0.8) {
            above += pr.colour(i);
            nAbove += 1;
        } else if (d > 1.5 && d < 1.8) {
            below += pr.colour(i);
            nBelow += 1;
        }
    }
    ASSERT_GT(nAbove, 50);
    ASSERT_GT(nBelow, 50);
    VY_LOCAL::V3c const step = below / nBelow - above / nAbove;
    std::cout << "colour step under the eyes (below less above): " << step.transpose() << std::endl;
    EXPECT_LT(step.cwiseAbs().maxCoeff(), 12) << step.transpose();
}

// Older faces have more fine texture in the skin, not less: the fine-texture RMS of the
// skin of the mean face's colour map at Age 65 against Age 15.
TEST(DataGenColour, FineTextureRisesWithAge)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    Sam3Controls const ctl(dgTestDataDir() + "main/ko.ctl");
    double rms[2] = {0, 0};
    float const ages[2] = {15, 65};
    for (int k = 0; k < 2; ++k) {
        Face3 face;
        ctl.setAge(face.coord, ages[k]);
        VY_LOCAL::ColourMeanProbe const pr(synthTestFace(sam, face));
        std::vector<double> const fine = VY_LOCAL::fineTexture(pr);
        double sq = 0, n = 0;
        for (size_t i = 0; i < fine.size(); ++i)
            if (pr.skin[i] && std::isfinite(pr.texelPos[i].x())) {
                sq += fine[i] * fine[i];
                n += 1;
            }
        ASSERT_GT(n, 1000);
        rms[k] = std::sqrt(sq / n);
        std::cout << "fine texture RMS of the skin at Age " << ages[k] << ": " << rms[k] << " grey levels" << std::endl;
    }
    EXPECT_GT(rms[1], 1.3 * rms[0]);
}

namespace {
namespace VY_LOCAL {

// Mean grey of the map's texels whose display-frame position passes a test.
double meanGrey(ColourMeanProbe const & pr, std::function<bool(V3c const &)> const & in, double minCount = 10)
{
    double s = 0, n = 0;
    for (size_t i = 0; i < pr.texelPos.size(); ++i)
        if (std::isfinite(pr.texelPos[i].x()) && pr.texelPos[i].z() > 0 && in(pr.texelPos[i])) {
            s += pr.colour(i).mean();
            n += 1;
        }
    EXPECT_GT(n, minCount);
    return s / std::max(n, 1.0);
}

}
}

// The skin beside the nostrils keeps the tone of the skin above and below: no dark line
// along the base of the nose. Mean grey of the map beside the nostrils (0.7 to 1.1 times
// the nares' distance from the midline) in a band at the nose base (0.3-0.55 units above
// NOSE_BASE) against bands 0.65-0.9 above it and 0.1-0.35 below it.
TEST(DataGenColour, MeanHasNoDarkLineAtTheNoseBase)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    DgTestFace const mean = synthTestFace(sam, Face3());
    VY_LOCAL::ColourMeanProbe const pr(mean);
    double const baseY = mean.label("NOSE_BASE").y(), nareX = mean.label("NARE_LEFT").x();
    auto band = [&](double y0, double y1) {
        return VY_LOCAL::meanGrey(pr, [&](VY_LOCAL::V3c const & p) {
            double const ax = std::abs(p.x());
            return ax > 0.7 * nareX && ax < 1.1 * nareX && p.y() > baseY + y0 && p.y() < baseY + y1;
        });
    };
    double const line = band(0.3, 0.55) - 0.5 * (band(0.65, 0.9) + band(-0.35, -0.1));
    std::cout << "nose base less the skin above and below: " << line << " grey levels" << std::endl;
    EXPECT_GT(line, -15);
}

// The skin under the eyes is skin like the cheek's: no pale ring or crescent round the
// eyes and no hard edge where the eye's own colour ends. Mean grey of the map in an
// annulus under each eye (0.55-0.95 eye widths from its centre, clear of the lower lid)
// less that of the cheek below it (1.3-1.7 eye widths); and the largest step between
// neighbouring radial bins (0.05 eye widths) of wedges (10 degrees) fanning down from
// each eye centre, from below the lid line to the cheek.
TEST(DataGenColour, MeanHasNoPaleRingUnderTheEyes)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    DgTestFace const mean = synthTestFace(sam, Face3());
    VY_LOCAL::ColourMeanProbe const pr(mean);
    double const lidY = mean.label("EYE_LID_LOWER_LEFT").y();
    double worstRing = -1e30, worstStep = 0;
    for (char const * side : {"LEFT", "RIGHT"}) {
        std::string const s(side);
        VY_LOCAL::V3c const c = mean.label(("EYE_" + s + "_CENTRE").c_str());
        double const w =
            (mean.label(("EYE_" + s + "_OUTER").c_str()) - mean.label(("EYE_" + s + "_INNER").c_str())).norm();
        auto below = [&](VY_LOCAL::V3c const & p, double r0, double r1) {
            double const r = (p - c).head<2>().norm();
            return r > r0 * w && r < r1 * w && p.y() < lidY - 0.3 && std::abs(p.x() - c.x()) < 0.8 * r;
        };
        double const ring = VY_LOCAL::meanGrey(
            pr, [&](VY_LOCAL::V3c const & p) { return below(p, 0.55, 0.95); }, 50);
        double const cheek = meanGrey(
            pr, [&](VY_LOCAL::V3c const & p) { return below(p, 1.3, 1.7); }, 50);
        std::cout << side << " eye: under-eye grey " << ring << ", cheek " << cheek << std::endl;
        worstRing = std::max(worstRing, ring - cheek);
        for (int a = -40; a <= 40; a += 10) {
            double const ang = (-90 + a) * M_PI / 180;
            int const nBins = 18; // 0.5 to 1.4 eye widths
            std::vector<double> sum(nBins, 0), cnt(nBins, 0);
            for (size_t i = 0; i < pr.texelPos.size(); ++i) {
                VY_LOCAL::V3c const & p = pr.texelPos[i];
                if (!std::isfinite(p.x()) || p.z() <= 0 || p.y() > lidY - 0.3)
                    continue;
                Eigen::Vector2d const d = (p - c).head<2>();
                double const da = std::remainder(std::atan2(d.y(), d.x()) - ang, 2 * M_PI);
                int const b = int(std::floor((d.norm() / w - 0.5) / 0.05));
                if (std::abs(da) > 5 * M_PI / 180 || b < 0 || b >= nBins)
                    continue;
                sum[size_t(b)] += pr.colour(i).mean();
                cnt[size_t(b)] += 1;
            }
            for (int b = 1; b < nBins; ++b)
                if (cnt[size_t(b)] > 0 && cnt[size_t(b - 1)] > 0)
                    worstStep = std::max(
                        worstStep, std::abs(sum[size_t(b)] / cnt[size_t(b)] - sum[size_t(b - 1)] / cnt[size_t(b - 1)]));
        }
    }
    std::cout << "under-eye less cheek: " << worstRing << " grey levels; largest radial step " << worstStep
              << std::endl;
    EXPECT_LT(worstRing, 14);
    EXPECT_LT(worstStep, 9);
}

namespace {
namespace VY_LOCAL {

// The mean face with its colour coefficients of melanin (mode 0), luminance (mode 2) and
// fine texture (the last mode) set, in SD.
DgTestFace colouredFace(Sam3 const & sam, float melanin, float luminance, float fineTexture)
{
    Face3 face;
    face.coord.part(2)[0] = melanin;
    face.coord.part(2)[2] = luminance;
    face.coord.part(2).back() = fineTexture;
    return synthTestFace(sam, face);
}

}
}

// The brows blend into the skin round them: no pale or dark patch with a hard outline
// where the brows' colour meets the skin. Over every pair of neighbouring texels of the
// map that straddles the outline of the skin sample above each eye (one texel in the
// sample, the other out of it, between the eye's centre and 0.8 units above the brow,
// within 2.2 units of the brow point sideways), the largest and the mean step of grey;
// for the mean face and for faces whose colour coefficients darken or lighten the skin
// or change its fine texture (as fits of real faces do), which magnify any step.
TEST(DataGenColour, BrowsBlendIntoTheSkin)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    struct Case
    {
        char const * name;
        float melanin, luminance, fineTexture; // colour modes 0, 2 and the last, in SD
    };
    for (Case const & c : {Case{"mean", 0, 0, 0}, Case{"darker", 2.5f, -2.5f, 0}, Case{"paler", -2.5f, 2.5f, 0},
                           Case{"more fine texture", 0, 0, 3}}) {
        DgTestFace const f = VY_LOCAL::colouredFace(sam, c.melanin, c.luminance, c.fineTexture);
        VY_LOCAL::ColourMeanProbe const pr(f);
        double largest = 0, sum = 0, n = 0;
        for (char const * side : {"LEFT", "RIGHT"}) {
            std::string const s(side);
            VY_LOCAL::V3c const brow = f.label(("BROW_" + s).c_str()), eye = f.label(("EYE_" + s + "_CENTRE").c_str());
            auto inZone = [&](size_t i) {
                VY_LOCAL::V3c const & p = pr.texelPos[i];
                return std::isfinite(p.x()) && p.z() > 0 && p.y() > eye.y() && p.y() < brow.y() + 0.8 &&
                       std::abs(p.x() - brow.x()) < 2.2;
            };
            for (size_t y = 0; y + 1 < 256; ++y)
                for (size_t x = 0; x + 1 < 256; ++x) {
                    size_t const i = y * 256 + x;
                    for (size_t j : {i + 1, i + 256}) {
                        if (pr.skin[i] == pr.skin[j] || !inZone(i) || !inZone(j))
                            continue;
                        double const step = std::abs(pr.colour(i).mean() - pr.colour(j).mean());
                        largest = std::max(largest, step);
                        sum += step;
                        n += 1;
                    }
                }
        }
        ASSERT_GT(n, 50) << c.name;
        std::cout << c.name << " face: grey step across the outline round the brows, largest " << largest << ", mean "
                  << sum / n << " over " << n << " texel pairs" << std::endl;
        EXPECT_LT(largest, 16) << c.name;
        EXPECT_LT(sum / n, 4) << c.name;
    }
}

// A fit's detail texture brightens the model colour at most 255 / 64 times: where a
// photo's eyelid covers the place of the model's pupil (narrower or half-shut eyes), the
// eyelid shows only if the model colour there is within that factor of the skin. Over the
// texels within 1.3 eye widths of each eye centre, the largest ratio, channel by channel,
// of the mean colour of the skin round the eye (the skin sample 1.3 to 1.8 eye widths
// from its centre) to the texel's colour; for the mean face and darker and paler faces.
TEST(DataGenColour, DetailCanDrawAnEyelidOverThePupil)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    struct Case
    {
        char const * name;
        float melanin, luminance; // colour modes 0 and 2, in SD
    };
    for (Case const & c : {Case{"mean", 0, 0}, Case{"darker", 2.5f, -2.5f}, Case{"paler", -2.5f, 2.5f}}) {
        DgTestFace const f = VY_LOCAL::colouredFace(sam, c.melanin, c.luminance, 0);
        VY_LOCAL::ColourMeanProbe const pr(f);
        double worst = 0;
        for (char const * side : {"LEFT", "RIGHT"}) {
            std::string const s(side);
            VY_LOCAL::V3c const e = f.label(("EYE_" + s + "_CENTRE").c_str());
            double const w =
                (f.label(("EYE_" + s + "_OUTER").c_str()) - f.label(("EYE_" + s + "_INNER").c_str())).norm();
            VY_LOCAL::V3c skin = VY_LOCAL::V3c::Zero();
            double n = 0;
            for (size_t i = 0; i < pr.texelPos.size(); ++i) {
                VY_LOCAL::V3c const & p = pr.texelPos[i];
                double const r = std::isfinite(p.x()) ? (p - e).head<2>().norm() / w : 1e9;
                if (pr.skin[i] && p.z() > 0 && r > 1.3 && r < 1.8) {
                    skin += pr.colour(i);
                    n += 1;
                }
            }
            ASSERT_GT(n, 50) << c.name;
            skin /= n;
            for (size_t i = 0; i < pr.texelPos.size(); ++i) {
                VY_LOCAL::V3c const & p = pr.texelPos[i];
                if (std::isfinite(p.x()) && p.z() > 0 && (p - e).head<2>().norm() < 1.3 * w)
                    worst = std::max(worst, skin.cwiseQuotient(pr.colour(i).cwiseMax(1.0)).maxCoeff());
            }
        }
        std::cout << c.name << " face: largest ratio of the skin round the eyes to the eye's colour " << worst
                  << std::endl;
        EXPECT_LT(worst, 255.0 / 64.0) << c.name;
    }
}

namespace {
namespace VY_LOCAL {

// Mean grey of the map's front-facing texels in a vertical strip (half-width 'halfW' about
// 'x'), in bins of 'step' from y0 up to y1 (display units); NaN for an empty bin.
std::vector<double> greyProfile(ColourMeanProbe const & pr, double x, double halfW, double y0, double y1, double step)
{
    size_t const n = size_t(std::lround((y1 - y0) / step));
    std::vector<double> sum(n, 0), cnt(n, 0);
    for (size_t i = 0; i < pr.texelPos.size(); ++i) {
        V3c const & p = pr.texelPos[i];
        if (!std::isfinite(p.x()) || p.z() <= 0 || std::abs(p.x() - x) > halfW || p.y() < y0)
            continue;
        size_t const b = size_t((p.y() - y0) / step);
        if (b < n) {
            sum[b] += pr.colour(i).mean();
            cnt[b] += 1;
        }
    }
    for (size_t b = 0; b < n; ++b)
        sum[b] = cnt[b] > 0 ? sum[b] / cnt[b] : std::nan("");
    return sum;
}

}
}

// The eyes and brows of the mean colour map sit where the mesh has its lid and brow
// points, as on the photos a fit matches it to: the dark of the lashes and iris ends at
// the upper lid, not a band above it that a fit lifts to a photo's brows; the brows lie
// under the brow points (which mark their upper edge) and are about as dark as an
// adult's. Grey profiles of the map up vertical strips (a twentieth of the pupil distance
// wide) through each eye centre and each brow point, in steps of a fiftieth of the pupil
// distance: where the dark band round the eye centre rises half-way back to the skin
// above it, against the upper lid point; and where the brow is darkest, against the brow
// point, and its grey against the skin above it.
TEST(DataGenColour, EyesAndBrowsSitOnTheirLandmarks)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    DgTestFace const mean = synthTestFace(sam, Face3());
    VY_LOCAL::ColourMeanProbe const pr(mean);
    double const pd = (mean.label("EYE_LEFT_CENTRE") - mean.label("EYE_RIGHT_CENTRE")).norm(), step = 0.02 * pd;
    double worstBandTop = -1e30, browDropMin = 1e30, browDropMax = -1e30, palestBrow = 0;
    for (char const * side : {"LEFT", "RIGHT"}) {
        std::string const s(side);
        VY_LOCAL::V3c const c = mean.label(("EYE_" + s + "_CENTRE").c_str());
        VY_LOCAL::V3c const lid = mean.label(("EYE_LID_UPPER_" + s).c_str());
        VY_LOCAL::V3c const brow = mean.label(("BROW_" + s).c_str());
        // Up through the eye centre, from its centre to the brow point.
        std::vector<double> const eye = VY_LOCAL::greyProfile(pr, c.x(), 0.025 * pd, c.y(), brow.y(), step);
        size_t darkest = 0, palest = 0;
        for (size_t b = 0; b < eye.size(); ++b) {
            if (eye[b] < eye[darkest] && (b + 0.5) * step < 0.1 * pd)
                darkest = b;
            if (eye[b] > eye[palest])
                palest = b;
        }
        ASSERT_LT(darkest, palest) << side;
        double const half = 0.5 * (eye[darkest] + eye[palest]);
        size_t top = darkest;
        while (top < palest && eye[top] < half)
            ++top;
        double const bandTop = (c.y() + top * step - lid.y()) / pd;
        // Up through the brow point, from 0.14 pupil distances under it (clear of the eye)
        // to 0.26 over it.
        std::vector<double> const up =
            VY_LOCAL::greyProfile(pr, brow.x(), 0.025 * pd, brow.y() - 0.14 * pd, brow.y() + 0.26 * pd, step);
        size_t browBin = 0;
        for (size_t b = 0; b < 12; ++b)
            if (up[b] < up[browBin])
                browBin = b;
        double const drop = 0.14 - (browBin + 0.5) * 0.02, skin = 0.5 * (up[up.size() - 3] + up[up.size() - 2]);
        std::cout << side << ": eye's dark band ends " << bandTop << " pupil distances over the upper lid point; brow "
                  << drop << " under the brow point, grey " << up[browBin] << " against the skin over it " << skin
                  << std::endl;
        worstBandTop = std::max(worstBandTop, bandTop);
        browDropMin = std::min(browDropMin, drop);
        browDropMax = std::max(browDropMax, drop);
        palestBrow = std::max(palestBrow, up[browBin] / skin);
    }
    EXPECT_LT(worstBandTop, 0.14);
    EXPECT_GT(browDropMin, 0.015);
    EXPECT_LT(browDropMax, 0.12);
    EXPECT_LT(palestBrow, 0.68);
}
