/*
 * Checks compositing, channel conversion, sampling and painting against small images whose result
 * bytes can be worked out by hand. The inputs are mostly one colour, so a single expected value
 * stands for a whole image. The paint calls change their image in place, so a later count includes
 * pixels left by an earlier call.
 */
#include "image/VyImagePaint.hpp"

#include "VyImageTestUtil.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>


using namespace Vy;

// ---- Same-size operations ----

TEST(VyImagePaint, CompositeOverGoldenValues)
{
    struct Case
    {
        Rgba8 a, b, expected;
    };
    // In the last row colour comes out weighted by alpha: under a fully clear pixel, 200 becomes
    // 200 * 128 / 255 = 100 while alpha stays 128.
    Case const cases[] = {
        {Rgba8(200, 100, 0, 255), Rgba8(1, 2, 3, 4), Rgba8(200, 100, 0, 255)},
        {Rgba8(9, 9, 9, 0), Rgba8(100, 100, 100, 255), Rgba8(100, 100, 100, 255)},
        {Rgba8(255, 0, 0, 128), Rgba8(0, 0, 255, 255), Rgba8(128, 0, 127, 255)},
        {Rgba8(0, 0, 0, 0), Rgba8(200, 200, 200, 128), Rgba8(100, 100, 100, 128)},
    };
    for (Case const & c : cases)
        EXPECT_EQ(imgCompositeOver(constImg(2, 1, c.a), constImg(2, 1, c.b)), constImg(2, 1, c.expected)) << c.a << c.b;
    expectInternalError([] { imgCompositeOver(constImg(4, 4, Rgba8()), constImg(4, 5, Rgba8())); }, "VyImage");
}

TEST(VyImagePaint, ChannelConversions)
{
    EXPECT_EQ(scaleRgb(constImg(1, 1, Rgba8(200, 100, 100, 7)), Vec3D(2, 1, 0.5)).m_data[0], Rgba8(255, 100, 50, 255));
    // White with alpha 0 still gives 255, so alpha plays no part; pure green gives 182, so the
    // channels are not weighted equally.
    ImgUC const grey = imgToGrey(ImgRgba8(2, 1, std::vector<Rgba8>{Rgba8(255, 255, 255, 0), Rgba8(0, 255, 0, 255)}));
    EXPECT_EQ(grey.m_data, (std::vector<unsigned char>{255, 182}));
    ImgRgbaF const f(1, 1, std::vector<RgbaF>{RgbaF(1.0f, 0.5f, -1.0f, 2.0f)});
    EXPECT_EQ(imgToRgba8(f).m_data[0], Rgba8(255, 128, 0, 255));
}

TEST(VyImagePaint, SampleGreyAtTextureCoordinates)
{
    ImgUC const grey(2, 2, std::vector<unsigned char>{10, 20, 30, 42});
    // The point outside the image and the NaN both give 0 instead of a pixel's value.
    Img<Vec2F> const coords(4, 1,
                            std::vector<Vec2F>{{-1.0f, -1.0f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {std::nanf(""), 0.5f}});
    ImgUC const out = imgSampleGrey(coords, grey);
    EXPECT_EQ(out.m_data[0], 0);
    EXPECT_EQ(out.m_data[1], 26); // mean 25.5 plus 0.5
    EXPECT_EQ(out.m_data[2], 10); // v flipped: the top-left pixel
    EXPECT_EQ(out.m_data[3], 0);
}

TEST(VyImagePaint, AnyAlphaBelow)
{
    ImgRgba8 img = constImg(3, 3, Rgba8(0, 0, 0, 200));
    EXPECT_FALSE(imgAnyAlphaBelow(img, 200));
    img.xy(2, 2).a() = 199;
    EXPECT_TRUE(imgAnyAlphaBelow(img, 200));
    EXPECT_FALSE(imgAnyAlphaBelow(ImgRgba8{}, 255));
}

TEST(VyImagePaint, PaintCrosshairClipsAtTheCorner)
{
    ImgRgba8 img = constImg(5, 5, Rgba8());
    // The lines span the full width and height; with the centre at 0 the green side at -1 falls
    // off the image and the one at 1 remains.
    paintCrosshair(img, Vec2UI(0, 0));
    Rgba8 const blue(0, 150, 200, 255), green(0, 255, 0, 255);
    for (unsigned y = 0; y < 5; ++y) {
        for (unsigned x = 0; x < 5; ++x) {
            bool const painted = y <= 1 || x <= 1;
            Rgba8 const expected = !painted ? Rgba8() : (x == 0 || y == 0) ? blue : green;
            EXPECT_EQ(img.xy(x, y), expected) << x << "," << y;
        }
    }
}

TEST(VyImagePaint, PaintDot)
{
    Rgba8 const red(255, 0, 0, 255);
    ImgRgba8 img = constImg(4, 4, Rgba8());
    paintDot(img, Vec2UI(1, 2), red, 0);
    EXPECT_EQ(std::count(img.m_data.begin(), img.m_data.end(), red), 1);
    EXPECT_EQ(img.xy(1, 2), red);
    // Radius 1 spans 2 to 4 on both axes, of which 2 and 3 exist: four new pixels, and the earlier
    // one at (1, 2) makes five.
    paintDot(img, Vec2UI(3, 3), red, 1); // clipped to the 2 x 2 corner
    EXPECT_EQ(std::count(img.m_data.begin(), img.m_data.end(), red), 5);
    ImgRgba8 untouched = constImg(4, 4, Rgba8());
    paintDot(untouched, Vec2UI(1, 1), red, -1);
    EXPECT_EQ(untouched, constImg(4, 4, Rgba8()));
    // 1 + 2147483647 does not fit in a 32-bit int, yet the dot must still cover the whole image.
    paintDot(untouched, Vec2UI(1, 1), red, 2147483647);
    EXPECT_EQ(untouched, constImg(4, 4, red));
}
