/*
 * Checks how an unlabelled set of image points is turned into named features of a face, and what
 * is then derived from them. The expected maps hold the answer: pointsOf strips the labels,
 * assignBootPoints has to find them again from the count and the layout, and expectAssigned
 * compares the result. The assigned record then feeds bootRoll and bootCropBox, while a view kind
 * picks the pan. Sides in the feature names are the subject's, so the right eye has the smaller x
 * in an upright frontal picture. Roll is in radians and image y points down.
 */
#include "face/VyBootPoints.hpp"

#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using F = BootFeature;
using Expected = std::map<size_t, Vec2I>;

// Checks every present feature and that no other feature is present.
void expectAssigned(BootPoints const & boot, Expected const & expected)
{
    // Runs over all features, not just the expected ones, so a surplus label is caught too. Points
    // of absent features are not compared, because an assignment may leave old values there.
    for (size_t i = 0; i < bootFeatureCount; ++i) {
        auto const it = expected.find(i);
        EXPECT_EQ(boot.present[i], it != expected.end()) << bootPointName(i);
        if (it != expected.end()) {
            EXPECT_EQ(boot.points[i], it->second) << bootPointName(i);
        }
    }
}

std::vector<Vec2I> pointsOf(Expected const & e)
{
    std::vector<Vec2I> pts;
    for (auto const & [feature, p] : e)
        pts.push_back(p);
    return pts;
}

// A symmetric frontal face: pupils, cheekbones, nares, mouth, jaw corners, chin.
Expected const front11 = {
    {F::EYE_RIGHT_CENTRE, {180, 150}}, {F::EYE_LEFT_CENTRE, {320, 150}}, {F::CHEEKBONE_RIGHT, {100, 200}},
    {F::CHEEKBONE_LEFT, {400, 200}},   {F::NARE_RIGHT, {220, 230}},      {F::NARE_LEFT, {280, 230}},
    {F::MOUTH_RIGHT, {200, 300}},      {F::MOUTH_LEFT, {300, 300}},      {F::JAW_OUTER_RIGHT, {120, 310}},
    {F::JAW_OUTER_LEFT, {380, 312}},   {F::CHIN_LOWER, {250, 400}},
};

// A profile looking toward the image's left: the eye corner lies right of the nose.
Expected const profileLeft9 = {
    {F::SELLION, {110, 140}},      {F::EYE_LEFT_OUTER, {200, 150}}, {F::NOSE_BRIDGE, {100, 170}},
    {F::NOSE_TIP, {60, 220}},      {F::NOSE_BASE, {100, 235}},      {F::LIP_TIP_UPPER, {90, 270}},
    {F::LIP_TIP_LOWER, {92, 300}}, {F::CHIN, {100, 350}},           {F::THROAT_TOP, {180, 380}},
};
// The mouth at x = 110 lies right of the nose tip at 60, which marks the face as looking left.
Expected const profileLeft6 = {
    {F::BROW_CENTRE, {100, 120}}, {F::EYE_LEFT_OUTER, {190, 150}}, {F::NOSE_TIP, {60, 220}},
    {F::MOUTH_LEFT, {110, 280}},  {F::CHIN, {100, 350}},           {F::THROAT_TOP, {180, 380}},
};

// The image mirrored about x = 200: the subject's sides swap in the feature names.
size_t mirrorFeature(size_t f)
{
    // Handles only the two sided features that the profile sets above contain, and only from left
    // to right. Applied to front11 it would leave the eyes and jaw corners with the wrong side.
    switch (f) {
    case F::EYE_LEFT_OUTER:
        return F::EYE_RIGHT_OUTER;
    case F::MOUTH_LEFT:
        return F::MOUTH_RIGHT;
    default:
        return f;
    }
}
Expected mirrored(Expected const & e)
{
    Expected m;
    for (auto const & [f, p] : e)
        m[mirrorFeature(f)] = Vec2I(400 - p[0], p[1]);
    return m;
}

struct AssignCase
{
    char const * name;
    Expected expected;
    int32_t viewKind;
};

