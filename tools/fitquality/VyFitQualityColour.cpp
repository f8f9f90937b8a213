// The fit-quality tool's colour measures and its colour renders (VyFitQualityColour.hpp).
#include "VyFitQualityColour.hpp"
#include "VyFitMeasures.hpp"

#include "app/VyAppPhotofitEngine.hpp"
#include "core/VyException.hpp"
#include "face/VyBootPoints.hpp"
#include "image/VyImageIoStb.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "model/VanTriGrids.hpp"
#include "render/Vy3SoftRender.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The length of the per-texel vectors here. Masks, surfaces and colours all use the index y * side
// + x with row 0 at the top of the texture, so one i names the same skin point in each of them and
// for each face.
constexpr size_t N = size_t(fqMeasureSide) * size_t(fqMeasureSide);

// The Rec. 601 luma weights. They sum to 1, so a grey of 100 gives 100.
float luminance(Vec3F const & c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

// The texture point of measuring texel i, v from the bottom.
Vec2F texelUv(size_t i)
{
    // The half steps aim at the texel's centre, and v is flipped because the rows run downward: i
    // = 0 gives u = 0.5 / side and v = 1 - 0.5 / side, the top left corner.
    size_t const x = i % size_t(fqMeasureSide), y = i / size_t(fqMeasureSide);
    return Vec2F(float((double(x) + 0.5) / fqMeasureSide), float(1.0 - (double(y) + 0.5) / fqMeasureSide));
}

// A map of any power-of-two side onto the measuring grid: the mean of the texels each
// measuring texel covers when the map is finer, a bilinear sample when it is coarser.
std::vector<Vec3F> onMeasuringGrid(ImgRgba8 const & map)
{
    std::vector<Vec3F> out(N);
    size_t const S = map.width();
    VY_ASSERT_M(S > 0 && map.height() == S, "onMeasuringGrid: the map is not square");
    // Clamps to the last column and row. The bilinear branch asks for x0 + 1 and y0 + 1, which
    // reach S at the far edges; the averaging branch stays inside by itself.
    auto const at = [&](size_t x, size_t y) {
        Rgba8 const & p = map.xy(std::min(x, S - 1), std::min(y, S - 1));
        return Vec3F(float(p[0]), float(p[1]), float(p[2]));
    };
    size_t const M = size_t(fqMeasureSide);
    for (size_t y = 0; y < M; ++y)
        for (size_t x = 0; x < M; ++x) {
            Vec3F v(0.0f, 0.0f, 0.0f);
            if (S >= M) {
                // An integer ratio, hence the need for power-of-two sides: at S = 2M each
                // measuring texel is the mean of a 2 x 2 block. S = M gives k = 1, a plain copy.
                size_t const k = S / M;
                for (size_t b = 0; b < k; ++b)
                    for (size_t a = 0; a < k; ++a)
                        v += at(x * k + a, y * k + b);
                v *= 1.0f / float(k * k);
            } else {
                // Lines up texel centres of the two grids. With S = M / 2, x = 1 gives 1.5 * 0.5 -
                // 0.5 = 0.25, a quarter of the way from texel 0 to texel 1; x = 0 gives -0.25,
                // which is held at 0 so that the cast to size_t stays valid.
                float const fx = std::max(0.0f, (float(x) + 0.5f) * float(S) / float(M) - 0.5f);
                float const fy = std::max(0.0f, (float(y) + 0.5f) * float(S) / float(M) - 0.5f);
                size_t const x0 = size_t(fx), y0 = size_t(fy);
                float const wx = fx - float(x0), wy = fy - float(y0);
                v = (at(x0, y0) * (1 - wx) + at(x0 + 1, y0) * wx) * (1 - wy) +
                    (at(x0, y0 + 1) * (1 - wx) + at(x0 + 1, y0 + 1) * wx) * wy;
            }
            out[y * M + x] = v;
        }
    return out;
}

// Running mean of a set of texels. An empty set gives black instead of a division by zero, so a
// caller that must tell "no texels" from "black" has to look at count, as measureTone does.
struct PatchMean
{
    Vec3F sum{0.0f, 0.0f, 0.0f};
    size_t count = 0;
    void add(Vec3F const & v)
    {
        sum += v;
        ++count;
    }
    Vec3F mean() const { return count == 0 ? Vec3F(0.0f, 0.0f, 0.0f) : sum * (1.0f / float(count)); }
};

// The worst channel decides, in steps of 0..255: (200, 150, 120) against (190, 155, 135) gives 15.
// A hue error therefore counts even where the brightness agrees.
double largestChannelDifference(Vec3F const & a, Vec3F const & b)
{
    return std::max({std::abs(double(a[0] - b[0])), std::abs(double(a[1] - b[1])), std::abs(double(a[2] - b[2]))});
}

// The mean of the three channels of a lighting on a surface facing the camera at the fit's
// camera distance (camera space: the camera at the origin looking down -z).
double frontalLevel(SynthLighting const & l)
{
    double sum = double(l.ambient[0] + l.ambient[1] + l.ambient[2]);
    for (SynthLight const & light : l.lights) {
        if (!light.on)
            continue;
        // The face sits at z = -distance, so adding the distance turns the light's position into
        // the vector from the face to the light. A light at the camera gives (0, 0, distance) and
        // a cosine of 1.
        double const x = light.position[0], y = light.position[1], z = light.position[2] + appPhotofitCameraDistance;
        // The surface normal is +z, so the cosine is z over the vector's length. A light behind
        // the face adds nothing, and the 1e-9 keeps a light placed exactly at the face from
        // dividing by zero.
        double const cosine = std::max(0.0, z / std::max(std::sqrt(x * x + y * y + z * z), 1e-9));
        sum += cosine * double(light.colour[0] + light.colour[1] + light.colour[2]);
    }
    return sum / 3.0;
}

// The fitted light's frontal level over that of the fit's default light.
double fittedLightLevel(LightingParams const & fitted)
{
    // Both levels go through the same frontalLevel, so 1 means as strong as the default light and
    // 2 means twice that. A tint that leaves the channel mean alone does not change the result.
    LightingParams standard;
    standard.setupLights();
    return frontalLevel(fitted.lighting()) / frontalLevel(standard.lighting());
}

// Skips masked texels that no triangle covers. With no texel left the result is black.
Vec3F meanOver(std::vector<Vec3F> const & colours, std::vector<uint8_t> const & mask, FqSurface const & s)
{
    PatchMean m;
    for (size_t i = 0; i < N; ++i)
        if (mask[i] && s.tri[i] >= 0)
            m.add(colours[i]);
    return m.mean();
}

// A zero vector comes back unchanged rather than as NaN.
Vec3F normalised(Vec3F v)
{
    float const l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0.0f ? v * (1.0f / l) : v;
}

// The distance from q to the polyline through 'points' (closed: back to the first).
float polylineDistance(Vec3F const & q, std::vector<Vec3F> const & points, bool closed)
{
    // An open line needs at least two points: a single one has no segment, and the result stays at
    // the largest float.
    float best = std::numeric_limits<float>::max();
    size_t const segments = closed ? points.size() : points.size() - 1;
    for (size_t k = 0; k < segments; ++k) {
        // The modulo matters for a closed line only, where the last segment runs from the last
        // point back to points[0].
        Vec3F const a = points[k], ab = points[(k + 1) % points.size()] - a, aq = q - a;
        float const len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
        // The foot of the perpendicular as a fraction of the segment, held to its ends. With ab =
        // (2, 0, 0) and aq = (3, 1, 0) it is 6 / 4 = 1.5, clamped to 1, so the distance is taken
        // to the segment's end. Two coincident points give t = 0.
        float const t =
            len2 > 0.0f ? std::clamp((aq[0] * ab[0] + aq[1] * ab[1] + aq[2] * ab[2]) / len2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, fitVertexDistance(q, a + ab * t));
    }
    return best;
}

// The red and blue shares of a colour's channel sum (what its hue and saturation are,
// whatever its brightness).
Vec2F chromaticity(Vec3F const & c)
{
    // (200, 150, 50) and (100, 75, 25) both give (0.5, 0.125). The floor of 1 keeps black from
    // dividing by zero.
    float const sum = std::max(c[0] + c[1] + c[2], 1.0f);
    return Vec2F(c[0] / sum, c[2] / sum);
}

// Camera matrices of a face seen from 'pan' radians at the fit's distance.
std::pair<Mat44F, Mat44F> frontalCamera(double pan)
{
    CamExtParams ext;
    ext.setDistance(appPhotofitCameraDistance);
    ext.pan.set(pan);
    CamIntParams in;
    in.setFieldOfView(appPhotofitCameraDistance);
    return {toFloat(modelViewMatrix(ext.pose())), toFloat(in.projection(ext))};
}

// The 3D view's default light as the fitting renderer takes it: ambient 0.4 and 0.6 from
// the camera.
SynthLighting viewLighting() { return greyLightAtCamera(0.4f, 0.6f); }

vimImg<Vec4F> asAlbedo(ImgRgba8 const & map)
{
    vimImg<Vec4F> out;
    out.resize(int32_t(map.width()), int32_t(map.height()));
    for (size_t i = 0; i < map.numPixels(); ++i) {
        Rgba8 const & p = map.m_data[i];
        // The map's own alpha is dropped: the albedo is opaque everywhere, with colours left in
        // 0..255.
        out.pixels[i] = Vec4F(float(p[0]), float(p[1]), float(p[2]), 255.0f);
    }
    return out;
}

// A render (premultiplied, 0..255) over an opaque background, into 512 x 512 bytes.
ImgRgba8 composited(vimImg<Vec4F> const & render, ImgRgba8 const & background)
{
    // The render is indexed by the background's pixel order, so both must have the same size. The
    // colour is already multiplied by its coverage, so only the background is weighted: colour 60
    // at alpha 127.5 over 40 gives 60 + 20 + 0.5, stored as 80. The 0.5 rounds, as the cast cuts
    // off.
    ImgRgba8 out = background;
    for (size_t i = 0; i < render.pixels.size(); ++i) {
        Vec4F const & p = render.pixels[i];
        Rgba8 & o = out.m_data[i];
        for (size_t c = 0; c < 3; ++c)
            o[c] = (unsigned char)std::clamp(p[c] + (1.0f - p[3] / 255.0f) * float(o[c]) + 0.5f, 0.0f, 255.0f);
    }
    return out;
}

void pastePanel(ImgRgba8 & sheet, ImgRgba8 const & panel, unsigned col)
{
    unsigned const s = unsigned(fqMeasureSide);
    for (unsigned y = 0; y < s; ++y)
        for (unsigned x = 0; x < s; ++x) {
            // Nearest pixel, so a panel of another size is scaled to fit its square. Multiplying
            // before dividing keeps the integer arithmetic from collapsing to 0.
            Rgba8 p = panel.xy(x * panel.width() / s, y * panel.height() / s);
            // The photo panel may hold transparent pixels; the sheet is kept opaque.
            p[3] = 255;
            sheet.xy(col * s + x, y) = p;
        }
}

}
}

