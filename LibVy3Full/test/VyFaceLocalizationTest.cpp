// The default points of a view: read from a point-list file and its square guide image,
// drawn in about their mean and centred on photos of any aspect ratio; damaged files
// are refused. Runs natively and in the Windows build under Wine.
#include "localize/VyFaceLocalization.hpp"

#include "VyTestSupport.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vy;

namespace {

// A guide square of side 100 with three points whose mean is (50, 40): after the 60 %
// shrink they lie at (20, 40), (50, 10) and (80, 70).
struct GuideFiles
{
    String8 points, guide;
};
GuideFiles writeGuide(String8 const & dir, unsigned w, unsigned h)
{
    GuideFiles g{dir + "points.lms.txt", dir + "guide.png"};
    saveRawString("# name x y\nA 0 40\nB 50 -10\nC 100 90\nbroken line\n", g.points);
    saveImage(ImgRgba8(w, h, Rgba8(90, 90, 90, 255)), g.guide);
    return g;
}

TEST(FaceLocalization, DefaultPointsAreShrunkAndCentredOnAnyAspectRatio)
{
    String8 const dir = testScratchDir("LibVy3Full");
    GuideFiles const g = writeGuide(dir, 100, 100);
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
        std::vector<Vec2F> const pts = defaultPointsFromFiles(g.points, g.guide, c.w, c.h);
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

TEST(FaceLocalization, BadDefaultPointFilesAreRefused)
{
    String8 const dir = testScratchDir("LibVy3Full");
    GuideFiles const g = writeGuide(dir, 100, 90);
    EXPECT_INTERNAL_CHECK_IN(defaultPointsFromFiles(g.points, g.guide, 10, 10), "VyFaceLocalization.cpp");
    saveRawString("# nothing\nonly two\n", dir + "empty.lms.txt");
    GuideFiles const sq = writeGuide(dir + "sq-", 100, 100);
    EXPECT_INTERNAL_CHECK_IN(defaultPointsFromFiles(dir + "empty.lms.txt", sq.guide, 10, 10), "VyFaceLocalization.cpp");
    EXPECT_INTERNAL_CHECK_IN(defaultPointsFromFiles(sq.points, sq.guide, 0, 10), "VyFaceLocalization.cpp");
    VyException const missing = caught([&] { defaultPointsFromFiles(dir + "none.lms.txt", sq.guide, 10, 10); });
    EXPECT_TRUE(mentions(missing, "none.lms.txt")) << missing.englishMessage();
}

}
