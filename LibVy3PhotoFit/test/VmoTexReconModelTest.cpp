// The texture reconstruction of a set-up synthesis model on the generated face model of
// data/ (scripts/gen-data.sh): photos rendered from known coefficients, pose and lighting
// are mapped back onto texture space and compared with the model's colour.
#include "Vy3FitTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "face/VyBootPoints.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "photofit/VmoTexRecon.hpp"
#include "render/Vy3SoftRender.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 modelDir() { return String8(VY_TEST_SOURCE_DIR) + "/../../data/photofit/"; }

// The generated appearance model, loaded once; data/ missing fails the test loudly.
Vy3PfSam const & appearance()
{
    static Vy3PfSam const sam = [] {
        Vy3PfSam s;
        String8 const d = modelDir();
        s.load(d + "ko.tri", d + "ko.bmp", d + "ko.egm", d + "ko.egt", d + "koH.egt", d + "koF.egt", d + "koP.egt");
        return s;
    }();
    return sam;
}

// A fit of photos of the given view kinds whose state is known: seeded coefficients,
// a pose per photo turned a little from its view's start, a light off the camera axis
// and an imaging response away from the identity. render() makes each photo's crop the
// way a camera would have taken it.
struct KnownFit
{
    std::vector<SynthPhoto> photos;
    VmoSynthModelC synth;

    explicit KnownFit(std::vector<int32_t> const & kinds)
    {
        Vy3PfSam const & sam = appearance();
        vimImg<Rgba8> blank;
        blank.resize(synthPhotoSide, synthPhotoSide, Rgba8(0, 0, 0, 0));
        photos.reserve(kinds.size());
        for (int32_t kind : kinds) {
            BootPoints boot;
            boot.viewKind = kind;
            photos.emplace_back(blank, std::vector<Vec2F>(bootFeatureCount, Vec2F(0.5f, 0.5f)), boot, sam, false);
        }
        synth.setup(sam, photos, 53.0f);
        std::mt19937 rng(31);
        std::uniform_real_distribution<float> coeff(-1.0f, 1.0f);
        for (size_t k : {size_t(0), size_t(2)})
            for (float & c : synth.coord.part(k))
                c = coeff(rng);
        for (float & c : synth.detailCoeffs.pixels)
            c = 0.5f * coeff(rng);
        for (size_t i = 0; i < photos.size(); ++i) {
            synth.extrinsics[i].pan.set(synth.extrinsics[i].pan.get() + 0.15);
            synth.extrinsics[i].tilt.set(0.05);
            synth.extrinsics[i].transX.set(0.3);
            synth.lightings[i].slots[0].posX.set(15.0);
            synth.lightings[i].slots[0].posY.set(10.0);
            synth.imaging[i].lnGain.set(0.05);
            synth.imaging[i].blackLevel.set(0.01);
        }
    }

    // The model colour a camera sees in photo i: the albedo of the coefficients rendered
    // with the photo's pose and lighting, the imaging response applied, on opaque black.
    vimImg<Vec4F> albedo(size_t i) const
    {
        Vy3PfSam const & sam = appearance();
        FloatPlanes const planes = sam.synthColour(synth.coord.part(2));
        return sam.modelColour(planes, sam.synthBasisDelta(0, synth.detailCoeffs.pixels),
                               sam.synthBasisDelta(uint32_t(synth.photoBasis[i]), synth.photoDetailCoeffs[i].pixels));
    }

    // 'tone' multiplies the albedo's channels: a face whose skin the model colour does not match.
    vimImg<Rgba8> render(size_t i, Vec3F const & tone = Vec3F(1.0f, 1.0f, 1.0f)) const
    {
        Vy3PfSam const & sam = appearance();
        std::vector<Vec3F> verts, normals;
        sam.synthShape(synth.coord.part(0), synth.coord.part(1), verts, normals);
        vimImg<Vec4F> face = albedo(i), img;
        for (Vec4F & p : face.pixels)
            for (size_t c = 0; c < 3; ++c)
                p[c] *= tone[c];
        renderFitFull(0, sam.mesh, verts, normals, face, synth.modelView(i), synth.projection(i),
                      synth.lightings[i].lighting(), img);
        ImageParams const & p = synth.imaging[i];
        double const gain = std::exp(p.lnGain.get()), gamma = std::exp(p.lnGammaPost.get()), black = p.blackLevel.get();
        vimImg<Rgba8> out;
        out.resize(img.width, img.height);
        for (size_t k = 0; k < img.pixels.size(); ++k) {
            for (size_t c = 0; c < 3; ++c) {
                double const v =
                    255.0 * std::clamp(gain * std::pow(double(img.pixels[k][c]) / 255.0, gamma) - black, 0.0, 1.0);
                out.pixels[k].m_c[c] = static_cast<unsigned char>(v + 0.5);
            }
            out.pixels[k].m_c[3] = 255;
        }
        return out;
    }

    std::vector<vimImg<Rgba8>> crops() const
    {
        std::vector<vimImg<Rgba8>> c;
        for (size_t i = 0; i < photos.size(); ++i)
            c.push_back(render(i));
        return c;
    }
};