TEST(BootPoints, AssignsFeaturesByLayoutInAnyInputOrder)
{
    std::vector<AssignCase> const cases = {
        {"front 11", front11, bootViewFront11},
        {"profile 9 facing left", profileLeft9, bootViewProfileL9},
        {"profile 9 facing right", mirrored(profileLeft9), bootViewProfileR9},
        {"profile 6 facing left", profileLeft6, bootViewProfileL6},
        {"profile 6 facing right", mirrored(profileLeft6), bootViewProfileR6},
    };
    std::mt19937 rng(31);
    for (AssignCase const & c : cases) {
        std::vector<Vec2I> pts = pointsOf(c.expected);
        for (int shuffle = 0; shuffle < 5; ++shuffle) {
            SCOPED_TRACE(testing::Message() << c.name << ", shuffle " << shuffle);
            std::shuffle(pts.begin(), pts.end(), rng);
            BootPoints boot;
            ASSERT_TRUE(assignBootPoints(boot, pts));
            EXPECT_EQ(boot.viewKind, c.viewKind);
            expectAssigned(boot, c.expected);
        }
    }
}

// The eleven front points of a head tilted in the picture keep their labels: the face
// turned by the roll about (250, 275), as a photo of a tilted head gives them.
TEST(BootPoints, ElevenPointsOfATiltedHeadKeepTheirLabels)
{
    double const degree = std::numbers::pi / 180.0;
    // The roll found may differ by 1.5 degrees, which leaves room for rounding to whole pixels and
    // for the jaw corners, 2 pixels apart in y even at 0 degrees.
    for (double turn : {-80.0, -45.0, -35.0, -25.0, -20.0, -8.0, 0.0, 5.0, 15.0, 20.0, 25.0, 35.0, 45.0, 80.0}) {
        SCOPED_TRACE(testing::Message() << turn << " degrees");
        double const c = std::cos(turn * degree), s = std::sin(turn * degree);
        Expected tilted;
        for (auto const & [f, p] : front11) {
            // (250, 275) is the middle of the points' bounds, 100..400 by 150..400.
            double const x = p[0] - 250.0, y = p[1] - 275.0;
            // Turned by 45 degrees, the chin (250, 400) has x = 0 and y = 125 relative to the
            // centre and lands at (250 - 88.4, 275 + 88.4), rounded to (162, 363).
            tilted[f] = Vec2I(int(std::lround(250.0 + c * x - s * y)), int(std::lround(275.0 + s * x + c * y)));
        }
        // Positive turns are clockwise on the screen (x right, y down).
        EXPECT_NEAR(frontPointsRoll(pointsOf(tilted)) / degree, turn, 1.5);
        BootPoints boot;
        ASSERT_TRUE(assignBootPoints(boot, pointsOf(tilted)));
        EXPECT_EQ(boot.viewKind, bootViewFront11);
        expectAssigned(boot, tilted);
        // The assigned points keep the roll the set-up starts the fit's camera from.
        EXPECT_DOUBLE_EQ(bootRoll(boot), frontPointsRoll(pointsOf(tilted)));
    }
    // The detector's points on a small upright face with the chin dragged up and aside by
    // hand: still upright (a mirror-symmetry measure took this set for one turned by 78
    // degrees).
    Expected const dragged = {
        {F::EYE_RIGHT_CENTRE, {203, 100}}, {F::EYE_LEFT_CENTRE, {247, 103}}, {F::CHEEKBONE_RIGHT, {179, 116}},
        {F::CHEEKBONE_LEFT, {270, 120}},   {F::NARE_RIGHT, {209, 127}},      {F::NARE_LEFT, {240, 130}},
        {F::MOUTH_RIGHT, {201, 140}},      {F::MOUTH_LEFT, {245, 141}},      {F::JAW_OUTER_RIGHT, {185, 151}},
        {F::JAW_OUTER_LEFT, {260, 154}},   {F::CHIN_LOWER, {239, 166}},
    };
    // The chin is at x = 239 while the eyes are centred on 225, so a line from the eyes to the
    // chin alone would lean by about 12 degrees, more than the 5 allowed here.
    EXPECT_NEAR(frontPointsRoll(pointsOf(dragged)) / degree, 0.0, 5.0);
    BootPoints boot;
    ASSERT_TRUE(assignBootPoints(boot, pointsOf(dragged)));
    expectAssigned(boot, dragged);
    // Points on one spot have no roll.
    EXPECT_EQ(frontPointsRoll(std::vector<Vec2I>(11, Vec2I(7, 9))), 0.0);
}