// Builds the region masks once, from distances on the default shape. They live in texture space,
// so they mark the same parts of the skin on any later face. The body calls surface(), which reads
// m_sam and m_texGrid, so both must be set before it runs. vtx68 must reach index 59 at least and
// follow the usual 68-point order.
FqColour::FqColour(String8 const & dataDir, Vy3PfSam const & sam, std::vector<uint32_t> const & vtx68)
    : m_sam(sam), m_scm(loadScm3(dataDir + "photofit/ko")), m_texGrid(buildTexGrid(sam.mesh))
{
    using VY_LOCAL::N;
    Sam3Coord mean;
    FqSurface const s = surface(mean);
    std::vector<Vec3F> const & v = sam.mesh.verts;
    auto const p = [&](size_t k) { return v[vtx68[k]]; };
    auto const mid = [&](size_t a, size_t b) { return (p(a) + p(b)) * 0.5f; };
    // The distance between the outer eye corners. The offsets and radii below are fractions of it,
    // so the regions scale with the mesh's units.
    float const d = fitVertexDistance(p(36), p(45));
    // Below each eye, a third of the way to the mouth corner and a little outward (the
    // subject's right eye has the smaller x).
    Vec3F cheekR = mid(40, 41) + (p(48) - mid(40, 41)) * 0.3f, cheekL = mid(46, 47) + (p(54) - mid(46, 47)) * 0.3f;
    cheekR[0] -= 0.06f * d;
    cheekL[0] += 0.06f * d;
    // Ten brow points at weight 0.1 each make their mean. The forehead's centre lies 0.22 d above
    // it along +y.
    Vec3F brows(0.0f, 0.0f, 0.0f);
    for (size_t k = 17; k < 27; ++k)
        brows += p(k) * 0.1f;
    Vec3F const forehead = brows + Vec3F(0.0f, 0.22f * d, 0.0f);
    Vec3F const ridgeTop = p(28), ridgeEnd = p(30);
    float const cheekRadius = 0.12f * d, foreheadRadius = 0.16f * d, noseRadius = 0.06f * d;
    // Bands along the brows and round the lips, where a detail texture misplaced against the
    // photo's features draws colour fringes.
    auto const points = [&](size_t from, size_t to) {
        std::vector<Vec3F> out;
        for (size_t k = from; k <= to; ++k)
            out.push_back(p(k));
        return out;
    };
    // The brows are open lines and the outer lip contour a closed one. polylineDistance is told
    // which below; without closing, the gap between points 59 and 48 would fall out of the band.
    std::vector<Vec3F> const browR = points(17, 21), browL = points(22, 26), lips = points(48, 59);
    float const browBand = 0.08f * d, lipBand = 0.06f * d;

    ImgRgba8 const skinSample = loadImage(dataDir + "main/InternalBaseFaceSkinSample.png");
    // Zero is also the final value for texels outside the mesh, since the loop below skips them.
    m_cheekL.assign(N, 0);
    m_cheekR.assign(N, 0);
    m_forehead.assign(N, 0);
    m_nose.assign(N, 0);
    m_featureEdges.assign(N, 0);
    m_skin.assign(N, 0);
    for (size_t i = 0; i < N; ++i) {
        if (s.tri[i] < 0)
            continue;
        Vec3F const & q = s.pos[i];
        m_cheekL[i] = fitVertexDistance(q, cheekL) < cheekRadius;
        m_cheekR[i] = fitVertexDistance(q, cheekR) < cheekRadius;
        m_forehead[i] = fitVertexDistance(q, forehead) < foreheadRadius;
        Vec3F const axis = ridgeEnd - ridgeTop;
        // The nearest point on the ridge from point 28 to point 30, clamped to its ends, so the
        // nose region is a capsule of noseRadius around that line and not an endless cylinder.
        float const t =
            std::clamp(((q - ridgeTop)[0] * axis[0] + (q - ridgeTop)[1] * axis[1] + (q - ridgeTop)[2] * axis[2]) /
                           (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]),
                       0.0f, 1.0f);
        m_nose[i] = fitVertexDistance(q, ridgeTop + axis * t) < noseRadius;
        m_featureEdges[i] = VY_LOCAL::polylineDistance(q, browR, false) < browBand ||
                            VY_LOCAL::polylineDistance(q, browL, false) < browBand ||
                            VY_LOCAL::polylineDistance(q, lips, true) < lipBand;
        size_t const x = i % size_t(fqMeasureSide), y = i / size_t(fqMeasureSide);
        // Scaled indices, so the sample picture may have a side other than the measuring grid's.
        Rgba8 const & k = skinSample.xy(x * skinSample.width() / size_t(fqMeasureSide),
                                        y * skinSample.height() / size_t(fqMeasureSide));
        // Skin is where the sample's channel mean exceeds 127: a grey of 128 sums to 384 and
        // passes, 127 sums to 381 and does not.
        m_skin[i] = (int(k[0]) + int(k[1]) + int(k[2])) > 3 * 127;
    }
}

