// The default points of a view: read from a point-list file and its square guide image,
// drawn in about their mean and centred on photos of any aspect ratio; damaged files
// are refused. Runs natively and in the Windows build under Wine.
#include "face/VyGuidePoints.hpp"

#include "VyTestSupport.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// A guide square of side 100 with three points whose mean is (50, 40): after the 60 %
// shrink they lie at (20, 40), (50, 10) and (80, 70).
GuidePoints threePointGuide(unsigned w, unsigned h)
{
    return GuidePoints{ImgRgba8(w, h, Rgba8(90, 90, 90, 255)), {{0, 40}, {50, -10}, {100, 90}}};
}

TEST(GuidePoints, DefaultPointsAreShrunkAndCentredOnAnyAspectRatio)
{
    GuidePoints const g = threePointGuide(100, 100);
    struct Case
    {
        unsigned w, h;
        std::vector<Vec2F> expected;
    };
    // Square: ((x + 0.5) / R, (y + 0.5) / R). Wider: the square spans the height and is
    // centred across; taller: it spans the width and is centred down.
    std::vector<Case> const cases = {
        {300, 300, {{0.205f, 0.405f}, {0.505f, 0.105f}, {0.805f, 0.705f}}},
        {200, 100, {{0.3525f, 0.405f}, {0.5025f, 0.105f}, {0.6525f, 0.705f}}},
        {160,
         90,
         {{0.205f * 90 / 160 + 35.0f / 160, 0.405f},
          {0.505f * 90 / 160 + 35.0f / 160, 0.105f},
          {0.805f * 90 / 160 + 35.0f / 160, 0.705f}}},
        {100, 300, {{0.205f, 0.405f / 3 + 1.0f / 3}, {0.505f, 0.105f / 3 + 1.0f / 3}, {0.805f, 0.705f / 3 + 1.0f / 3}}},
    };
    for (Case const & c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        std::vector<Vec2F> const pts = placeGuidePoints(g, c.w, c.h);
        ASSERT_EQ(pts.size(), c.expected.size());
        for (size_t i = 0; i < pts.size(); ++i)
            for (size_t a = 0; a < 2; ++a)
                EXPECT_NEAR(pts[i][a], c.expected[i][a], 1e-5f) << i;
        // Centred: the points' span has its middle in the middle of the photo across.
        auto const [lo, hi] = std::minmax({pts[0][0], pts[1][0], pts[2][0]});
        EXPECT_NEAR((lo + hi) / 2, 0.505f * std::min(c.w, c.h) / c.w + (1 - float(std::min(c.w, c.h)) / c.w) / 2,
                    1e-5f);
    }
}

TEST(GuidePoints, BadGuidesAreRefused)
{
    EXPECT_INTERNAL_CHECK_IN(placeGuidePoints(threePointGuide(100, 90), 10, 10), "VyGuidePoints.cpp");
    EXPECT_INTERNAL_CHECK_IN(placeGuidePoints(threePointGuide(100, 100), 0, 10), "VyGuidePoints.cpp");
    EXPECT_INTERNAL_CHECK_IN(placeGuidePoints(GuidePoints{ImgRgba8(9, 9, Rgba8(0, 0, 0, 255)), {}}, 10, 10),
                             "VyGuidePoints.cpp");

    // Files: a list of the wrong length is refused naming the file; bad lines are skipped;
    // a missing file is its reader's error.
    String8 const dir = testScratchDir("LibVy3Main");
    String8 const image = dir + "guide.png";
    saveImage(ImgRgba8(20, 20, Rgba8(90, 90, 90, 255)), image);
    String8 nine = "# name x y\nbroken line\n";
    for (int i = 0; i < 9; ++i)
        nine += "P" + toStr(i) + " " + toStr(i) + " 5\n";
    saveRawString(nine, dir + "nine.lms.txt");
    EXPECT_EQ(guidePointsFromFiles(FaceView::left, dir + "nine.lms.txt", image).points.size(), 9u);
    VyException const wrong = caught([&] { guidePointsFromFiles(FaceView::front, dir + "nine.lms.txt", image); });
    EXPECT_EQ(wrong.contexts.at(0).msg, String8("Unusable guide points"));
    EXPECT_TRUE(mentions(wrong, "nine.lms.txt: a front photo takes 11 points; the file has 9"))
        << wrong.englishMessage();
    VyException const missing = caught([&] { guidePointsFromFiles(FaceView::left, dir + "none.lms.txt", image); });
    EXPECT_TRUE(mentions(missing, "none.lms.txt")) << missing.englishMessage();
}

TEST(GuidePoints, TheDataDirectoryHoldsAGuideForEveryView)
{
    for (FaceView const view : {FaceView::front, FaceView::left, FaceView::right}) {
        std::vector<Vec2F> const points = defaultPhotoPoints(view, 300, 200);
        EXPECT_EQ(points.size(), photoPointCount(view)) << view;
        for (Vec2F const & p : points)
            EXPECT_TRUE(p[0] > 0.0f && p[0] < 1.0f && p[1] > 0.0f && p[1] < 1.0f) << view;
    }
}

}
}