// Points anywhere in the integer range (a photo's points come from outside): the face
// stretched over the whole range keeps its roll and its labels, with no overflow in the
// differences of coordinates.
TEST(BootPoints, ElevenPointsSpanningTheIntegerRange)
{
    // Maps lo to -2147483648 and hi to 2147483647. The work is done in double, which holds both
    // limits exactly; a v of 250 between 100 and 400 gives -0.5, which llround takes to -1.
    auto stretch = [](int32_t v, double lo, double hi) {
        double const t = (v - lo) / (hi - lo);
        return int32_t(std::llround(-2147483648.0 + t * 4294967295.0));
    };
    VY_LOCAL::Expected wide;
    for (auto const & [f, p] : VY_LOCAL::front11)
        wide[f] = Vec2I(stretch(p[0], 100, 400), stretch(p[1], 150, 400));
    double const roll = frontPointsRoll(VY_LOCAL::pointsOf(wide));
    EXPECT_NEAR(roll, 0.0, 0.1);
    BootPoints boot;
    ASSERT_TRUE(assignBootPoints(boot, VY_LOCAL::pointsOf(wide)));
    VY_LOCAL::expectAssigned(boot, wide);
}

TEST(BootPoints, SixPointsWithTheMouthLeftOfTheNoseTipFaceRight)
{
    BootPoints boot;
    ASSERT_TRUE(assignBootPoints(boot, {{300, 120}, {210, 150}, {340, 220}, {290, 280}, {300, 350}, {220, 380}}));
    EXPECT_EQ(boot.viewKind, bootViewProfileR6);
    EXPECT_TRUE(boot.present[F::MOUTH_RIGHT]);
    EXPECT_FALSE(boot.present[F::MOUTH_LEFT]);
    // Profile points give no face frame: the camera starts unrolled.
    EXPECT_EQ(bootRoll(boot), 0.0);
}

TEST(BootPoints, FivePointsOrderEachPairLeftToRightAndZeroTheRest)
{
    BootPoints boot;
    // Fills the record with eleven labels first, so that the zeroed points checked below must come
    // from the second call.
    ASSERT_TRUE(assignBootPoints(boot, pointsOf(front11)));
    // The top two given right to left, the mouth corners too.
    ASSERT_TRUE(assignBootPoints(boot, {{300, 100}, {200, 102}, {250, 160}, {290, 200}, {210, 203}}));
    EXPECT_EQ(boot.viewKind, bootViewFront5);
    // Within a pair the smaller x gets the subject's right side: 200 goes to the right eye, 210 to
    // the right corner of the mouth.
    expectAssigned(boot, {{F::EYE_RIGHT_CENTRE, {200, 102}},
                          {F::EYE_LEFT_CENTRE, {300, 100}},
                          {F::NOSE_TIP, {250, 160}},
                          {F::MOUTH_RIGHT, {210, 203}},
                          {F::MOUTH_LEFT, {290, 200}}});
    for (size_t i = 0; i < bootFeatureCount; ++i)
        if (!boot.present[i]) {
            EXPECT_EQ(boot.points[i], Vec2I()) << bootPointName(i);
        }
}

TEST(BootPoints, OtherRulesKeepThePointsOfAbsentFeatures)
{
    BootPoints boot;
    ASSERT_TRUE(assignBootPoints(boot, pointsOf(front11)));
    ASSERT_TRUE(assignBootPoints(boot, pointsOf(profileLeft9)));
    EXPECT_FALSE(boot.present[F::CHIN_LOWER]);
    // The flag is cleared but the point keeps its value from the first call, so code must look at
    // present before it uses points.
    EXPECT_EQ(boot.points[F::CHIN_LOWER], Vec2I(250, 400));
}