// A frontal and two profile photos and their crops, made once for the tests below.
struct ThreeViews
{
    KnownFit fit{{bootViewFront11, bootViewProfileL9, bootViewProfileR9}};
    std::vector<vimImg<Rgba8>> crops = fit.crops();
};

ThreeViews & threeViews()
{
    static ThreeViews views;
    return views;
}

vimImg<unsigned char> fullMask(int32_t side)
{
    vimImg<unsigned char> m;
    m.resize(side, side, 255);
    return m;
}

// How many pairs of neighbouring texels, both seen by the photo, differ in weight (alpha)
// by more than a quarter of its range: an edge in the weights.
size_t weightEdges(vimImg<Rgba8> const & t)
{
    size_t edges = 0;
    for (int32_t i = 0; i + 1 < t.height; ++i)
        for (int32_t j = 0; j + 1 < t.width; ++j) {
            int const a = t.xy(j, i)[3];
            if (a == 0)
                continue;
            for (Rgba8 const & n : {t.xy(j + 1, i), t.xy(j, i + 1)})
                if (n[3] != 0 && std::abs(int(n[3]) - a) > 64)
                    ++edges;
        }
    return edges;
}

size_t clippedPixels(vimImg<Rgba8> const & img)
{
    return size_t(std::count_if(img.pixels.begin(), img.pixels.end(),
                                [](Rgba8 const & p) { return p[0] == 255 || p[1] == 255 || p[2] == 255; }));
}


// The photo's face outline (its opaque, not black pixels): x from lo to hi, y from top to bottom.
struct Outline
{
    int32_t lo = 1 << 30, hi = -1, top = 1 << 30, bottom = -1;
};

Outline faceOutline(vimImg<Rgba8> const & img)
{
    Outline o;
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            Rgba8 const & p = img.xy(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue;
            o.lo = std::min(o.lo, x);
            o.hi = std::max(o.hi, x);
            o.top = std::min(o.top, y);
            o.bottom = std::max(o.bottom, y);
        }
    return o;
}

// Whether photo pixel (x, y) lies under the hair of hairAndBackground.
bool underHair(Outline const & o, int32_t x, int32_t y)
{
    return x > o.lo + 17 * (o.hi - o.lo) / 20 && y < o.top + 3 * (o.bottom - o.top) / 5;
}

// The photo before a saturated blue background, with dark brown hair over the temple and
// the outer part of the cheek on the image's right (beside the eye and the brow's tail).
vimImg<Rgba8> hairAndBackground(vimImg<Rgba8> img)
{
    Outline const o = faceOutline(img);
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            Rgba8 & p = img.xy(x, y);
            if (underHair(o, x, y))
                p = Rgba8(60, 42, 28, 255);
            else if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                p = Rgba8(30, 80, 210, 255);
        }
    return img;
}

// The photo with the pixels under hairAndBackground's hair made transparent, but for those
// within 'inset' pixels of the hair's edge over the face.
vimImg<Rgba8> withoutHair(vimImg<Rgba8> img, int32_t inset = 0)
{
    Outline const o = faceOutline(img);
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            if (underHair(o, x - inset, y + inset))
                img.xy(x, y) = Rgba8(0, 0, 0, 0);
    return img;
}

// The photo under a side light the fitted light cannot make: a gradient across the face,
// 0.7 on the image's left to 1.3 on its right.
vimImg<Rgba8> sideLit(vimImg<Rgba8> img)
{
    Outline const o = faceOutline(img);
    float const width = float(o.hi - o.lo);
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            Rgba8 & p = img.xy(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue;
            float const gain = 0.7f + 0.6f * std::clamp((float(x) - float(o.lo)) / width, 0.0f, 1.0f);
            for (size_t c = 0; c < 3; ++c)
                p.m_c[c] = static_cast<unsigned char>(std::min(float(p[c]) * gain, 255.0f) + 0.5f);
        }
    return img;
}

// Whether photo pixel (x, y) lies on the image's left cheek, or on the lower outer part of either cheek.
bool onCheek(Outline const & o, int32_t x, int32_t y, bool both)
{
    int32_t const w = o.hi - o.lo, h = o.bottom - o.top;
    if (both)
        return y > o.top + h / 2 && y < o.top + 13 * h / 20 && (x < o.lo + w / 4 || x > o.hi - w / 4);
    return y > o.top + 9 * h / 20 && y < o.top + 7 * h / 10 && x < o.lo + 7 * w / 20;
}

// The texture as the detail texture shows it: each seen texel's colour blended into the model
// colour by its weight (1.8 x alpha / 255, at most 1, as the residual weighs it), opaque.
vimImg<Rgba8> blendedWithModel(vimImg<Rgba8> const & texture, vimImg<Rgba8> const & model)
{
    vimImg<Rgba8> out = texture;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        Rgba8 const t = texture.pixels[i];
        if (t[3] == 0)
            continue;
        float const w = std::min(1.8f * float(t[3]) / 255.0f, 1.0f);
        for (size_t c = 0; c < 3; ++c) {
            float const colour = float(t[c]) * 255.0f / float(t[3]);
            out.pixels[i].m_c[c] =
                static_cast<unsigned char>(w * colour + (1.0f - w) * float(model.pixels[i][c]) + 0.5f);
        }
        out.pixels[i].m_c[3] = 255;
    }
    return out;
}

