// The skin-weight map of the texture reconstruction (photofit/VmoTexRecon.hpp): how far each
// part of a photo is from the face's own skin, judged against the fit's explanation of it.
#include "core/VyException.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "photofit/VmoTexRecon.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// A photo pixel against the fit's render there, both linear: the log ratio's mean over the
// channels (brightness) and its red and blue against its green (hue). Skin the model colour
// explains keeps these near one value over the whole face, whatever the light; hair, a
// background or a glasses' frame over the skin moves them far.
using SkinFeatures = std::array<float, 3>;

SkinFeatures skinFeatures(Vec4F const & photo, Vec4F const & model)
{
    // The offset keeps near-black pixels from ruling the logs.
    std::array<float, 3> r{};
    for (size_t c = 0; c < 3; ++c)
        r[c] = std::log(photo[c] + texReconLogOffset) - std::log(model[c] + texReconLogOffset);
    return {(r[0] + r[1] + r[2]) / 3.0f, r[0] - r[1], r[2] - r[1]};
}

// The least spread of each feature: the 8-bit photo, the fit's own errors and the skin's
// fine texture differ this much from pixel to pixel on any face.
constexpr SkinFeatures leastSpread{0.1f, 0.04f, 0.05f};
// Up to 'fullUntil' robust deviations from the skin's median a pixel counts in full; beyond
// 'noneFrom' it counts for 'floorWeight'.
constexpr float fullUntil = 3.0f, noneFrom = 6.0f, floorWeight = 0.05f;
// A pixel seen at least this squarely (the cosine towards the camera) is a sample of the skin.
constexpr float squareFacing = 0.8f;
// With fewer samples than this the skin is not known, and every pixel counts in full.
constexpr size_t leastSamples = 50;

struct SkinStats
{
    SkinFeatures median{}, spread{};
    // The skin's median ratio to the model per channel (offset colours), from the median
    // brightness and hues.
    std::array<float, 3> channelRatio{};
};