std::vector<Vec3F> FqColour::viewAlbedo(Sam3Coord const & coord, std::vector<uint8_t> const & detail) const
{
    // An empty detail leaves an empty map, which gives the model colour alone. measure() uses that
    // for its plain maps and measureTruth for the true face.
    ImgRgba8 const detailMap = detail.empty() ? ImgRgba8() : m_scm.xformDetail(detail, true);
    return VY_LOCAL::onMeasuringGrid(applyScm(m_scm, coord, detailMap, 1.0f, true));
}

FqSurface FqColour::surface(Sam3Coord const & coord) const
{
    // Evaluates the shape at each measuring texel. A texel that no triangle covers keeps tri = -1
    // and its pos and normal carry no meaning, so readers must test tri first.
    FqSurface out;
    std::vector<Vec3F> verts, normals;
    m_sam.synthShape(coord.part(0), coord.part(1), verts, normals);
    out.tri.assign(VY_LOCAL::N, -1);
    out.pos.resize(VY_LOCAL::N);
    out.normal.resize(VY_LOCAL::N);
    for (size_t i = 0; i < VY_LOCAL::N; ++i) {
        uint32_t tri = 0, tri2 = 0;
        Vec3F pos, n;
        Vec2F const uv = VY_LOCAL::texelUv(i);
        // The same texture lookup runs twice, once on the vertex positions and once with the
        // normals in their place, so both are interpolated at the same point of the same triangle.
        if (!pickTriangleUv(m_sam.mesh, verts, m_texGrid, uv, tri, pos) ||
            !pickTriangleUv(m_sam.mesh, normals, m_texGrid, uv, tri2, n))
            continue;
        out.tri[i] = int32_t(tri);
        out.pos[i] = pos;
        // A blend of unit normals is shorter than 1, and viewColour uses the z component directly
        // as a cosine.
        out.normal[i] = VY_LOCAL::normalised(n);
    }
    return out;
}

