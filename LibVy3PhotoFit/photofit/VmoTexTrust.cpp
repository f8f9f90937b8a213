// The confidence of reconstructed texels and the skin tone of a texture
// (photofit/VmoTexTrust.hpp).
#include "photofit/VmoTexTrust.hpp"

#include "core/VyException.hpp"
#include "face/VyBootPoints.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "model/VutGeom.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "render/Vy3SoftRender.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

Vec3F unpremultiplied(Rgba8 const & t)
{
    float const a = float(t[3]);
    // Alpha 0 would divide by zero, so such a texel comes out black; callers must check the alpha
    // to tell it from a black one.
    return a > 0.0f ? Vec3F(float(t[0]), float(t[1]), float(t[2])) * (255.0f / a) : Vec3F(0.0f, 0.0f, 0.0f);
}

// The texel's colour and alpha scaled by f (0..1).
void scaleTexel(Rgba8 & t, float f)
{
    // Colour and alpha shrink by the same factor, which keeps the premultiplied ratio up to
    // rounding.
    for (size_t c = 0; c < 4; ++c)
        t[c] = (unsigned char)std::min(float(t[c]) * f + 0.5f, 255.0f);
}

// The model-sized texel under texture texel (x, y) (nearest; the model map is smaller).
template<class T>
T const & modelAt(vimImg<T> const & model, vimImg<Rgba8> const & texture, size_t x, size_t y)
{
    // Multiplying before dividing keeps the integer index exact and below the model's width: with
    // 2048 over 512 texels, x = 5 reads column 1.
    return model.xy(x * size_t(model.width) / size_t(texture.width), y * size_t(model.height) / size_t(texture.height));
}

// The confidence a texel needs to count as known: 'share' of the texture's largest (a dim
// fitted light lowers every texel's confidence alike).
int knownAlpha(vimImg<Rgba8> const & texture, float share)
{
    int top = 0;
    for (Rgba8 const & t : texture.pixels)
        top = std::max(top, int(t[3]));
    // The floor of 1 keeps texels of alpha 0 unknown even in a wholly empty texture. A largest
    // alpha of 200 at share 0.9 asks for 180.
    return std::max(1, int(std::lround(share * float(top))));
}

// Red must also lead blue by more than 20, which leaves out greys: (120, 110, 105) fails.
bool skinColour(Rgba8 const & c) { return c[0] > 90 && c[0] >= c[1] && c[0] >= c[2] && int(c[0]) - int(c[2]) > 20; }

float luminance(Vec3F const & c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

// Running minimum over a window of 2 r + 1 along one line of n values (stride apart).
void minAlong(std::vector<float> & v, size_t start, size_t n, size_t stride, int32_t r, std::vector<float> & line)
{
    line.resize(n);
    // The front index holds the window's minimum. Each index enters once and leaves at most once,
    // so the cost does not grow with r.
    std::deque<size_t> window; // indices of increasing values
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t const hi = std::min(n - 1, i + size_t(r));
        for (; next <= hi; ++next) {
            // A value no smaller than the newcomer can't be the minimum again, since the newcomer
            // stays in the window longer.
            while (!window.empty() && v[start + window.back() * stride] >= v[start + next * stride])
                window.pop_back();
            window.push_back(next);
        }
        while (window.front() + size_t(r) < i)
            window.pop_front();
        line[i] = v[start + window.front() * stride];
    }
    // Results wait in 'line' until the end because later windows still read original values behind
    // i. With r = 1, the values 5, 3, 4, 6 become 3, 3, 3, 4.
    for (size_t i = 0; i < n; ++i)
        v[start + i * stride] = line[i];
}

// Mean over a window of 2 r + 1 along one line, the window cut at the ends.
void meanAlong(std::vector<float> & v, size_t start, size_t n, size_t stride, int32_t r, std::vector<float> & line)
{
    // line[i] is the sum of the first i values, so a window's sum is one subtraction, and 'v' can
    // be overwritten in place.
    line.assign(n + 1, 0.0f);
    for (size_t i = 0; i < n; ++i)
        line[i + 1] = line[i] + v[start + i * stride];
    for (size_t i = 0; i < n; ++i) {
        size_t const lo = i >= size_t(r) ? i - size_t(r) : 0, hi = std::min(n, i + size_t(r) + 1);
        v[start + i * stride] = (line[hi] - line[lo]) / float(hi - lo);
    }
}

}
}