float medianOf(std::vector<float> & v)
{
    auto const mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

bool nearClip(Vec4F const & p) { return std::max({p[0], p[1], p[2]}) >= 245.0f; }

// One pixel of the render's grid with the photo at its centre.
struct GridPixel
{
    // The photo against the model (both linear, 0..255, the model unpremultiplied by its
    // coverage), where usable.
    SkinFeatures features{};
    Vec4F model{}; // the render, unpremultiplied
    float coverage = 0.0f, facing = 0.0f;
    bool usable = false;   // opaque photo, covered by the face
    bool nearClip = false; // a channel near clipping: a sample of the skin, but weighed by nearClipWeightMap
};

GridPixel gridPixel(vimImg<Rgba8> const & crop, vimImg<Vec4F> const & modelRender, vimImg<Vec4F> const & cameraWeight,
                    ImageParams const & imaging, int32_t x, int32_t y)
{
    GridPixel g;
    Vec4F const m = modelRender.xy(x, y);
    g.coverage = std::clamp(m[3] / 255.0f, 0.0f, 1.0f);
    float const cx = (float(x) + 0.5f) * 2.0f / float(modelRender.width) - 1.0f;
    float const cy = 1.0f - (float(y) + 0.5f) * 2.0f / float(modelRender.height);
    Vec4F const p = vimSampleBilinear(crop, cx, cy);
    if (g.coverage <= 0.0f || !(p[3] >= 254.0f))
        return g;
    g.nearClip = nearClip(p);
    g.facing = vimSampleBilinear(cameraWeight, cx, cy)[0] / 255.0f;
    g.model = m * (1.0f / g.coverage);
    g.features = skinFeatures(inverseImaging(imaging, p), g.model);
    g.usable = true;
    return g;
}

// A pixel seen squarely and fully covered: a sample of the skin.
bool isSkinSample(GridPixel const & g) { return g.usable && g.coverage >= 0.99f && g.facing >= squareFacing; }

// Feature k's robust spread (1.4826 x the median absolute deviation from 'median', at least
// leastSpread) over 'values', which it reorders.
float robustSpread(std::vector<float> & values, float median, size_t k)
{
    for (float & v : values)
        v = std::abs(v - median);
    return std::max(1.4826f * medianOf(values), leastSpread[k]);
}

// The skin's median ratio per channel, from its median brightness and hues.
std::array<float, 3> channelRatioOf(SkinFeatures const & med)
{
    return {std::exp(med[0] + (2.0f * med[1] - med[2]) / 3.0f), std::exp(med[0] - (med[1] + med[2]) / 3.0f),
            std::exp(med[0] + (2.0f * med[2] - med[1]) / 3.0f)};
}

// The median and the robust spread of the features over the skin's samples, and the channel
// ratio they give; false when there are too few of them.
bool skinStats(std::vector<GridPixel> const & grid, SkinStats & out)
{
    std::array<std::vector<float>, 3> f;
    for (GridPixel const & g : grid)
        if (isSkinSample(g))
            for (size_t k = 0; k < 3; ++k)
                f[k].push_back(g.features[k]);
    if (f[0].size() < leastSamples)
        return false;
    for (size_t k = 0; k < 3; ++k) {
        out.median[k] = medianOf(f[k]);
        out.spread[k] = robustSpread(f[k], out.median[k], k);
    }
    out.channelRatio = channelRatioOf(out.median);
    return true;
}

// The highest rank among the unclipped samples the skin's median brightness is read at (see
// highlightReference).
constexpr double highestBrightnessRank = 0.75;

// The skin's colour a highlight is read against (highlightStrength): 'skin' with its median
// features read past the pixels near clipping, whose clipped channel is a bound, not a
// colour, and bleaches the hue toward grey: where the photo's light side is near clipping,
// they move the median toward a brighter, greyer skin and hide the highlights of the rest.
// The hues are the unclipped samples' alone. A pixel near clipping is at least as bright as
// it shows, so for the brightness it counts as brighter than any unclipped one: the median
// falls at rank (half of all samples) among the unclipped, as long as that is within their
// brightest quarter (so where up to a third of the skin is near clipping); beyond, the
// unclipped brightest border the clipping, bleached themselves, and that quarter's bound is
// taken. Without enough unclipped samples, 'skin' as it is.
SkinStats highlightReference(std::vector<GridPixel> const & grid, SkinStats const & skin)
{
    std::array<std::vector<float>, 3> f;
    size_t samples = 0;
    for (GridPixel const & g : grid) {
        if (!isSkinSample(g))
            continue;
        ++samples;
        if (!g.nearClip)
            for (size_t k = 0; k < 3; ++k)
                f[k].push_back(g.features[k]);
    }
    if (f[0].size() < leastSamples)
        return skin;
    SkinStats out = skin;
    for (size_t k = 1; k < 3; ++k) {
        out.median[k] = medianOf(f[k]);
        out.spread[k] = robustSpread(f[k], out.median[k], k);
    }
    std::vector<float> & brightness = f[0];
    size_t const rank = std::min(samples / 2, size_t(highestBrightnessRank * double(brightness.size() - 1)));
    auto const at = brightness.begin() + std::ptrdiff_t(rank);
    std::nth_element(brightness.begin(), at, brightness.end());
    out.median[0] = *at;
    out.channelRatio = channelRatioOf(out.median);
    return out;
}

// A highlight (the light's own colour reflected off the skin's surface) adds white to the
// skin's colour: p = d + s, with d the colour the skin shows there. Read as that s over the
// mean of d, a pixel from 'highlightFrom' on is a highlight in part, from 'highlightTo' in
// full, and weighs as little as hair: the view lights the face again, and a highlight kept
// in the texture is drawn a second time (a glint between the brows, a light streak down the
// nose or forehead). Renders of the model, which draws no highlights, keep their weights.
constexpr float highlightFrom = 0.08f, highlightTo = 0.2f;

// The strength of the white a pixel adds to the skin (see highlightFrom), relative to the
// skin's colour there (d: the model colour times the skin's median ratio). The features
// move along one direction as white is added (to first order: each channel's log ratio by
// s / (d + texReconLogOffset)), and s is read twice: from the brightness alone, and from the hue's shift
// toward grey alone (the two hue features weighed by their spreads). The smaller of the
// two counts, so that a brighter patch of the skin's own hue (shading) and a greyer patch
// no brighter than the skin (stubble, a shadow) are no highlights.
float highlightStrength(SkinStats const & stats, GridPixel const & g)
{
    std::array<float, 3> skin{}, inverse{};
    for (size_t c = 0; c < 3; ++c) {
        skin[c] = (g.model[c] + texReconLogOffset) * stats.channelRatio[c];
        inverse[c] = 1.0f / std::max(skin[c], 1.0f);
    }
    SkinFeatures const along{(inverse[0] + inverse[1] + inverse[2]) / 3.0f, inverse[0] - inverse[1],
                             inverse[2] - inverse[1]};
    SkinFeatures shift{};
    for (size_t k = 0; k < 3; ++k)
        shift[k] = g.features[k] - stats.median[k];
    float const fromBrightness = shift[0] / along[0];
    float num = 0.0f, den = 0.0f;
    for (size_t k = 1; k < 3; ++k) {
        float const w = 1.0f / (stats.spread[k] * stats.spread[k]);
        num += shift[k] * along[k] * w;
        den += along[k] * along[k] * w;
    }
    float const fromHue = den > 0.0f ? num / den : 0.0f;
    return std::min(fromBrightness, fromHue) / ((skin[0] + skin[1] + skin[2]) / 3.0f);
}

// A pixel's weight: the lower of its distance from the skin's median features ('stats') and
// its highlight's strength (against 'reference', see highlightReference) allow.
float skinWeight(SkinStats const & stats, SkinStats const & reference, GridPixel const & g)
{
    float d2 = 0.0f;
    for (size_t k = 0; k < 3; ++k) {
        float const z = (g.features[k] - stats.median[k]) / stats.spread[k];
        d2 += z * z;
    }
    float const fromDistance = texReconSmoothStep(fullUntil, noneFrom, std::sqrt(d2));
    float const fromHighlight = texReconSmoothStep(highlightFrom, highlightTo, highlightStrength(reference, g));
    return 1.0f - (1.0f - floorWeight) * std::max(fromDistance, fromHighlight);
}

// A block whose mean weight is below this is covered by what is not skin (hair, a
// background, a frame) rather than holding a fine feature of the skin (a fold, lashes, a
// mole), whose blocks keep more.
constexpr float coveredBelow = 0.1f;
// How far, in blocks, the map's smoothing (two [1 2 1] passes) reaches.
constexpr int32_t smoothingReach = 2;

// The least of 'values' over the square of side 2 reach + 1 around each entry (a w x h grid),
// separably: along the rows, then along the columns.
std::vector<float> neighbourhoodMinimum(std::vector<float> const & values, int32_t w, int32_t h, int32_t reach)
{
    std::vector<float> rows(values.size()), out(values.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            float m = values[size_t(y) * size_t(w) + size_t(std::max(0, x - reach))];
            for (int32_t k = std::max(0, x - reach); k <= std::min(w - 1, x + reach); ++k)
                m = std::min(m, values[size_t(y) * size_t(w) + size_t(k)]);
            rows[size_t(y) * size_t(w) + size_t(x)] = m;
        }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            float m = rows[size_t(std::max(0, y - reach)) * size_t(w) + size_t(x)];
            for (int32_t k = std::max(0, y - reach); k <= std::min(h - 1, y + reach); ++k)
                m = std::min(m, rows[size_t(k) * size_t(w) + size_t(x)]);
            out[size_t(y) * size_t(w) + size_t(x)] = m;
        }
    return out;
}