std::vector<Vec3F> FqColour::viewColour(std::vector<Vec3F> const & albedo, FqSurface const & s) const
{
    std::vector<Vec3F> out(VY_LOCAL::N, Vec3F(0.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < VY_LOCAL::N; ++i)
        if (s.tri[i] >= 0) {
            // The same 0.4 ambient and 0.6 frontal shares as viewLighting, worked per texel
            // without a render. A normal with z = 0.5 gives 0.7, so an albedo of 200 shows as 140;
            // one turned away keeps the ambient 0.4.
            float const lit = 0.4f + 0.6f * std::max(0.0f, s.normal[i][2]);
            for (size_t c = 0; c < 3; ++c)
                out[i][c] = std::min(albedo[i][c] * lit, 255.0f);
        }
    return out;
}

double FqColour::edgeEnergy(std::vector<Vec3F> const & albedo) const
{
    size_t const M = size_t(fqMeasureSide);
    // In logarithms a gradient measures a ratio, so a bright and a dark skin with the same
    // relative texture score nearly alike. The 8 avoids log(0) and damps the noise of very dark
    // texels.
    auto const logLum = [&](size_t i) { return std::log(double(VY_LOCAL::luminance(albedo[i])) + 8.0); };
    double sum = 0.0;
    size_t count = 0;
    for (size_t y = 1; y + 1 < M; ++y)
        for (size_t x = 1; x + 1 < M; ++x) {
            size_t const i = y * M + x;
            // The texel and its four neighbours must all be skin; otherwise the step to an eye, a
            // brow or the lips would count as texture.
            if (!(m_skin[i] && m_skin[i - 1] && m_skin[i + 1] && m_skin[i - M] && m_skin[i + M]))
                continue;
            double const gx = 0.5 * (logLum(i + 1) - logLum(i - 1)), gy = 0.5 * (logLum(i + M) - logLum(i - M));
            sum += gx * gx + gy * gy;
            ++count;
        }
    // The factor brings the mean into a readable range: a steady gradient of 0.01 per texel along
    // one axis gives 1e4 * 0.0001 = 1.
    return count == 0 ? 0.0 : 1e4 * sum / double(count);
}

// The first photo's colour at each masked texel. Alpha 0 marks a texel with no usable photo
// colour, which callers must test before reading it. 's' must come from the same 'coord', as its
// positions are projected against the shape rebuilt here.
std::vector<Vec4F> FqColour::seenPhoto(Photofit const & fit, Sam3Coord const & coord, FqSurface const & s,
                                       std::vector<uint8_t> const & mask) const
{
    std::vector<Vec4F> out(VY_LOCAL::N, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    Mat44F const clip = fit.synth.clipTransform(0);
    std::vector<Vec3F> verts, normals;
    m_sam.synthShape(coord.part(0), coord.part(1), verts, normals);
    // The vertices are projected once and sorted into a grid, so that the visibility test for each
    // texel need not go through the whole mesh.
    std::vector<Vec3F> const projected = projectForPick(clip, verts);
    TriGrid const clipGrid = buildClipGrid(m_sam.mesh, projected);
    for (size_t i = 0; i < VY_LOCAL::N; ++i) {
        if (!mask[i] || s.tri[i] < 0)
            continue;
        // The photo sees the texel where the nearest surface there is the texel's own.
        Vec2F const xy = projectToClip(clip, s.pos[i]);
        uint32_t seen = 0;
        if (!pickTriangleClipProjected(m_sam.mesh, projected, clipGrid, xy, seen) || int32_t(seen) != s.tri[i])
            continue;
        // A bilinear sample that touches transparent pixels has a lowered alpha and a colour that
        // is not the skin's, so nearly full opacity is required.
        if (Vec4F const P = vimSampleBilinear(fit.photos[0].photo, xy[0], xy[1]); P[3] >= 254.0f)
            out[i] = P;
    }
    return out;
}

double FqColour::fringes(std::vector<Vec3F> const & albedo, std::vector<Vec4F> const & photo) const
{
    // The view's chromaticity less the photo's at each texel the photo sees in the bands,
    // where both are bright enough for their hue to tell (a dark brow's few levels do not)
    // and the photo is not clipped (a clipped channel's hue is not known).
    std::vector<Vec2F> differences;
    for (size_t i = 0; i < VY_LOCAL::N; ++i) {
        Vec3F const P(photo[i][0], photo[i][1], photo[i][2]);
        if (!m_featureEdges[i] || photo[i][3] == 0.0f || VY_LOCAL::luminance(P) < 40.0f ||
            VY_LOCAL::luminance(albedo[i]) < 40.0f || std::max({P[0], P[1], P[2]}) >= 250.0f)
            continue;
        differences.push_back(VY_LOCAL::chromaticity(albedo[i]) - VY_LOCAL::chromaticity(P));
    }
    // Too few texels make the median and the mean unreliable. -1 means not measured, and the table
    // shows it as a dash.
    if (differences.size() < 100)
        return -1.0;
    // Less their median (the fit's light and tone shift every texel alike).
    Vec2F median;
    // Each component has its own median; for an even count it is the upper of the two middle
    // values. With differences 0.02, 0.02 and 0.05 the median is 0.02, leaving 0, 0 and 0.03: only
    // the departure from the common shift counts.
    for (size_t c = 0; c < 2; ++c) {
        std::vector<float> v;
        for (Vec2F const & d : differences)
            v.push_back(d[c]);
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        median[c] = v[v.size() / 2];
    }
    double sum = 0.0;
    for (Vec2F const & d : differences)
        sum += std::abs(double(d[0] - median[0])) + std::abs(double(d[1] - median[1]));
    // The mean departure, red and blue added, in hundredths of the channel sum.
    return 100.0 * sum / double(differences.size());
}

void FqColour::measureTone(Photofit const & fit, Face3 const & face, FqViewMaps const & maps, FqColourRow & row) const
{
    using VY_LOCAL::N;
    // Both cheeks are pooled, so a turned head is still measured on the cheek the photo shows.
    std::vector<uint8_t> cheeks(N, 0);
    for (size_t i = 0; i < N; ++i)
        cheeks[i] = m_cheekL[i] || m_cheekR[i];
    std::vector<Vec4F> const photoCheeks = seenPhoto(fit, face.coord, maps.s, cheeks);
    VY_LOCAL::PatchMean photoCheek, viewCheek, plainCheek;
    for (size_t i = 0; i < N; ++i) {
        // Photo and views are averaged over the same texels. Taking the views over the whole
        // cheeks would compare different skin as soon as part of them is hidden.
        if (photoCheeks[i][3] == 0.0f)
            continue;
        photoCheek.add(Vec3F(photoCheeks[i][0], photoCheeks[i][1], photoCheeks[i][2]));
        viewCheek.add(maps.view[i]);
        plainCheek.add(maps.plainView[i]);
    }
    row.photoCheek = photoCheek.mean();
    row.viewCheek = viewCheek.mean();
    // With no cheek texel seen, a difference of 0 would read as a perfect match, hence -1.
    row.tone = photoCheek.count == 0 ? -1.0 : VY_LOCAL::largestChannelDifference(row.photoCheek, row.viewCheek);
    row.plainTone =
        photoCheek.count == 0 ? -1.0 : VY_LOCAL::largestChannelDifference(row.photoCheek, plainCheek.mean());
    std::vector<Vec4F> const photoBands = seenPhoto(fit, face.coord, maps.s, m_featureEdges);
    // Both values use one set of photo samples, so what separates them is the detail texture.
    row.fringes = fringes(maps.albedo, photoBands);
    row.fringesPlain = fringes(maps.plain, photoBands);
    VmoSynthModelC const & synth = fit.synth;
    row.light = VY_LOCAL::fittedLightLevel(synth.lightings[0]);
    row.black = synth.imaging[0].blackLevel.getStd();
    // The first colour coefficient, the same one that fqSkinRenders sets as its melanin.
    row.melanin = face.coord.part(2).empty() ? 0.0 : double(face.coord.part(2)[0]);
}

void FqColour::measureTexture(FqViewMaps const & maps, FqColourRow & row) const
{
    using VY_LOCAL::N;
    row.edges = edgeEnergy(maps.albedo);
    VY_LOCAL::PatchMean noseGain, cheekGain;
    for (size_t i = 0; i < N; ++i) {
        if (maps.s.tri[i] < 0)
            continue;
        // How much the detail brightens the model colour at this texel: 1 leaves it alone. The
        // floor of 1 in the divisor keeps near-black texels from giving huge ratios. PatchMean
        // then carries the gain in its first channel only.
        float const g = VY_LOCAL::luminance(maps.albedo[i]) / std::max(VY_LOCAL::luminance(maps.plain[i]), 1.0f);
        if (m_nose[i])
            noseGain.add(Vec3F(g, 0.0f, 0.0f));
        if (m_cheekL[i] || m_cheekR[i])
            cheekGain.add(Vec3F(g, 0.0f, 0.0f));
    }
    // The nose's gain relative to the cheeks', so a detail that brightens the whole face alike
    // cancels: 1.3 on the nose and 1.1 on the cheeks give 1.18. Without detail it stays at 1.
    row.nose = double(noseGain.mean()[0]) / std::max(double(cheekGain.mean()[0]), 1e-3);
    row.asym = VY_LOCAL::largestChannelDifference(VY_LOCAL::meanOver(maps.albedo, m_cheekL, maps.s),
                                                  VY_LOCAL::meanOver(maps.albedo, m_cheekR, maps.s));
}

// Adds up the cosines between the normals and the direction to the camera over a region. It is a
// sum and not a mean, so it serves to compare regions of about equal size, such as the two cheeks.
double FqColour::facingCamera(std::vector<uint8_t> const & region, FqSurface const & s, Mat44F const & mv) const
{
    double sum = 0.0;
    for (size_t i = 0; i < VY_LOCAL::N; ++i)
        if (region[i] && s.tri[i] >= 0) {
            // The position starts from the matrix's translation column while the normal starts
            // from zero, since a direction must only be rotated.
            Vec3F n(0.0f, 0.0f, 0.0f), p(mv.rc(0, 3), mv.rc(1, 3), mv.rc(2, 3));
            for (size_t r = 0; r < 3; ++r)
                for (size_t c = 0; c < 3; ++c) {
                    n[r] += mv.rc(r, c) * s.normal[i][c];
                    p[r] += mv.rc(r, c) * s.pos[i][c];
                }
            // In camera space the camera is the origin, so the way to it is the negated position.
            Vec3F const toCamera = VY_LOCAL::normalised(p * -1.0f);
            sum += double(n[0] * toCamera[0] + n[1] * toCamera[1] + n[2] * toCamera[2]);
        }
    return sum;
}

void FqColour::measureTruth(Photofit const & fit, FqTruth const & truth, FqViewMaps const & maps,
                            FqColourRow & row) const
{
    // The true face has its own shape, and its lit colour depends on its own normals, so it gets
    // its own surface. The region masks are shared, which compares the same skin on both faces.
    FqSurface const ts = surface(truth.coord);
    std::vector<Vec3F> const trueView = viewColour(viewAlbedo(truth.coord, {}), ts);
    // Starts at 0 because the loop keeps the largest difference of the three regions; one badly
    // coloured region is not averaged away.
    row.truth = row.truthPlain = 0.0;
    for (std::vector<uint8_t> const * region : {&m_cheekL, &m_cheekR, &m_forehead}) {
        Vec3F const t = VY_LOCAL::meanOver(trueView, *region, ts);
        row.truth =
            std::max(row.truth, VY_LOCAL::largestChannelDifference(VY_LOCAL::meanOver(maps.view, *region, maps.s), t));
        row.truthPlain = std::max(
            row.truthPlain, VY_LOCAL::largestChannelDifference(VY_LOCAL::meanOver(maps.plainView, *region, maps.s), t));
    }
    // In radians, about 17 degrees. The turned renders at 20 and 30 degrees (0.35 and 0.52) pass;
    // the skin renders at 0.1 do not, and their row.hidden is left as it was.
    if (std::abs(truth.pan) > 0.3) {
        // The cheek facing away from the photo's camera: the one whose mean normal turns
        // farther from the direction to it.
        Mat44F const mv = fit.synth.modelView(0);
        std::vector<uint8_t> const & hidden =
            facingCamera(m_cheekL, maps.s, mv) < facingCamera(m_cheekR, maps.s, mv) ? m_cheekL : m_cheekR;
        row.hidden = VY_LOCAL::largestChannelDifference(VY_LOCAL::meanOver(maps.view, hidden, maps.s),
                                                        VY_LOCAL::meanOver(trueView, hidden, ts));
    }
}

// Fills the shared maps first, since the three measures read them: the surface before the views,
// which need its normals, and the albedos before the views lit from them. A null truth leaves the
// truth columns unset.
FqColourRow FqColour::measure(Photofit const & fit, Face3 const & face, FqTruth const * truth) const
{
    FqColourRow row;
    row.measured = true;
    FqViewMaps maps;
    maps.s = surface(face.coord);
    maps.albedo = viewAlbedo(face.coord, face.detail);
    maps.plain = viewAlbedo(face.coord, {});
    maps.view = viewColour(maps.albedo, maps.s);
    maps.plainView = viewColour(maps.plain, maps.s);
    measureTone(fit, face, maps, row);
    measureTexture(maps, row);
    if (truth != nullptr)
        measureTruth(fit, *truth, maps, row);
    return row;
}

ImgRgba8 FqColour::viewSheet(Photofit const & fit, Face3 const & face, FqTruth const * truth) const
{
    unsigned const side = unsigned(fqMeasureSide);
    ImgRgba8 const background(side, side, Rgba8(40, 40, 40, 255));
    // Repeats the colour path of viewAlbedo, but through the real renderer, so the sheet shows
    // outline and occlusion that the per-texel measures do not have.
    auto const render = [&](Sam3Coord const & coord, std::vector<uint8_t> const & detail, double pan) {
        std::vector<Vec3F> verts, normals;
        m_sam.synthShape(coord.part(0), coord.part(1), verts, normals);
        ImgRgba8 const detailMap = detail.empty() ? ImgRgba8() : m_scm.xformDetail(detail, true);
        auto const [mv, proj] = VY_LOCAL::frontalCamera(pan);
        vimImg<Vec4F> img;
        renderFitFull(0, m_sam.mesh, verts, normals, VY_LOCAL::asAlbedo(applyScm(m_scm, coord, detailMap, 1.0f, true)),
                      mv, proj, VY_LOCAL::viewLighting(), img);
        return VY_LOCAL::composited(img, background);
    };
    // The photo with the measured regions marked where the photo sees them.
    ImgRgba8 photo{side, side, fit.photos[0].photo.pixels};
    FqSurface const s = surface(face.coord);
    Mat44F const clip = fit.synth.clipTransform(0);
    // Every seventh texel only, so that the marks stay dots and the photo shows between them.
    for (size_t i = 0; i < VY_LOCAL::N; i += 7) {
        if (s.tri[i] < 0 || !(m_cheekL[i] || m_cheekR[i] || m_forehead[i] || m_nose[i] || m_featureEdges[i]))
            continue;
        Vec2F const xy = projectToClip(clip, s.pos[i]);
        // From clip space -1..1 to the pixel whose centre is nearest, with y flipped because image
        // rows run downward. Clip 0 gives side / 2 - 0.5, rounded up to side / 2.
        long const x = std::lround((xy[0] + 1.0f) * 0.5f * float(side) - 0.5f);
        long const y = std::lround((1.0f - xy[1]) * 0.5f * float(side) - 0.5f);
        // Where regions overlap the first match colours the dot: nose, then forehead, then the
        // brow and lip bands, and the cheeks last.
        if (x >= 0 && y >= 0 && x < long(side) && y < long(side))
            photo.xy(size_t(x), size_t(y)) = m_nose[i]           ? Rgba8(0, 255, 255, 255)
                                             : m_forehead[i]     ? Rgba8(255, 255, 0, 255)
                                             : m_featureEdges[i] ? Rgba8(255, 0, 255, 255)
                                                                 : Rgba8(0, 255, 0, 255);
    }
    unsigned const panels = truth != nullptr ? 5 : 4;
    ImgRgba8 sheet(panels * side, side, Rgba8(0, 0, 0, 255));
    VY_LOCAL::pastePanel(sheet, photo, 0);
    VY_LOCAL::pastePanel(sheet, render(face.coord, {}, 0.0), 1);
    VY_LOCAL::pastePanel(sheet, render(face.coord, face.detail, 0.0), 2);
    VY_LOCAL::pastePanel(sheet, render(face.coord, face.detail, 0.6), 3);
    if (truth != nullptr)
        VY_LOCAL::pastePanel(sheet, render(truth->coord, {}, 0.0), 4);
    return sheet;
}

namespace {
namespace VY_LOCAL {

// A fit model set up on one blank frontal photo, to render known faces with.
struct KnownScene
{
    std::vector<SynthPhoto> photos;
    VmoSynthModelC synth;

    explicit KnownScene(Vy3PfSam const & sam)
    {
        vimImg<Rgba8> blank;
        blank.resize(synthPhotoSide, synthPhotoSide, Rgba8(0, 0, 0, 0));
        BootPoints boot;
        boot.viewKind = bootViewFront11;
        // The feature points are all the same dummy position: the photo only gives the model a
        // view 0 whose pose, light and imaging the renders then set. It must be in the list before
        // setup reads it.
        photos.emplace_back(blank, std::vector<Vec2F>(bootFeatureCount, Vec2F(0.5f, 0.5f)), boot, sam, false);
        synth.setup(sam, photos, appPhotofitCameraDistance);
    }

    // The face of the model's coordinate, with the model colour alone, over 'background',
    // as the fit's image model sees a photo: lit, then through the imaging response (at
    // the priors' means). Without the response the render is no photo the fit can explain
    // at the true light and colour.
    ImgRgba8 render(Vy3PfSam const & sam, ImgRgba8 const & background)
    {
        std::vector<Vec3F> verts, normals;
        sam.synthShape(synth.coord.part(0), synth.coord.part(1), verts, normals);
        // Zero coefficients for the frontal basis make a detail that changes nothing, leaving the
        // colour of coord.part(2) alone.
        FixedPlanes const noDetail =
            sam.synthBasisDelta(synthBasisFrontal, std::vector<float>(sam.colourBases[synthBasisFrontal].size(), 0.0f));
        vimImg<Vec4F> lit, img;
        renderFitFull(0, sam.mesh, verts, normals,
                      sam.modelColourNoGlobal(sam.synthColour(synth.coord.part(2)), noDetail), synth.modelView(0),
                      synth.projection(0), synth.lightings[0].lighting(), lit);
        std::array<float, 3> const response = synth.imaging[0].response();
        // The response acts on the lit face before compositing, so the background keeps exactly
        // the bytes it was given.
        vimApplyImaging(response[0], response[1], response[2], lit, img);
        return composited(img, background);
    }
};

// A shape drawn at 0.5 SD (symmetric) and 0.3 SD (the first ten asymmetric modes).
void knownShape(VmoSynthModelC & synth, uint32_t seed)
{
    // A fresh generator per call: one seed gives the same shape in each render, so a set of
    // renders differs only in what its caller varies.
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    fqDrawShape(synth, rng, normal, 0.5f, 0.3f);
}

// The fit's default light at 'level' times its strength, tinted by per-channel factors.
void tintedLight(LightingParams & l, float level, Vec3F tint)
{
    // The diffuse colour is stored as shares of this sum, so the brightness must carry the sum
    // again: share times brightness is 1.3 * 0.333 * level * tint per channel. Warm (1.12, 1,
    // 0.82) has sum 2.94, a red share of 0.381 and a brightness of 1.27. tint[0] must not be 0, as
    // the ambient ratios divide by it.
    float const sum = tint[0] + tint[1] + tint[2];
    l.ambientR.set(0.5 * level * tint[0]);
    l.ambRatGR.set(double(tint[1] / tint[0]));
    l.ambRatBR.set(double(tint[2] / tint[0]));
    l.diffuseR.set(double(tint[0] / sum));
    l.diffuseG.set(double(tint[1] / sum));
    l.slots[0].brightness.set(1.3 * 0.333 * double(level * sum));
    l.slots[0].posX.set(20.0);
    l.slots[0].posY.set(15.0);
}

}
}

// Three melanin values, two haemoglobin values and five lights make 30 renders, and two more go
// beyond the melanin range. The face shape and the pose are the same in all of them.
std::vector<FqRender> fqSkinRenders(Vy3PfSam const & sam)
{
    struct Light
    {
        char const * name;
        float level;
        Vec3F tint;
    };
    Light const lights[] = {{"l0.5", 0.5f, Vec3F(1, 1, 1)},
                            {"l1", 1.0f, Vec3F(1, 1, 1)},
                            {"l1.5", 1.5f, Vec3F(1, 1, 1)},
                            {"warm", 1.0f, Vec3F(1.12f, 1.0f, 0.82f)},
                            {"cool", 1.0f, Vec3F(0.88f, 0.97f, 1.15f)}};
    ImgRgba8 const background{unsigned(synthPhotoSide), unsigned(synthPhotoSide), Rgba8(110, 120, 130, 255)};
    // The melanin's name comes separately because std::to_string(4.5f) would write 4.500000. Names
    // read like skin-m-3-h0-l0.5.
    auto const render = [&](std::string const & melaninName, float melanin, int haemoglobin, Light const & light) {
        // A new scene for each render, so no light or coefficient carries over from the one
        // before.
        VY_LOCAL::KnownScene scene(sam);
        VmoSynthModelC & synth = scene.synth;
        VY_LOCAL::knownShape(synth, 5);
        synth.coord.part(2)[0] = melanin;
        synth.coord.part(2)[1] = float(haemoglobin);
        synth.extrinsics[0].pan.set(0.1);
        synth.extrinsics[0].tilt.set(0.03);
        VY_LOCAL::tintedLight(synth.lightings[0], light.level, light.tint);
        FqRender r;
        r.name = "skin-m" + melaninName + "-h" + std::to_string(haemoglobin) + "-" + light.name;
        r.image = scene.render(sam, background);
        r.truth.coord = synth.coord;
        // Must repeat the pan set on the extrinsics above, as measureTruth decides by it whether
        // to measure the hidden cheek.
        r.truth.pan = 0.1;
        return r;
    };
    std::vector<FqRender> out;
    for (int melanin : {-3, 0, 3})
        for (int haemoglobin : {0, 2})
            for (Light const & light : lights)
                out.push_back(render(std::to_string(melanin), float(melanin), haemoglobin, light));
    // Beyond the fit's colour cap: the detail texture carries what the model colour cannot.
    out.push_back(render("-4.5", -4.5f, 0, lights[1]));
    out.push_back(render("4.5", 4.5f, 0, lights[1]));
    return out;
}

std::vector<FqRender> fqTurnedRenders(Vy3PfSam const & sam)
{
    std::vector<FqRender> out;
    unsigned const side = unsigned(synthPhotoSide);
    ImgRgba8 const blue(side, side, Rgba8(30, 80, 210, 255));
    for (double degrees : {30.0, -30.0, 20.0, -20.0}) {
        double const pan = degrees * 3.14159265358979323846 / 180.0;
        VY_LOCAL::KnownScene scene(sam);
        VmoSynthModelC & synth = scene.synth;
        VY_LOCAL::knownShape(synth, 9);
        synth.extrinsics[0].pan.set(pan);
        // Farther than the other renders, so that the turned head stays in the picture.
        synth.extrinsics[0].transZ.set(1.4 * double(appPhotofitCameraDistance));
        ImgRgba8 img = scene.render(sam, blue);
        // Hair: dark brown strands from the top of the head down over the temple and the
        // outer third of the cheek on the side turned away from the camera, and beyond the
        // face's outline there.
        std::vector<Vec3F> verts, normals;
        sam.synthShape(synth.coord.part(0), synth.coord.part(1), verts, normals);
        Mat44F const clip = synth.clipTransform(0);
        // The head's bounding box in pixels. It starts inside out, so the first vertex sets all
        // four sides; top is the smallest y because rows run downward.
        float lo = 1e9f, hi = -1e9f, top = 1e9f, bottom = -1e9f;
        for (Vec3F const & v : verts) {
            Vec2F const c = projectToClip(clip, v);
            float const x = (c[0] + 1.0f) * 0.5f * float(side), y = (1.0f - c[1]) * 0.5f * float(side);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        // Which image side turns away: the face's +x side (the subject's left) turns away
        // when it projects nearer the outline's middle than the -x side does.
        Vec2F const left = projectToClip(clip, Vec3F(3.0f, 0.0f, 0.0f)),
                    right = projectToClip(clip, Vec3F(-3.0f, 0.0f, 0.0f)), centre = projectToClip(clip, Vec3F());
        // With the centre at 0, the +x side at 0.1 and the -x side at -0.4, the +x side is nearer
        // the middle and lies right of it, so the face turns away on the right.
        bool const awayOnRight =
            std::abs(left[0] - centre[0]) < std::abs(right[0] - centre[0]) ? left[0] > centre[0] : right[0] > centre[0];
        // The hair starts 12 % of the head's width inside the outline: for lo = 100 and hi = 300
        // at x = 276 on the right or 124 on the left, with the wave moving it by up to 6 pixels.
        float const edge = awayOnRight ? hi - 0.12f * (hi - lo) : lo + 0.12f * (hi - lo);
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                float const fy = (float(y) - top) / (bottom - top);
                // The hair's edge waves a little and reaches down to the cheekbone.
                float const wave = 0.03f * (hi - lo) * std::sin(float(y) * 0.08f);
                bool const beyond = awayOnRight ? float(x) > edge + wave : float(x) < edge - wave;
                // Keeps rows from a tenth of the head's height above its top down to its middle.
                // There is no outer limit sideways, so the hair also covers the background out to
                // the picture's border.
                if (fy < -0.1f || fy > 0.5f || !beyond)
                    continue;
                // Runs from 0 to 1 and blends the strand colour between (50, 35, 22) and (75, 50,
                // 30).
                float const strand = 0.5f + 0.5f * std::sin(float(x) * 0.9f + float(y) * 0.15f);
                img.xy(x, y) = Rgba8((unsigned char)(50 + 25 * strand), (unsigned char)(35 + 15 * strand),
                                     (unsigned char)(22 + 8 * strand), 255);
            }
        FqRender r;
        r.name = std::string("turned") + (degrees > 0 ? "+" : "") + std::to_string(int(degrees));
        r.image = std::move(img);
        // The truth is the face without the hair, so row.hidden shows how far hair in the photo
        // has coloured the covered cheek.
        r.truth.coord = synth.coord;
        r.truth.pan = pan;
        out.push_back(std::move(r));
    }
    return out;
}

void fqWriteColourTable(std::string const & path, std::vector<std::pair<std::string, FqColourRow>> const & rows)
{
    // Negative means not measured and prints as a dash. Columns whose negative values are real,
    // black and melanin, must go through signedNum instead.
    auto const num = [](double v, int digits) {
        if (v < 0.0)
            return std::string("-");
        std::ostringstream s;
        s << std::fixed << std::setprecision(digits) << v;
        return s.str();
    };
    auto const signedNum = [](double v) {
        std::ostringstream s;
        s << std::fixed << std::setprecision(1) << v;
        return s.str();
    };
    auto const rgb = [&](Vec3F const & c) { return num(c[0], 0) + "," + num(c[1], 0) + "," + num(c[2], 0); };
    std::ostringstream out;
    // The order here must match the values written in the loop below, column by column.
    out << "face\ttone\tphotoCheek\tviewCheek\ttruth\ttruthPlain\thidden\tedges\tedgeRatio\tnose\tasym\tplainTone"
           "\tlight\tblackSD\tmelaninSD\tfringes\tfringesPlain\n";
    for (auto const & [name, r] : rows) {
        double ratio = -1.0;
        // A row named "x@b..." is a variant of the row "x", and its ratio is its edge energy over
        // that row's: 6 against 4 gives 1.50. Without such a row, or with zero energy there, the
        // column shows a dash.
        if (size_t const at = name.find("@b"); at != std::string::npos)
            for (auto const & [base, b] : rows)
                if (base == name.substr(0, at) && b.edges > 0.0)
                    ratio = r.edges / b.edges;
        out << name << "\t" << num(r.tone, 1) << "\t" << rgb(r.photoCheek) << "\t" << rgb(r.viewCheek) << "\t"
            << num(r.truth, 1) << "\t" << num(r.truthPlain, 1) << "\t" << num(r.hidden, 1) << "\t" << num(r.edges, 2)
            << "\t" << num(ratio, 2) << "\t" << num(r.nose, 2) << "\t" << num(r.asym, 1) << "\t" << num(r.plainTone, 1)
            << "\t" << num(r.light, 2) << "\t" << signedNum(r.black) << "\t" << signedNum(r.melanin) << "\t"
            << num(r.fringes, 2) << "\t" << num(r.fringesPlain, 2) << "\n";
    }
    // A path that cannot be opened raises nothing here; the table still reaches standard output.
    std::ofstream(path) << out.str();
    std::cout << out.str();
}

ImgRgba8 fqBrightened(ImgRgba8 const & img, float gain)
{
    ImgRgba8 out = img;
    // Three channels only, so alpha is kept. With gain 1.5, 101 becomes 152 and 200 stops at 255,
    // clipped as in an overexposed photo. The gain must not be negative, as only the upper end is
    // limited.
    for (Rgba8 & p : out.m_data)
        for (size_t c = 0; c < 3; ++c)
            p[c] = (unsigned char)std::min(float(p[c]) * gain + 0.5f, 255.0f);
    return out;
}

void fqDrawShape(VmoSynthModelC & synth, std::mt19937 & rng, std::normal_distribution<float> & normal, float symmetric,
                 float asymmetric)
{
    // The order of the draws is part of the result: the symmetric coefficients first, then up to
    // ten asymmetric ones. Changing it changes the face each seed gives. Asymmetric modes past the
    // tenth keep their values, and the caller's generator moves on, so the next call draws another
    // face.
    for (float & c : synth.coord.part(0))
        c = symmetric * normal(rng);
    for (size_t i = 0; i < 10 && i < synth.coord.part(1).size(); ++i)
        synth.coord.part(1)[i] = asymmetric * normal(rng);
}

}