TEST(BootPoints, UnsupportedCountsAssignNothing)
{
    for (size_t n : {0u, 1u, 4u, 7u, 8u, 10u, 12u, 31u}) {
        SCOPED_TRACE(n);
        BootPoints boot;
        // Starts from a filled record, since a refused count must also clear the labels of an
        // earlier assignment.
        ASSERT_TRUE(assignBootPoints(boot, pointsOf(front11)));
        std::vector<Vec2I> pts(n, Vec2I(5, 5));
        for (size_t i = 0; i < n; ++i)
            pts[i] = Vec2I(int(i), int(3 * i));
        EXPECT_FALSE(assignBootPoints(boot, pts));
        EXPECT_EQ(std::count(boot.present.begin(), boot.present.end(), true), 0);
    }
}

BootPoints withBounds(int32_t viewKind, int x0, int y0, int x1, int y1)
{
    BootPoints b;
    b.viewKind = viewKind;
    // Two present features at opposite corners are enough to set the bounds; the kind is set by
    // hand and need not match their number.
    b.points[F::NOSE_TIP] = {x0, y0};
    b.points[F::CHIN] = {x1, y1};
    b.present[F::NOSE_TIP] = b.present[F::CHIN] = true;
    // An absent feature outside the box does not count.
    b.points[F::SELLION] = {-1000, 5000};
    return b;
}

TEST(BootPoints, CropBoxPerViewKind)
{
    struct Case
    {
        int32_t kind;
        Vec2F lo, hi;
    };
    // Bounds x 120..380, y 100..300: centre (250, 200), h = 200.
    std::vector<Case> const cases = {
        {bootViewFront11, {90, 20}, {410, 340}},    {bootViewFront5, {-30, -50}, {530, 510}},
        {bootViewProfileL9, {110, 40}, {410, 340}}, {bootViewProfileL6, {110, 40}, {410, 340}},
        {bootViewProfileR9, {90, 40}, {390, 340}},  {bootViewProfileR6, {90, 40}, {390, 340}},
    };
    // The front kinds expect a side of 1.6 h = 320 around (250, 180) and of 2.8 h = 560 around
    // (250, 230). The profiles expect 1.5 h = 300 around y = 190, with the centre moved by 10 in
    // x, to 260 for L and 240 for R.
    for (Case const & c : cases) {
        SCOPED_TRACE(c.kind);
        auto const [lo, hi] = bootCropBox(withBounds(c.kind, 120, 100, 380, 300));
        for (size_t a = 0; a < 2; ++a) {
            EXPECT_NEAR(lo[a], c.lo[a], 1e-3f);
            EXPECT_NEAR(hi[a], c.hi[a], 1e-3f);
        }
        // The bounds are 260 by 200, yet the box is square, as its side follows the height.
        EXPECT_NEAR(hi[0] - lo[0], hi[1] - lo[1], 1e-3f) << "square";
    }
}

TEST(BootPoints, CropBoxOfAnAssignedFrontalFace)
{
    BootPoints boot;
    ASSERT_TRUE(assignBootPoints(boot, pointsOf(front11)));
    auto const [lo, hi] = bootCropBox(boot);
    // x 100..400, y 150..400: centre (250, 275), h = 250.
    EXPECT_EQ(lo, Vec2F(50, 50));
    EXPECT_EQ(hi, Vec2F(450, 450));
}

TEST(BootPoints, CropBoxRefusesEmptyRecordsAndUnknownKinds)
{
    EXPECT_INTERNAL_CHECK_IN(bootCropBox(BootPoints{}), "VyBootPoints.cpp");
    for (int32_t kind : {0, 2, 12, -1})
        EXPECT_INTERNAL_CHECK_IN(bootCropBox(withBounds(kind, 0, 0, 10, 10)), "VyBootPoints.cpp");
}