// Before the smoothing: each face block within its reach of a covered block takes that
// block's weight where it is lower than its own (its coverage kept). The smoothing then
// ramps the weight down over the skin beside the covering, not over the covering's own
// edge, which would otherwise keep about half its weight there and be drawn as a dark (or
// light) line along the edge of the hair.
void spreadCoveredWeights(vimImg<Vec4F> & boxes)
{
    // 2 stands for "no covered block": above any weight.
    std::vector<float> covered(boxes.pixels.size(), 2.0f);
    for (size_t i = 0; i < boxes.pixels.size(); ++i)
        if (Vec4F const & b = boxes.pixels[i]; b[1] > 1e-6f && b[0] < coveredBelow * b[1])
            covered[i] = b[0] / b[1];
    std::vector<float> const nearest = neighbourhoodMinimum(covered, boxes.width, boxes.height, smoothingReach);
    for (size_t i = 0; i < boxes.pixels.size(); ++i) {
        Vec4F & b = boxes.pixels[i];
        b[0] = std::min(b[0], nearest[i] * b[1]);
    }
}

vimImg<Vec4F> constantMap(int32_t w, int32_t h)
{
    vimImg<Vec4F> out;
    out.resize(w, h, Vec4F(1.0f, 1.0f, 1.0f, 1.0f));
    return out;
}

}
}

