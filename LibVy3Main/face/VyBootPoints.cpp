#include "face/VyBootPoints.hpp"

#include "core/VyGlobals.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace Vy {

namespace {
namespace VY_LOCAL {

using F = BootFeature;
using Pts = std::vector<Vec2I>;

Pts sortedBy(Pts pts, size_t axis)
{
    std::sort(pts.begin(), pts.end(), [axis](Vec2I const & a, Vec2I const & b) { return a[axis] < b[axis]; });
    return pts;
}
Pts byX(Pts pts) { return sortedBy(std::move(pts), 0); }
Pts byY(Pts pts) { return sortedBy(std::move(pts), 1); }

void put(BootPoints & boot, size_t feature, Vec2I pt)
{
    boot.points[feature] = pt;
    boot.present[feature] = true;
}

// Indices of the points in ascending order of one coordinate of 'at'.
std::vector<size_t> orderBy(std::vector<Vec2D> const & at, std::vector<size_t> idx, size_t axis)
{
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return at[a][axis] < at[b][axis]; });
    return idx;
}

// The eleven front features in the order front11Roles gives their point indices.
constexpr std::array<size_t, 11> front11Features = {
    F::CHIN_LOWER,     F::JAW_OUTER_RIGHT, F::MOUTH_RIGHT, F::MOUTH_LEFT,       F::JAW_OUTER_LEFT,  F::CHEEKBONE_RIGHT,
    F::CHEEKBONE_LEFT, F::NARE_RIGHT,      F::NARE_LEFT,   F::EYE_RIGHT_CENTRE, F::EYE_LEFT_CENTRE,
};

// The layout rule on positions 'at' (x right, y down): chin bottom lowest; jaw corners
// and mouth corners next; the top six hold the cheekbones at the sides, the pupils above
// the nares in the middle. The point index of each of front11Features.
std::array<size_t, 11> front11Roles(std::vector<Vec2D> const & at)
{
    std::vector<size_t> all(at.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    std::vector<size_t> const byRow = orderBy(at, all, 1);
    std::vector<size_t> const lower = orderBy(at, sliceInclusive(byRow, 6, 9), 0);
    std::vector<size_t> const upper = orderBy(at, sliceInclusive(byRow, 0, 5), 0);
    std::vector<size_t> const middle = orderBy(at, sliceInclusive(upper, 1, 4), 1);
    std::vector<size_t> const nares = orderBy(at, sliceInclusive(middle, 2, 3), 0);
    std::vector<size_t> const pupils = orderBy(at, sliceInclusive(middle, 0, 1), 0);
    return {byRow[10], lower[0], lower[1], lower[2],  lower[3], upper[0],
            upper[5],  nares[0], nares[1], pupils[0], pupils[1]};
}

// The points turned by -roll (upright when roll is the face's).
std::vector<Vec2D> turnedUpright(Pts const & pts, double roll)
{
    double const c = std::cos(-roll), s = std::sin(-roll);
    std::vector<Vec2D> at;
    for (Vec2I const & p : pts)
        at.emplace_back(c * p[0] - s * p[1], s * p[0] + c * p[1]);
    return at;
}

// The layout rule applied in the face's own frame: the points turned upright by their
// roll (frontPointsRoll), so that a tilted head keeps its pupils as pupils.
void assignFront11(BootPoints & boot, Pts const & pts)
{
    std::array<size_t, 11> const roles = front11Roles(turnedUpright(pts, frontPointsRoll(pts)));
    for (size_t k = 0; k < 11; ++k)
        put(boot, front11Features[k], pts[roles[k]]);
    boot.viewKind = bootViewFront11;
}

// The outer eye corner lies behind the nose: when it is the rightmost of the top three
// and further right than the nose, the face looks toward the image's left.
void assignProfile9(BootPoints & boot, Pts const & s)
{
    Pts const top = byX(sliceInclusive(s, 0, 2));
    Pts const nose = byX(sliceInclusive(s, 3, 4));
    bool const facingLeft = top[2][0] > nose[1][0];
    Pts bridge;
    if (facingLeft) {
        boot.viewKind = bootViewProfileL9;
        put(boot, F::EYE_LEFT_OUTER, top[2]);
        bridge = {top[0], top[1]};
    } else {
        boot.viewKind = bootViewProfileR9;
        put(boot, F::EYE_RIGHT_OUTER, top[0]);
        bridge = {top[1], top[2]};
    }
    bridge = byY(bridge);
    put(boot, F::SELLION, bridge[0]);
    put(boot, F::NOSE_BRIDGE, bridge[1]);
    put(boot, F::NOSE_TIP, facingLeft ? nose[0] : nose[1]);
    put(boot, F::NOSE_BASE, facingLeft ? nose[1] : nose[0]);
    put(boot, F::LIP_TIP_UPPER, s[5]);
    put(boot, F::LIP_TIP_LOWER, s[6]);
    Pts const chin = byX(sliceInclusive(s, 7, 8));
    put(boot, F::CHIN, facingLeft ? chin[0] : chin[1]);
    put(boot, F::THROAT_TOP, facingLeft ? chin[1] : chin[0]);
}

// The mouth corner lies behind the nose tip.
void assignProfile6(BootPoints & boot, Pts const & s)
{
    put(boot, F::NOSE_TIP, s[2]);
    bool const facingLeft = s[2][0] < s[3][0];
    if (facingLeft) {
        boot.viewKind = bootViewProfileL6;
        put(boot, F::MOUTH_LEFT, s[3]);
    } else {
        boot.viewKind = bootViewProfileR6;
        put(boot, F::MOUTH_RIGHT, s[3]);
    }
    Pts const top = byX(sliceInclusive(s, 0, 1));
    if (facingLeft) {
        put(boot, F::BROW_CENTRE, top[0]);
        put(boot, F::EYE_LEFT_OUTER, top[1]);
    } else {
        put(boot, F::BROW_CENTRE, top[1]);
        put(boot, F::EYE_RIGHT_OUTER, top[0]);
    }
    Pts const chin = byX(sliceInclusive(s, 4, 5));
    put(boot, F::CHIN, facingLeft ? chin[0] : chin[1]);
    put(boot, F::THROAT_TOP, facingLeft ? chin[1] : chin[0]);
}

void assignFront5(BootPoints & boot, Pts s)
{
    boot.points.fill(Vec2I());
    if (s[0][0] > s[1][0])
        std::swap(s[0], s[1]);
    if (s[3][0] > s[4][0])
        std::swap(s[3], s[4]);
    put(boot, F::EYE_RIGHT_CENTRE, s[0]);
    put(boot, F::EYE_LEFT_CENTRE, s[1]);
    put(boot, F::NOSE_TIP, s[2]);
    put(boot, F::MOUTH_RIGHT, s[3]);
    put(boot, F::MOUTH_LEFT, s[4]);
    boot.viewKind = bootViewFront5;
}

String8 takenCounts(PhotoPointsView view)
{
    switch (view) {
    case PhotoPointsView::front:
        return "a front photo takes 11 or 5";
    case PhotoPointsView::profile:
        return "a profile photo takes 9 or 6";
    case PhotoPointsView::any:
        break;
    }
    return "a photo takes 11, 9, 6 or 5";
}

}
}