TEST(BootPoints, NamesPansAndSlices)
{
    EXPECT_EQ(bootPointName(0), "BROW_CENTRE");
    EXPECT_EQ(bootPointName(F::CHIN_LOWER), "CHIN_LOWER");
    EXPECT_EQ(bootPointName(30), "LIP_CHIN_CONCAVITY");
    EXPECT_INTERNAL_CHECK_IN(bootPointName(31), "VyBootPoints.cpp");

    // A quarter turn in radians: faces looking left in the image get +q, those looking right -q.
    float const q = 1.57079632679f;
    EXPECT_EQ(bootPan(bootViewProfileL9), q);
    EXPECT_EQ(bootPan(bootViewProfileL6), q);
    EXPECT_EQ(bootPan(bootViewProfileR9), -q);
    EXPECT_EQ(bootPan(bootViewProfileR6), -q);
    EXPECT_EQ(bootPan(bootViewFront11), 0.0f);
    EXPECT_EQ(bootPan(bootViewFront5), 0.0f);

    std::vector<int> const list = {0, 1, 2, 3, 4};
    // Both ends belong to the slice, so 1 to 3 gives three items and 4 to 4 gives one. The last
    // index has to exist, and a reversed range is refused.
    EXPECT_EQ(sliceInclusive(list, 1, 3), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(sliceInclusive(list, 4, 4), std::vector<int>({4}));
    EXPECT_INTERNAL_CHECK_IN(sliceInclusive(list, 0, 5), "VyBootPoints.hpp");
    EXPECT_INTERNAL_CHECK_IN(sliceInclusive(list, 3, 2), "VyBootPoints.hpp");
}

TEST(BootPoints, PhotoPointsAreCountedBeforeTheyAreRead)
{
    std::array<int32_t, photoPointCapacity> xs{}, ys{};
    // Point i is (10i, 7i), so the last point returned shows how many were read and that x and y
    // were not swapped: 11 points end at (100, 70).
    for (size_t i = 0; i < photoPointCapacity; ++i) {
        xs[i] = int32_t(10 * i);
        ys[i] = int32_t(7 * i);
    }
    struct Case
    {
        // Needs 64 bits: 2^40 has only zeros in its low 32 bits, so a narrowed count would turn
        // into 0 and the message would state the wrong number.
        uint64_t count;
        PhotoPointsView view;
        char const * detail; // empty: accepted
    };
    std::vector<Case> const cases = {
        {11, PhotoPointsView::front, ""},
        {5, PhotoPointsView::front, ""},
        {9, PhotoPointsView::profile, ""},
        {6, PhotoPointsView::any, ""},
        {9, PhotoPointsView::front, "The photo has 9 points; a front photo takes 11 or 5"},
        {11, PhotoPointsView::profile, "The photo has 11 points; a profile photo takes 9 or 6"},
        {10, PhotoPointsView::any, "The photo has 10 points; a photo takes 11, 9, 6 or 5"},
        {12, PhotoPointsView::any, "The photo has 12 points; a photo takes 11, 9, 6 or 5"},
        {uint64_t(1) << 40, PhotoPointsView::front, "The photo has 1099511627776 points; a front photo takes 11 or 5"},
        {~uint64_t(0), PhotoPointsView::any, "The photo has 18446744073709551615 points; a photo takes 11, 9, 6 or 5"},
    };
    for (Case const & c : cases) {
        SCOPED_TRACE(c.count);
        if (*c.detail == 0) {
            std::vector<Vec2I> const pts = photoPointList(c.count, xs, ys, 0, c.view);
            ASSERT_EQ(pts.size(), c.count);
            EXPECT_EQ(pts.back(), Vec2I(int(10 * (c.count - 1)), int(7 * (c.count - 1))));
            continue;
        }
        try {
            // The image number 2 reappears as the data of the first context; the detail about the
            // view follows in the second.
            photoPointList(c.count, xs, ys, 2, c.view);
            ADD_FAILURE() << "accepted";
        }
        catch (VyExceptionUserError const & e) {
            ASSERT_EQ(e.contexts.size(), 2u);
            EXPECT_EQ(e.contexts[0].msg, "Invalid number of user points (must be 11 or 9) in image");
            EXPECT_EQ(e.contexts[0].data, "2");
            EXPECT_EQ(e.contexts[1].msg, c.detail);
        }
    }
}

}
}
