#include "face/VyBootPoints.hpp"

#include "core/VyGlobals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Vy {

namespace {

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

// Chin bottom lowest; jaw corners and mouth corners next; the top six hold the
// cheekbones at the sides, the pupils above the nares in the middle. "Lowest", "left"
// and so on are taken in the face's own frame: the points turned upright by their roll
// (frontPointsRoll), so that a tilted head keeps its pupils as pupils.
void assignFront11(BootPoints & boot, Pts const & pts)
{
    double const roll = frontPointsRoll(pts);
    double const c = std::cos(-roll), s = std::sin(-roll);
    std::vector<Vec2D> at;
    for (Vec2I const & p : pts)
        at.emplace_back(c * p[0] - s * p[1], s * p[0] + c * p[1]);
    std::vector<size_t> all(pts.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    auto const putAt = [&](size_t feature, size_t i) { put(boot, feature, pts[i]); };
    std::vector<size_t> const byRow = orderBy(at, all, 1);
    putAt(F::CHIN_LOWER, byRow[10]);
    std::vector<size_t> const lower = orderBy(at, sliceInclusive(byRow, 6, 9), 0);
    putAt(F::JAW_OUTER_RIGHT, lower[0]);
    putAt(F::MOUTH_RIGHT, lower[1]);
    putAt(F::MOUTH_LEFT, lower[2]);
    putAt(F::JAW_OUTER_LEFT, lower[3]);
    std::vector<size_t> const upper = orderBy(at, sliceInclusive(byRow, 0, 5), 0);
    putAt(F::CHEEKBONE_RIGHT, upper[0]);
    putAt(F::CHEEKBONE_LEFT, upper[5]);
    std::vector<size_t> const middle = orderBy(at, sliceInclusive(upper, 1, 4), 1);
    std::vector<size_t> const nares = orderBy(at, sliceInclusive(middle, 2, 3), 0);
    putAt(F::NARE_RIGHT, nares[0]);
    putAt(F::NARE_LEFT, nares[1]);
    std::vector<size_t> const pupils = orderBy(at, sliceInclusive(middle, 0, 1), 0);
    putAt(F::EYE_RIGHT_CENTRE, pupils[0]);
    putAt(F::EYE_LEFT_CENTRE, pupils[1]);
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

bool assignBootPoints(BootPoints & boot, std::vector<Vec2I> points)
{
    boot.present.fill(false);
    size_t const n = points.size();
    if (n != 11 && n != 9 && n != 6 && n != 5)
        return false;
    if (n == 11) {
        assignFront11(boot, points);
        return true;
    }
    Pts const s = byY(std::move(points));
    if (n == 9)
        assignProfile9(boot, s);
    else if (n == 6)
        assignProfile6(boot, s);
    else
        assignFront5(boot, s);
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
    size_t const n = points.size();
    if (n < 2)
        return 0.0;
    Vec2D centre;
    for (Vec2I const & p : points)
        centre += Vec2D(p[0], p[1]);
    centre = centre * (1.0 / double(n));
    std::vector<Vec2D> rel;
    double spread = 0.0;
    for (Vec2I const & p : points) {
        rel.push_back(Vec2D(p[0], p[1]) - centre);
        spread += rel.back()[0] * rel.back()[0] + rel.back()[1] * rel.back()[1];
    }
    // How far the points are from their own mirror image about the line through their
    // centre along the face's down direction at this roll: the sum over the points of
    // the squared distance from each mirrored point to the nearest point.
    auto const asymmetry = [&](double roll) {
        Vec2D const down(-std::sin(roll), std::cos(roll));
        double sum = 0.0;
        for (Vec2D const & p : rel) {
            double const along = p[0] * down[0] + p[1] * down[1];
            Vec2D const m = down * (2.0 * along) - p;
            double nearest = std::numeric_limits<double>::max();
            for (Vec2D const & q : rel)
                nearest = std::min(nearest, (m[0] - q[0]) * (m[0] - q[0]) + (m[1] - q[1]) * (m[1] - q[1]));
            sum += nearest;
        }
        return sum;
    };
    // Whole degrees over the half turn, then a twentieth of a degree about the best. An
    // upright roll stays unless another is clearly more symmetric (points on one spot, or
    // an exactly symmetric upright set, keep 0).
    double const degree = std::numbers::pi / 180.0;
    double best = 0.0, bestCost = asymmetry(0.0);
    double const margin = 1e-9 * spread;
    auto const consider = [&](double roll) {
        double const cost = asymmetry(roll);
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
        exc.addContext(String8("The photo has ") + toStr(count) + " points; " + takenCounts(view));
        throw exc;
    }
    std::vector<Vec2I> pts;
    pts.reserve(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i)
        pts.emplace_back(xs[i], ys[i]);
    return pts;
}

}