bool assignBootPoints(BootPoints & boot, std::vector<Vec2I> points)
{
    boot.present.fill(false);
    size_t const n = points.size();
    if (n != 11 && n != 9 && n != 6 && n != 5)
        return false;
    if (n == 11) {
        VY_LOCAL::assignFront11(boot, points);
        return true;
    }
    VY_LOCAL::Pts const s = VY_LOCAL::byY(std::move(points));
    if (n == 9)
        VY_LOCAL::assignProfile9(boot, s);
    else if (n == 6)
        VY_LOCAL::assignProfile6(boot, s);
    else
        VY_LOCAL::assignFront5(boot, s);
    return true;
}

std::pair<Vec2F, Vec2F> bootCropBox(BootPoints const & boot)
{
    bool any = false;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (size_t i = 0; i < bootFeatureCount; ++i) {
        if (!boot.present[i])
            continue;
        Vec2I const p = boot.points[i];
        if (!any) {
            x0 = x1 = p[0];
            y0 = y1 = p[1];
            any = true;
            continue;
        }
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    VY_ASSERT_M(any, "boot points: no feature present");
    float const cx = (float(x0) + float(x1)) * 0.5f;
    float const cy = (float(y0) + float(y1)) * 0.5f;
    float const h = float(y1) - float(y0);
    // Extents around the centre in units of h: left, right, up, down. Frontal boxes
    // are centred; a profile box reaches further behind the face than in front of it.
    float l = 0, r = 0, u = 0, d = 0;
    switch (boot.viewKind) {
    case bootViewFront11:
        l = 0.8f, r = 0.8f, u = 0.9f, d = 0.7f;
        break;
    case bootViewFront5:
        l = 1.4f, r = 1.4f, u = 1.25f, d = 1.55f;
        break;
    case bootViewProfileL9:
    case bootViewProfileL6:
        l = 0.7f, r = 0.8f, u = 0.8f, d = 0.7f;
        break;
    case bootViewProfileR9:
    case bootViewProfileR6:
        l = 0.8f, r = 0.7f, u = 0.8f, d = 0.7f;
        break;
    default:
        failAssertion(__FILE__, __LINE__, "boot points: unsupported view kind " + toStr(boot.viewKind));
    }
    return {Vec2F(cx - l * h, cy - u * h), Vec2F(cx + r * h, cy + d * h)};
}

double frontPointsRoll(std::vector<Vec2I> const & points)
{
    if (points.size() != 11)
        return 0.0;
    // How unlike a face the points labelled at this roll are, in the frame turned upright
    // by it: the left-right pairs (pupils, cheekbones, nares, mouth and jaw corners) should
    // be level, and their middles and the chin on one vertical line. Squared offsets over
    // the points' spread, so the measure does not depend on the face's size.
    auto const unlikeness = [&](double roll) {
        std::vector<Vec2D> const at = VY_LOCAL::turnedUpright(points, roll);
        std::array<size_t, 11> const r = VY_LOCAL::front11Roles(at);
        std::array<std::pair<size_t, size_t>, 5> const pairs = {
            {{r[1], r[4]}, {r[2], r[3]}, {r[5], r[6]}, {r[7], r[8]}, {r[9], r[10]}}};
        std::array<double, 6> middles{};
        double sum = 0.0;
        for (size_t k = 0; k < 5; ++k) {
            Vec2D const & a = at[pairs[k].first];
            Vec2D const & b = at[pairs[k].second];
            sum += (b[1] - a[1]) * (b[1] - a[1]);
            middles[k] = (a[0] + b[0]) * 0.5;
        }
        middles[5] = at[r[0]][0];
        double mean = 0.0;
        for (double m : middles)
            mean += m / 6.0;
        for (double m : middles)
            sum += (m - mean) * (m - mean);
        return sum;
    };
    double spread = 0.0;
    for (Vec2I const & p : points) {
        // In double before the difference: two int coordinates can differ by more than an int holds.
        double const dx = double(p[0]) - points[0][0], dy = double(p[1]) - points[0][1];
        spread += dx * dx + dy * dy;
    }
    if (spread == 0.0)
        return 0.0;
    // Whole degrees over the half turn, then a twentieth of a degree about the best. The
    // upright frame stays unless another is clearly more face-like (points on one spot, or
    // an upright set that is exactly level and symmetric, keep 0).
    double const degree = std::numbers::pi / 180.0;
    double best = 0.0, bestCost = unlikeness(0.0);
    double const margin = 1e-9 * spread;
    auto const consider = [&](double roll) {
        double const cost = unlikeness(roll);
        if (cost < bestCost - margin) {
            best = roll;
            bestCost = cost;
        }
    };
    for (int d = -89; d <= 90; ++d)
        consider(d * degree);
    double const coarse = best;
    for (int k = -20; k <= 20; ++k)
        consider(coarse + k * 0.05 * degree);
    return best;
}

double bootRoll(BootPoints const & boot)
{
    if (boot.viewKind != bootViewFront11)
        return 0.0;
    std::vector<Vec2I> points;
    for (size_t i = 0; i < bootFeatureCount; ++i)
        if (boot.present[i])
            points.push_back(boot.points[i]);
    return frontPointsRoll(points);
}

String8 bootPointName(size_t index)
{
    VY_ASSERT_M(index < bootFeatureCount, "boot point index " + toStr(index));
    return landmarkEnumNames()[index];
}

float bootPan(int32_t viewKind)
{
    float const quarter = std::numbers::pi_v<float> / 2;
    if (viewKind == bootViewProfileL9 || viewKind == bootViewProfileL6)
        return quarter;
    if (viewKind == bootViewProfileR9 || viewKind == bootViewProfileR6)
        return -quarter;
    return 0.0f;
}

bool photoPointCountTaken(uint64_t count, PhotoPointsView view)
{
    bool const front = count == 11 || count == 5;
    bool const profile = count == 9 || count == 6;
    switch (view) {
    case PhotoPointsView::front:
        return front;
    case PhotoPointsView::profile:
        return profile;
    case PhotoPointsView::any:
        break;
    }
    return front || profile;
}

std::vector<Vec2I> photoPointList(uint64_t count, std::array<int32_t, photoPointCapacity> const & xs,
                                  std::array<int32_t, photoPointCapacity> const & ys, size_t photoIndex,
                                  PhotoPointsView view)
{
    // The count comes from the caller's record: it is checked against the arrays'
    // capacity and the view before any point is read.
    if (count > photoPointCapacity || !photoPointCountTaken(count, view)) {
        VyExceptionUserError exc("Invalid number of user points (must be 11 or 9) in image", toStr(photoIndex));
        exc.addContext(String8("The photo has ") + toStr(count) + " points; " + VY_LOCAL::takenCounts(view));
        throw exc;
    }
    std::vector<Vec2I> pts;
    pts.reserve(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i)
        pts.emplace_back(xs[i], ys[i]);
    return pts;
}

}