vimImg<Vec4F> skinWeightMap(vimImg<Rgba8> const & crop, vimImg<Vec4F> const & modelRender,
                            vimImg<Vec4F> const & cameraWeight, ImageParams const & imaging, bool threads)
{
    VY_ASSERT_M(!crop.empty() && !modelRender.empty() && !cameraWeight.empty(), "skinWeightMap: empty image");
    int32_t const w = std::min(crop.width, int32_t(texReconClipMapSide)),
                  h = std::min(crop.height, int32_t(texReconClipMapSide));
    size_t const rw = size_t(modelRender.width);
    std::vector<VY_LOCAL::GridPixel> grid(modelRender.numPixels());
    runRowBands(size_t(modelRender.height), threads, [&](size_t begin, size_t end) {
        for (size_t y = begin; y < end; ++y)
            for (size_t x = 0; x < rw; ++x)
                grid[y * rw + x] =
                    VY_LOCAL::gridPixel(crop, modelRender, cameraWeight, imaging, int32_t(x), int32_t(y));
    });
    VY_LOCAL::SkinStats stats;
    if (!VY_LOCAL::skinStats(grid, stats) || w < 2 || h < 2)
        return VY_LOCAL::constantMap(w, h);
    VY_LOCAL::SkinStats const reference = VY_LOCAL::highlightReference(grid, stats);
    // Each face pixel's weight (the skin's, or 1 where the map leaves the weighing to others).
    std::vector<float> weights(grid.size(), 1.0f);
    runRowBands(size_t(modelRender.height), threads, [&](size_t begin, size_t end) {
        for (size_t i = begin * rw; i < end * rw; ++i)
            if (VY_LOCAL::GridPixel const & g = grid[i]; g.coverage > 0.0f && g.usable && !g.nearClip)
                weights[i] = VY_LOCAL::skinWeight(stats, reference, g);
    });

    // Channel 0 sums the weights of the face's pixels in each block times their coverage,
    // channel 1 the coverage: the smoothed ratio is the weight, so that the background
    // around the face neither lowers nor raises the weight of the face's rim.
    vimImg<Vec4F> boxes;
    boxes.resize(w, h, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    for (int32_t y = 0; y < modelRender.height; ++y) {
        int32_t const by = int32_t(int64_t(y) * h / modelRender.height);
        for (int32_t x = 0; x < modelRender.width; ++x) {
            size_t const i = size_t(y) * rw + size_t(x);
            if (grid[i].coverage <= 0.0f)
                continue;
            Vec4F & box = boxes.xy(int32_t(int64_t(x) * w / modelRender.width), by);
            box[0] += grid[i].coverage * weights[i];
            box[1] += grid[i].coverage;
        }
    }
    VY_LOCAL::spreadCoveredWeights(boxes);
    vimImg<Vec4F> smooth;
    vimSmooth(boxes, smooth);
    vimSmooth(smooth, boxes);
    for (Vec4F & box : boxes.pixels) {
        float const weight = box[1] > 1e-6f ? std::clamp(box[0] / box[1], 0.0f, 1.0f) : 1.0f;
        box = Vec4F(weight, weight, weight, 1.0f);
    }
    return boxes;
}

}