// How a texture's skin differs from the true face: the log ratio of their luminances over
// the confident texels outside the feature zones, its mean on either side of the face (the
// texels more than 0.05 left and right of their mean u) and its root mean square about its
// mean over all of them.
struct SkinLogRatio
{
    double left = 0.0, right = 0.0, rms = 0.0;
};

SkinLogRatio skinLogRatio(vimImg<Rgba8> const & texture, vimImg<Rgba8> const & truth,
                          TexReconFeatureZones const & zones)
{
    struct Texel
    {
        float u = 0.0f;
        double l = 0.0;
    };
    std::vector<Texel> texels;
    int32_t const W = texture.width, H = texture.height;
    for (int32_t i = 0; i < H; ++i)
        for (int32_t j = 0; j < W; ++j) {
            Rgba8 const t = texture.xy(j, i), g = truth.xy(j, i);
            float const u = (float(j) + 0.5f) / float(W), v = (float(i) + 0.5f) / float(H);
            if (t[3] < 160 || zones.inside(Vec2F(u, v)) > 0.0f)
                continue;
            double const lum = (double(t[0]) + double(t[1]) + double(t[2])) * 255.0 / double(t[3]);
            texels.push_back({u, std::log((lum + 12.0) / (double(g[0]) + double(g[1]) + double(g[2]) + 12.0))});
        }
    double centre = 0.0, mean = 0.0;
    for (Texel const & t : texels) {
        centre += double(t.u);
        mean += t.l;
    }
    double const n = std::max(double(texels.size()), 1.0);
    centre /= n;
    mean /= n;
    double side[2] = {}, count[2] = {}, sq = 0.0;
    for (Texel const & t : texels) {
        sq += (t.l - mean) * (t.l - mean);
        if (std::abs(double(t.u) - centre) > 0.05) {
            size_t const k = double(t.u) < centre ? 0 : 1;
            side[k] += t.l;
            count[k] += 1.0;
        }
    }
    return {side[0] / std::max(count[0], 1.0), side[1] / std::max(count[1], 1.0), std::sqrt(sq / n)};
}

}
}

TEST(VmoTexReconModel, ReconstructedTexelsMatchTheModelColourWhereConfident)
{
    VY_LOCAL::ThreeViews & v = VY_LOCAL::threeViews();
    vimImg<Rgba8> truth;
    vimToBytes(v.fit.albedo(0), truth);
    std::vector<vimImg<Rgba8>> textures;
    {
        LogCapture log;
        v.fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), v.crops, textures, 4);
        // A line of its own (the log's lines begin with a new line), then rows 0, 100 and 200
        // of each photo.
        EXPECT_EQ(log.str(), "\nReconstructing texture maps ......... done.");
    }
    ASSERT_EQ(textures.size(), 3u);

    // Where the confidence is high, the texel (premultiplied) divided by its alpha is the
    // model colour the photo was rendered with, up to the 8-bit photo, the anti-aliased
    // renders and the bilinear reads.
    size_t confident = 0, seen = 0;
    double sumErr = 0.0, maxErr = 0.0;
    for (size_t i = 0; i < 256; ++i)
        for (size_t j = 0; j < 256; ++j) {
            Rgba8 const t = textures[0].xy(j, i);
            seen += t[3] > 0 ? 1 : 0;
            EXPECT_LE(std::max({t[0], t[1], t[2]}), t[3]);
            if (t[3] < 160)
                continue;
            ++confident;
            for (size_t c = 0; c < 3; ++c) {
                double const err = std::abs(double(t[c]) * 255.0 / double(t[3]) - double(truth.xy(j, i)[c]));
                sumErr += err;
                maxErr = std::max(maxErr, err);
            }
        }
    double const meanErr = sumErr / double(3 * std::max<size_t>(confident, 1));
    std::cout << "\nconfident texels " << confident << " of " << seen << " seen; colour error mean " << meanErr
              << ", largest " << maxErr << " (0..255)\n";
    EXPECT_GT(confident, 5000u);
    EXPECT_LT(meanErr, 1.0);
    // The largest errors sit on the sharpest edges of the colour map (brows, lip line),
    // where the photo's pixels and the bilinear reads blur most; the mean carries the check.
    EXPECT_LT(maxErr, 14.0);
}