float clipTrust(float largest)
{
    // 230 gives t = 1 and 254 gives 0; halfway, 242 gives 0.5. The cubic is flat at both ends, so
    // no crease shows there.
    float const t = std::clamp((254.0f - largest) / 24.0f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void smoothConfidence(vimImg<Rgba8> & texture, int32_t radius)
{
    if (radius <= 0 || texture.empty())
        return;
    size_t const w = size_t(texture.width), h = size_t(texture.height);
    std::vector<float> a(w * h);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = float(texture.pixels[i][3]);
    // The minimum must come before the mean: each minimum averaged for a texel has that texel in
    // its window, so the mean can't exceed its own alpha. Beside a hole in an area of 200, radius
    // 2 gives 40, 80, 120, 160, 200 going outwards. Row and column passes together cover the
    // square.
    std::vector<float> line;
    for (size_t y = 0; y < h; ++y)
        VY_LOCAL::minAlong(a, y * w, w, 1, radius, line);
    for (size_t x = 0; x < w; ++x)
        VY_LOCAL::minAlong(a, x, h, w, radius, line);
    for (size_t y = 0; y < h; ++y)
        VY_LOCAL::meanAlong(a, y * w, w, 1, radius, line);
    for (size_t x = 0; x < w; ++x)
        VY_LOCAL::meanAlong(a, x, h, w, radius, line);
    for (size_t i = 0; i < a.size(); ++i) {
        Rgba8 & t = texture.pixels[i];
        // Texels of alpha 0 are skipped, as the ratio would divide by zero; the limit of 1 catches
        // rounding in the means.
        if (t[3] > 0)
            VY_LOCAL::scaleTexel(t, std::min(a[i] / float(t[3]), 1.0f));
    }
}

void fillFromMirror(vimImg<Rgba8> & texture)
{
    // Both halves read this copy; otherwise the second half would take colours already filled from
    // the first.
    vimImg<Rgba8> const source = texture;
    size_t const w = size_t(texture.width);
    for (size_t y = 0; y < size_t(texture.height); ++y)
        for (size_t x = 0; x < w; ++x) {
            Rgba8 const & own = source.xy(x, y);
            Rgba8 const & mirror = source.xy(w - 1 - x, y);
            float a = float(own[3]) / 255.0f;
            float const am = float(mirror[3]) / 255.0f;
            if (am <= 0.0f || a >= 1.0f)
                continue;
            Vec3F const c = VY_LOCAL::unpremultiplied(own), cm = VY_LOCAL::unpremultiplied(mirror);
            // The texel gives way only as far as both factors agree: the colours differ and the
            // mirror is clearly better seen. The offset of 8 calms the ratio of dark channels.
            // Channels of 92 and 142 give log(1.5), so 'differ' is 1; alphas of 0.4 and 0.8 make
            // 'better' 1, and the texel's own weight drops to 0. Had the colours matched, it would
            // keep 0.4 and the mirror would add 0.6 * 0.8 = 0.48.
            if (am > a && a > 0.0f) {
                float e = 0.0f;
                for (size_t k = 0; k < 3; ++k)
                    e = std::max(e, std::abs(std::log((c[k] + 8.0f) / (cm[k] + 8.0f))));
                float const differ = std::clamp((e - 0.15f) / (std::log(1.5f) - 0.15f), 0.0f, 1.0f);
                float const better = std::clamp((am - a) / 0.3f, 0.0f, 1.0f);
                a *= 1.0f - differ * better;
            }
            // The texel over its mirror image: what the texel leaves unknown, the mirror fills.
            float const rest = (1.0f - a) * am;
            Rgba8 & out = texture.xy(x, y);
            for (size_t k = 0; k < 3; ++k)
                out[k] = (unsigned char)std::min((a * c[k] + rest * cm[k]) + 0.5f, 255.0f);
            out[3] = (unsigned char)std::min((a + rest) * 255.0f + 0.5f, 255.0f);
        }
}

float lightLevel(vimImg<Vec4F> const & fittedShading, vimImg<Vec4F> const & defaultShading)
{
    VY_ASSERT_M(fittedShading.width == defaultShading.width && fittedShading.height == defaultShading.height,
                "lightLevel: the shading renders differ in size");
    double fitted = 0.0, standard = 0.0;
    for (size_t i = 0; i < fittedShading.pixels.size(); ++i) {
        Vec4F const & f = fittedShading.pixels[i];
        Vec4F const & d = defaultShading.pixels[i];
        // A pixel counts only if opaque in both renders, so both sums cover the same pixels and
        // their ratio equals that of the means.
        if (f[3] < 254.0f || d[3] < 254.0f)
            continue;
        fitted += double(VY_LOCAL::luminance(Vec3F(f[0], f[1], f[2])));
        standard += double(VY_LOCAL::luminance(Vec3F(d[0], d[1], d[2])));
    }
    return fitted > 0.0 && standard > 0.0 ? float(fitted / standard) : 1.0f;
}

Vec3F textureSkinTone(vimImg<Rgba8> const & texture, vimImg<Rgba8> const & modelColour)
{
    VY_ASSERT_M(!modelColour.empty() && texture.width >= modelColour.width && texture.height >= modelColour.height,
                "textureSkinTone: the model colour must be no larger than the texture");
    std::array<std::vector<float>, 3> ratios;
    int const known = VY_LOCAL::knownAlpha(texture, 0.9f);
    for (size_t y = 0; y < size_t(texture.height); ++y)
        for (size_t x = 0; x < size_t(texture.width); ++x) {
            Rgba8 const & t = texture.xy(x, y);
            Rgba8 const & m = VY_LOCAL::modelAt(modelColour, texture, x, y);
            if (t[3] < known || !VY_LOCAL::skinColour(m))
                continue;
            Vec3F const c = VY_LOCAL::unpremultiplied(t);
            // The divisor's floor of 10 stops a nearly black model channel from giving huge
            // ratios.
            for (size_t k = 0; k < 3; ++k)
                ratios[k].push_back(c[k] / std::max(float(m[k]), 10.0f));
        }
    // The skin known must be a good share of the face: where most of it is clipped or
    // covered, what is left (its shadowed rim) is no measure of its tone.
    size_t const enough = size_t(texture.width) * size_t(texture.height) / 50;
    // A 1024 x 1024 texture needs 20971 texels; the floor of 16 serves tiny ones. It also ensures
    // the median below has values to pick from.
    if (ratios[0].size() < std::max<size_t>(enough, 16))
        return Vec3F(1.0f, 1.0f, 1.0f);
    Vec3F tone;
    for (size_t k = 0; k < 3; ++k) {
        // Only the middle element is needed, so a partial sort does. A median ignores a minority
        // of highlights or hairs that would pull a mean.
        auto const mid = ratios[k].begin() + std::ptrdiff_t(ratios[k].size() / 2);
        std::nth_element(ratios[k].begin(), mid, ratios[k].end());
        tone[k] = *mid;
    }
    return tone;
}

void dimUnlikeSkin(vimImg<Rgba8> & texture, vimImg<Rgba8> const & modelColour, Vec3F const & tone)
{
    for (size_t y = 0; y < size_t(texture.height); ++y)
        for (size_t x = 0; x < size_t(texture.width); ++x) {
            Rgba8 & t = texture.xy(x, y);
            Rgba8 const & m = VY_LOCAL::modelAt(modelColour, texture, x, y);
            if (t[3] == 0 || !VY_LOCAL::skinColour(m))
                continue;
            Vec3F const expected(float(m[0]) * tone[0], float(m[1]) * tone[1], float(m[2]) * tone[2]);
            float const ratio =
                VY_LOCAL::luminance(VY_LOCAL::unpremultiplied(t)) / std::max(VY_LOCAL::luminance(expected), 1.0f);
            // The first factor falls from 1.15 to 1.4, the second from 0.55 down to 0.35; between
            // 0.55 and 1.15 the texel is untouched. Ratios of 1.275 and 0.45 both halve it.
            float const f = (1.0f - std::clamp((ratio - 1.15f) / 0.25f, 0.0f, 1.0f)) *
                            std::clamp((ratio - 0.35f) / 0.2f, 0.0f, 1.0f);
            if (f < 1.0f)
                VY_LOCAL::scaleTexel(t, f);
        }
}

Vec3F trustTexture(vimImg<Rgba8> & texture, vimImg<Rgba8> const & modelColour, bool frontal)
{
    VY_ASSERT_M(!modelColour.empty() && texture.width % modelColour.width == 0,
                "trustTexture: the texture is not a whole multiple of the model colour");
    // k is the number of texture texels per model texel along a side, so the radius 2 * k is two
    // model texels: 2048 over 512 gives k = 4 and radius 8.
    int32_t const k = texture.width / modelColour.width;
    // The order matters. The tone is measured before dimming, which needs it; smoothing follows to
    // soften the edges dimming makes; the mirror fill comes last, so that it sees the lowered
    // confidences and fills what they gave up.
    Vec3F const tone = textureSkinTone(texture, modelColour);
    dimUnlikeSkin(texture, modelColour, tone);
    smoothConfidence(texture, 2 * k);
    if (frontal)
        fillFromMirror(texture);
    return tone;
}

}