TEST(VmoTexReconModel, ProfilesAreMaskedAndFirstPhotoOnlyUsesTheFirstResidual)
{
    VY_LOCAL::ThreeViews & v = VY_LOCAL::threeViews();
    // Open on the texture's left half only.
    vimImg<unsigned char> mask = VY_LOCAL::fullMask(256);
    for (size_t y = 0; y < 256; ++y)
        for (size_t x = 128; x < 256; ++x)
            mask.xy(x, y) = 0;

    std::vector<vimImg<Rgba8>> textures;
    v.fit.synth.reconstructPhotoTextures(mask, v.crops, textures, 0);
    ASSERT_EQ(textures.size(), 3u);
    auto alphaSum = [](vimImg<Rgba8> const & t, size_t x0, size_t x1) {
        uint64_t s = 0;
        for (size_t y = 0; y < 256; ++y)
            for (size_t x = x0; x < x1; ++x)
                s += t.xy(x, y)[3];
        return s;
    };
    // The frontal photo is not masked; view kind 8 keeps the mask's open half, kind 7
    // the mirrored one.
    EXPECT_GT(alphaSum(textures[0], 0, 128), 0u);
    EXPECT_GT(alphaSum(textures[0], 128, 256), 0u);
    EXPECT_EQ(alphaSum(textures[2], 128, 256), 0u);
    EXPECT_GT(alphaSum(textures[2], 0, 128), 0u);
    EXPECT_EQ(alphaSum(textures[1], 0, 128), 0u);
    EXPECT_GT(alphaSum(textures[1], 128, 256), 0u);

    // firstPhotoOnly: all three photos are reconstructed (three runs of progress marks),
    // the residual is the first photo's alone, against the first photo's model colour.
    vimImg<Rgba8> colour;
    vimImg<Vec4F> firstOnly;
    {
        LogCapture log;
        v.fit.synth.reconstructTexture(mask, v.crops, colour, firstOnly, false, true, false, 2);
        EXPECT_EQ(log.str(), "\nReconstructing texture maps ......... done.");
    }
    vimImg<Rgba8> truth;
    vimToBytes(v.fit.albedo(0), truth);
    EXPECT_EQ(colour, truth);
    Vy3PfSam const & sam = VY_LOCAL::appearance();
    FloatPlanes const planes = sam.synthColour(v.fit.synth.coord.part(2));
    FixedPlanes const common = sam.synthBasisDelta(0, v.fit.synth.detailCoeffs.pixels);
    EXPECT_EQ(firstOnly, photoResidual(planes, common, truth, textures[0], false));
    expectInternalError([&] { v.fit.synth.reconstructPhotoTextures(mask, {v.crops[0]}, textures, 1); }, "VmoTexRecon");
}

TEST(VmoTexReconModel, MirrorSecondMirrorsTheSecondOfTwoResiduals)
{
    VY_LOCAL::KnownFit fit({bootViewFront11, bootViewProfileR9});
    std::vector<vimImg<Rgba8>> const crops = fit.crops();
    std::vector<vimImg<Rgba8>> textures;
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), crops, textures, 2);
    vimImg<Rgba8> colour;
    vimImg<Vec4F> residual;
    fit.synth.reconstructTexture(VY_LOCAL::fullMask(256), crops, colour, residual, true, false, true, 2);

    // The last photo's model colour, without the common detail map; each residual at full
    // confidence against its own photo's colour, the second mirrored left to right.
    Vy3PfSam const & sam = VY_LOCAL::appearance();
    FloatPlanes const planes = sam.synthColour(fit.synth.coord.part(2));
    FixedPlanes const common = sam.synthBasisDelta(0, fit.synth.detailCoeffs.pixels);
    std::vector<vimImg<Rgba8>> colours(2);
    for (size_t i = 0; i < 2; ++i)
        vimToBytes(sam.modelColourNoGlobal(planes, sam.synthBasisDelta(uint32_t(fit.synth.photoBasis[i]),
                                                                       fit.synth.photoDetailCoeffs[i].pixels)),
                   colours[i]);
    EXPECT_EQ(colour, colours[1]);
    vimImg<Vec4F> expected;
    expected.resize(256, 256);
    vimImg<Vec4F> r0 = photoResidual(planes, common, colours[0], textures[0], true);
    vimImg<Vec4F> r1 = photoResidual(planes, common, colours[1], textures[1], true);
    mirrorLeftRight(r1);
    vimAccumulate(expected, r0);
    vimAccumulate(expected, r1);
    EXPECT_EQ(residual, expected);
}

TEST(VmoTexReconModel, ThreadCountDoesNotChangeTheTextures)
{
    VY_LOCAL::KnownFit fit({bootViewFront11});
    std::vector<vimImg<Rgba8>> const crops = fit.crops();
    std::vector<vimImg<Rgba8>> one, many;
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(128), crops, one, 1);
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(128), crops, many, 7);
    EXPECT_EQ(one, many);
}

TEST(VmoTexReconModel, AnOverExposedPatchBlendsInWithoutAnEdge)
{
    // The same frontal photo as taken, and taken 1.6 times brighter with its brightest parts
    // clipped (the fit knows the gain, as it would have fitted it).
    VY_LOCAL::KnownFit fit({bootViewFront11});
    std::vector<vimImg<Rgba8>> plain, bright;
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), fit.crops(), plain, 2);
    fit.synth.imaging[0].lnGain.set(fit.synth.imaging[0].lnGain.get() + std::log(1.6));
    std::vector<vimImg<Rgba8>> const crops = fit.crops();
    size_t const clipped = VY_LOCAL::clippedPixels(crops[0]);
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), crops, bright, 2);
    size_t const plainEdges = VY_LOCAL::weightEdges(plain[0]), brightEdges = VY_LOCAL::weightEdges(bright[0]);
    std::cout << "\nclipped photo pixels " << clipped << "; edges in the texels' weights " << plainEdges
              << " as taken, " << brightEdges << " brightened\n";
    ASSERT_GT(clipped, 2000u);
    // Clipped pixels weigh little, but the weight reaches them gradually: the edge of the
    // clipped patch changes it between neighbouring texels no more than the face's own
    // curvature does in the photo as taken.
    EXPECT_LE(brightEdges, plainEdges + plainEdges / 4);
}

TEST(VmoTexReconModel, AFaceCutByThePhotosEdgeFadesInWithoutAnEdge)
{
    // A frontal photo of a known face as taken, and with its top 40 % cut off across the
    // forehead (the photo's own edge, as a portrait cropped tight; a part of the face turned
    // away behind the nose stops the same way).
    VY_LOCAL::KnownFit fit({bootViewFront11});
    vimImg<Rgba8> const plainCrop = fit.render(0);
    vimImg<Rgba8> cutCrop = plainCrop;
    int32_t const cutRow = cutCrop.height * 2 / 5;
    for (int32_t y = 0; y < cutRow; ++y)
        for (int32_t x = 0; x < cutCrop.width; ++x)
            cutCrop.xy(x, y) = Rgba8(0, 0, 0, 0);
    std::vector<vimImg<Rgba8>> plain, cut;
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), {plainCrop}, plain, 2);
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), {cutCrop}, cut, 2);
    vimImg<Rgba8> const &p = plain[0], &c = cut[0];

    // The texels along the cut: seen in both, beside one the cut hides. Their weight with the
    // cut against as taken, and the weight kept far below the cut (the lower third).
    double atCut = 0.0, atCutPlain = 0.0, below = 0.0, belowPlain = 0.0;
    size_t along = 0;
    for (int32_t i = 1; i + 1 < p.height; ++i)
        for (int32_t j = 1; j + 1 < p.width; ++j) {
            if (c.xy(j, i)[3] == 0 || p.xy(j, i)[3] == 0)
                continue;
            if (i > p.height * 2 / 3) {
                below += double(c.xy(j, i)[3]);
                belowPlain += double(p.xy(j, i)[3]);
            }
            bool beside = false;
            for (auto [dj, di] : {std::pair(1, 0), std::pair(-1, 0), std::pair(0, 1), std::pair(0, -1)})
                beside = beside || (p.xy(j + dj, i + di)[3] != 0 && c.xy(j + dj, i + di)[3] == 0);
            if (!beside)
                continue;
            atCut += double(c.xy(j, i)[3]);
            atCutPlain += double(p.xy(j, i)[3]);
            ++along;
        }
    double const cutShare = atCut / std::max(atCutPlain, 1.0), keptBelow = below / std::max(belowPlain, 1.0);
    std::cout << "\ntexels along the cut " << along << ", their weight against as taken " << cutShare
              << "; the weight kept in the lower third " << keptBelow << "\n";
    ASSERT_GT(along, 100u);
    // Where the photo stops the texture has nearly no weight left, so the view does not draw
    // the cut as a line across the forehead; far from it the texture is as taken.
    EXPECT_LT(cutShare, 0.2);
    EXPECT_GT(keptBelow, 0.97);
}

TEST(VmoTexReconModel, HairAndBackgroundBlendIntoTheModelColour)
{
    // One frontal photo of a known face as taken, and the same before a blue background with
    // dark hair over one cheek; the texels the hair covers are those the photo sees as taken
    // but not once the hair's pixels are made transparent.
    VY_LOCAL::KnownFit fit({bootViewFront11});
    vimImg<Rgba8> const plainCrop = fit.render(0), hairCrop = VY_LOCAL::hairAndBackground(plainCrop);
    vimImg<Rgba8> const holeCrop = VY_LOCAL::withoutHair(plainCrop);
    vimImg<unsigned char> const mask = VY_LOCAL::fullMask(256);
    std::vector<vimImg<Rgba8>> plain, hair, hole;
    fit.synth.reconstructPhotoTextures(mask, {plainCrop}, plain, 2);
    fit.synth.reconstructPhotoTextures(mask, {hairCrop}, hair, 2);
    fit.synth.reconstructPhotoTextures(mask, {holeCrop}, hole, 2);
    vimImg<Rgba8> truth;
    vimToBytes(fit.albedo(0), truth);

    // Under the hair: how far the colour the texture adds (premultiplied by its weight) is
    // from the true face's at that weight, largest channel, averaged. Elsewhere: the weight
    // kept, against the photo as taken.
    double hairError = 0.0, keptWeight = 0.0, plainWeight = 0.0;
    size_t hairTexels = 0;
    for (size_t i = 0; i < hair[0].pixels.size(); ++i) {
        Rgba8 const &p = plain[0].pixels[i], &h = hair[0].pixels[i];
        if (p[3] == 0)
            continue;
        if (hole[0].pixels[i][3] == 0) {
            double err = 0.0;
            for (size_t c = 0; c < 3; ++c)
                err = std::max(err, std::abs(double(h[c]) - double(h[3]) * double(truth.pixels[i][c]) / 255.0));
            hairError += err;
            ++hairTexels;
            continue;
        }
        keptWeight += double(h[3]);
        plainWeight += double(p[3]);
    }
    hairError /= double(std::max<size_t>(hairTexels, 1));
    double const kept = keptWeight / std::max(plainWeight, 1.0);
    std::cout << "\ntexels under the hair " << hairTexels << ", their colour error " << hairError
              << " (0..255); weight kept elsewhere " << kept << "\n";
    ASSERT_GT(hairTexels, 1000u);
    // The hair's colour adds a few levels (43 when it counts in full): its texels weigh
    // little, so the detail texture blends them into the model colour.
    EXPECT_LT(hairError, 7.5);
    // The skin elsewhere (brows, eyes and lips of the model colour among it) keeps its
    // weight but for a rim around the hair, over which the weight falls gradually.
    EXPECT_GT(kept, 0.85);
}

TEST(VmoTexReconModel, ASideLightTheFitCannotMakeIsTakenOut)
{
    // One frontal photo of a known face as taken, and the same under a side light's gradient:
    // not the fit's light, so the photo's own shading would be lit again by the view (one
    // cheek darker than the other) unless the texture takes it out. Without the common detail
    // map, the true face is the colour the detail is a ratio to.
    VY_LOCAL::KnownFit fit({bootViewFront11});
    std::fill(fit.synth.detailCoeffs.pixels.begin(), fit.synth.detailCoeffs.pixels.end(), 0.0f);
    vimImg<Rgba8> const plainCrop = fit.render(0), litCrop = VY_LOCAL::sideLit(plainCrop);
    std::vector<vimImg<Rgba8>> plain, lit;
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), {plainCrop}, plain, 2);
    fit.synth.reconstructPhotoTextures(VY_LOCAL::fullMask(256), {litCrop}, lit, 2);
    vimImg<Rgba8> truth;
    vimToBytes(fit.albedo(0), truth);
    TexReconFeatureZones const zones = texReconFeatureZones(fit.synth.model->mesh);
    // The texture's layout mirrors the face about u = 0.5 (the inner eye corners' capsules).
    ASSERT_EQ(zones.capsules.size(), 5u);
    ASSERT_NEAR(zones.capsules[0].a[0] + zones.capsules[2].a[0], 1.0f, 0.01f);
    VY_LOCAL::SkinLogRatio const p = VY_LOCAL::skinLogRatio(plain[0], truth, zones),
                                 l = VY_LOCAL::skinLogRatio(lit[0], truth, zones);
    std::cout << "\nskin log ratio to the true face, left / right / rms: as taken " << p.left << " / " << p.right
              << " / " << p.rms << "; side-lit " << l.left << " / " << l.right << " / " << l.rms << "\n";
    // The light spans a log ratio of 0.62 across the face (0.33 between the sides' means
    // when kept): what is left of it is a small part.
    EXPECT_LT(std::abs(l.right - l.left), 0.12);
    EXPECT_LT(l.rms, 0.06);
    // The photo as taken is the true face: the texture keeps it.
    EXPECT_LT(std::abs(p.right - p.left), 0.005);
    EXPECT_LT(p.rms, 0.006);
}

TEST(VmoTexReconModel, AClippedCheekShowsTheFaceAsTheUnclippedPhotoDoes)
{
    // A frontal photo of a known face whose skin is darker and warmer than the model colour,
    // with a highlight that clips one cheek (its mirror image is then seen unclipped), or a
    // smaller one on both (no mirror image serves). The texels under the highlight are those
    // the photo sees as taken but not once the highlight's clipped pixels are made transparent.
    struct Case
    {
        char const * name;
        bool both;
    };
    VY_LOCAL::KnownFit fit({bootViewFront11});
    Vec3F const tone(0.8f, 0.68f, 0.6f);
    vimImg<Rgba8> const plainCrop = fit.render(0, tone);
    VY_LOCAL::Outline const o = VY_LOCAL::faceOutline(plainCrop);
    vimImg<Rgba8> model, truth;
    vimToBytes(fit.albedo(0), model);
    vimToBytes(fit.albedo(0), truth);
    for (Rgba8 & p : truth.pixels)
        for (size_t c = 0; c < 3; ++c)
            p.m_c[c] = static_cast<unsigned char>(float(p[c]) * tone[c] + 0.5f);
    TexReconFeatureZones const zones = texReconFeatureZones(fit.synth.model->mesh);
    vimImg<unsigned char> const mask = VY_LOCAL::fullMask(256);
    std::vector<vimImg<Rgba8>> plain;
    fit.synth.reconstructPhotoTextures(mask, {plainCrop}, plain, 2);
    vimImg<Rgba8> const plainShown = VY_LOCAL::blendedWithModel(plain[0], model);
    for (Case const & k : {Case{"one cheek", false}, Case{"both cheeks", true}}) {
        vimImg<Rgba8> hotCrop = plainCrop, holeCrop = plainCrop;
        size_t clipped = 0;
        for (int32_t y = 0; y < hotCrop.height; ++y)
            for (int32_t x = 0; x < hotCrop.width; ++x) {
                // Clipped where 2.5 times as bright would clip, as taken elsewhere.
                Rgba8 & p = hotCrop.xy(x, y);
                if (!VY_LOCAL::onCheek(o, x, y, k.both) || 2.5f * float(std::max({p[0], p[1], p[2]})) < 255.0f)
                    continue;
                for (size_t c = 0; c < 3; ++c)
                    p.m_c[c] = static_cast<unsigned char>(std::min(2.5f * float(p[c]), 255.0f));
                ++clipped;
                holeCrop.xy(x, y) = Rgba8(0, 0, 0, 0);
            }
        std::vector<vimImg<Rgba8>> hot, hole;
        fit.synth.reconstructPhotoTextures(mask, {hotCrop}, hot, 2);
        fit.synth.reconstructPhotoTextures(mask, {holeCrop}, hole, 2);
        vimImg<Rgba8> const shown = VY_LOCAL::blendedWithModel(hot[0], model);
        // The mean log ratio of the shown luminance to the true face's over the texels under the
        // highlight (outside the feature zones): clipped, as taken, and at their mirror images.
        double under = 0.0, taken = 0.0, mirrored = 0.0;
        size_t count = 0;
        int32_t const W = shown.width;
        auto logLum = [&](vimImg<Rgba8> const & img, int32_t j, int32_t i) {
            Rgba8 const s = img.xy(j, i), t = truth.xy(j, i);
            return std::log((double(s[0]) + s[1] + s[2] + 12.0) / (double(t[0]) + t[1] + t[2] + 12.0));
        };
        for (int32_t i = 0; i < shown.height; ++i)
            for (int32_t j = 0; j < W; ++j) {
                Vec2F const uv((float(j) + 0.5f) / float(W), (float(i) + 0.5f) / float(shown.height));
                if (hot[0].xy(j, i)[3] == 0 || hole[0].xy(j, i)[3] != 0 || zones.inside(uv) > 0.0f ||
                    shown.xy(W - 1 - j, i)[3] == 0)
                    continue;
                under += logLum(shown, j, i);
                taken += logLum(plainShown, j, i);
                mirrored += logLum(shown, W - 1 - j, i);
                ++count;
            }
        double const n = double(std::max<size_t>(count, 1));
        under /= n;
        taken /= n;
        mirrored /= n;
        std::cout << "\n"
                  << k.name << ": clipped photo pixels " << clipped << ", texels under the highlight " << count
                  << "; shown log luminance to the true face's there " << under << ", as taken " << taken
                  << ", mirrored " << mirrored << "\n";
        ASSERT_GT(clipped, 1000u) << k.name;
        ASSERT_GT(count, 400u) << k.name;
        // Blended into the bare model colour the clipped cheek would be paler than the face by
        // the model colour's difference from it (0.36 in log luminance, 0.2 as the photo's
        // weight there leaves it): it shows the face as the photo taken without the highlight does.
        EXPECT_LT(std::abs(under - taken), 0.05) << k.name;
    }
}

namespace {
namespace VY_LOCAL {

// A frontal photo of a known face whose skin is darker and warmer than the model colour, as
// taken and before a blue background with dark hair over the outer part of one cheek, each
// mapped onto a texture and shown as the detail texture shows it; and the textures of the
// photo without the hair's pixels, and without them but for 'inset' pixels along its edge.
struct HairOverACheek
{
    KnownFit fit{{bootViewFront11}};
    TexReconFeatureZones zones = texReconFeatureZones(fit.synth.model->mesh);
    vimImg<Rgba8> hair, hole, rim, shown, plainShown;

    // 'turn' (radians) turns the face further to the side; 'tone' multiplies the model colour.
    explicit HairOverACheek(int32_t inset, double turn = 0.0, Vec3F const & tone = Vec3F(0.8f, 0.68f, 0.6f))
    {
        fit.synth.extrinsics[0].pan.set(fit.synth.extrinsics[0].pan.get() + turn);
        vimImg<Rgba8> const plainCrop = fit.render(0, tone);
        vimImg<Rgba8> model;
        vimToBytes(fit.albedo(0), model);
        vimImg<unsigned char> const mask = fullMask(256);
        auto const texture = [&](vimImg<Rgba8> const & crop) {
            std::vector<vimImg<Rgba8>> t;
            fit.synth.reconstructPhotoTextures(mask, {crop}, t, 2);
            return t[0];
        };
        hair = texture(hairAndBackground(plainCrop));
        hole = texture(withoutHair(plainCrop));
        rim = texture(withoutHair(plainCrop, inset));
        shown = blendedWithModel(hair, model);
        plainShown = blendedWithModel(texture(plainCrop), model);
    }

    // Which texels under the hair ratioUnderHair takes: outside the feature zones, those
    // within the inset of its edge or the others; or those inside the feature zones.
    enum class Texels
    {
        nearEdge,
        fartherIn,
        inFeatureZones
    };

    // The mean log ratio of the colour shown with the hair to the colour shown of the photo
    // without it, per channel, over the given texels under the hair; and their count.
    std::array<double, 3> ratioUnderHair(Texels which, size_t & count) const
    {
        std::array<double, 3> ratio{};
        count = 0;
        for (int32_t i = 0; i < shown.height; ++i)
            for (int32_t j = 0; j < shown.width; ++j) {
                Vec2F const uv((float(j) + 0.5f) / float(shown.width), (float(i) + 0.5f) / float(shown.height));
                if (hair.xy(j, i)[3] == 0 || hole.xy(j, i)[3] != 0)
                    continue;
                bool const inZones = zones.inside(uv) > 0.0f;
                if (which == Texels::inFeatureZones ? !inZones
                                                    : inZones || (rim.xy(j, i)[3] != 0) != (which == Texels::nearEdge))
                    continue;
                Rgba8 const s = shown.xy(j, i), t = plainShown.xy(j, i);
                for (size_t c = 0; c < 3; ++c)
                    ratio[c] += std::log((double(s[c]) + 4.0) / (double(t[c]) + 4.0));
                ++count;
            }
        for (double & r : ratio)
            r /= double(std::max<size_t>(count, 1));
        return ratio;
    }
};

double largestMagnitude(std::array<double, 3> const & r)
{
    return std::max({std::abs(r[0]), std::abs(r[1]), std::abs(r[2])});
}

}
}

TEST(VmoTexReconModel, HairOverACheekTakesTheSkinsToneNotTheBareModelColour)
{
    // The texels the hair covers weigh little; what they lack is drawn in the skin's tone (the
    // other cheek's), not in the model colour, which would draw a pale patch where the hair lay.
    VY_LOCAL::HairOverACheek const face(0);
    size_t count = 0;
    std::array<double, 3> const ratio = face.ratioUnderHair(VY_LOCAL::HairOverACheek::Texels::fartherIn, count);
    std::cout << "\ntexels under the hair " << count << "; shown colour to that of the photo without hair (log) "
              << ratio[0] << ", " << ratio[1] << ", " << ratio[2] << "\n";
    ASSERT_GT(count, 400u);
    // Drawn in the bare model colour (0.22 to 0.51 off this face per channel, in log) the
    // patch shows 0.08 to 0.2 paler than without hair (the rest of its weight is the photo's
    // slant, which both share); in the skin's tone 0.03 darker (the hair's own little weight).
    EXPECT_LT(VY_LOCAL::largestMagnitude(ratio), 0.04);
}

TEST(VmoTexReconModel, TheEdgeOfHairOverACheekLeavesNoLine)
{
    // The weight of a photo's part far from the skin is judged over blocks of the photo and
    // smoothed; if the smoothing reached over the hair's edge, the hair there would keep half
    // its weight and the view would draw a dark line along the edge. The texels under the
    // hair within three blocks (12 pixels) of its edge against those farther in.
    VY_LOCAL::HairOverACheek const face(12);
    size_t edgeCount = 0, innerCount = 0;
    using Texels = VY_LOCAL::HairOverACheek::Texels;
    std::array<double, 3> const edge = face.ratioUnderHair(Texels::nearEdge, edgeCount),
                                inner = face.ratioUnderHair(Texels::fartherIn, innerCount);
    std::cout << "\ntexels under the hair along its edge " << edgeCount << ", shown to without hair (log) " << edge[0]
              << ", " << edge[1] << ", " << edge[2] << "; farther in " << innerCount << ": " << inner[0] << ", "
              << inner[1] << ", " << inner[2] << "\n";
    ASSERT_GT(edgeCount, 200u);
    ASSERT_GT(innerCount, 200u);
    // With the smoothing reaching over the edge: 0.105 to 0.118 darker (the hair at about half
    // its weight); with the covering's weight spread over the skin first, 0.016 to 0.034 (the
    // texels farther in: 0.008 to 0.012).
    EXPECT_LT(VY_LOCAL::largestMagnitude(edge), 0.05);
}

TEST(VmoTexReconModel, HairBesideATurnedFacesFarEyeLeavesNoDarkNotch)
{
    // The feature zones keep the photo's colour where it differs from the skin (eyes, brows,
    // lips); hair lying over the far eye's tail and brow's tail of a face turned about 30
    // degrees differs from the skin on that side alone, which the photo sees at more of a
    // slant, and goes the way of other hair instead of being drawn as a dark notch at the
    // eye. The skin is the model colour, so the texels the hair covers should show it.
    VY_LOCAL::HairOverACheek const face(0, -0.67, Vec3F(1.0f, 1.0f, 1.0f));
    size_t count = 0;
    std::array<double, 3> const ratio = face.ratioUnderHair(VY_LOCAL::HairOverACheek::Texels::inFeatureZones, count);
    std::cout << "\ntexels under the hair in the feature zones " << count
              << "; shown colour to that of the photo without hair (log) " << ratio[0] << ", " << ratio[1] << ", "
              << ratio[2] << "\n";
    ASSERT_GT(count, 400u);
    // Kept as the eye's own colour: 0.195 to 0.244 darker in log. Taken as other hair: 0.083
    // to 0.108 (the hair here covers the far eye's outer half too, which the photo sees
    // nearly as squarely as the near eye's, and there the zone keeps the photo's colour).
    EXPECT_LT(VY_LOCAL::largestMagnitude(ratio), 0.15);
}

}
