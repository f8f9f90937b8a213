// Detail textures made usable by the colour synthesis: square power-of-two JPEG data.
#include "face/VyDetailTexture.hpp"

#include "VyFaceTestUtil.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"

#include <gtest/gtest.h>

using namespace Vy;

// Checks how detail image data is made fit for the colour synthesis. detailSideFor chooses the
// side of the square, isUsableDetailJpeg tells whether bytes can stay as they are, and
// usableDetailJpeg returns either those bytes or a converted JPEG. Data that cannot be decoded
// raises a user error that names the face it came from.
TEST(DetailTexture, SideIsTheNearestPowerOfTwoWithinTheCap)
{
    struct Case
    {
        uint32_t width, height, side;
    };
    // The longer side decides, and a tie goes up: 383 is nearer to 256, while 384 lies halfway
    // between 256 and 512 and gives 512, just as 3 gives 4. The last case runs into the cap of
    // 4096.
    for (Case const & cc : std::vector<Case>{{300, 200, 256},
                                             {200, 300, 256},
                                             {383, 10, 256},
                                             {384, 10, 512},
                                             {512, 512, 512},
                                             {1000, 1000, 1024},
                                             {1, 1, 1},
                                             {3, 1, 4},
                                             {20000, 100, 4096}})
        EXPECT_EQ(detailSideFor(cc.width, cc.height), cc.side) << cc.width << " x " << cc.height;
}

TEST(DetailTexture, UsableJpegIsKeptAndAnyOtherImageConverted)
{
    std::vector<uint8_t> const square = encodeJpeg(ImgRgba8(64, 64, Rgba8(10, 20, 30, 255)), 90);
    EXPECT_TRUE(isUsableDetailJpeg(square));
    // Usable data comes back byte for byte; encoding it again would lose quality with each load.
    EXPECT_EQ(usableDetailJpeg(square, "square.jpg"), square);
    // Empty data means a face without detail texture, so it stays empty and raises nothing.
    EXPECT_TRUE(usableDetailJpeg({}, "none").empty());

    String8 const dir = faceScratchDir();
    saveImage(ImgRgba8(300, 200, Rgba8(200, 100, 50, 255)), dir + "wide.png");
    struct Case
    {
        char const * name;
        std::vector<uint8_t> bytes;
        uint32_t side;
    };
    std::vector<Case> const cases{
        {"a 300 x 200 PNG", loadRaw(dir + "wide.png"), 256},
        {"a JPEG that is not square", encodeJpeg(ImgRgba8(300, 200, Rgba8(200, 100, 50, 255)), 90), 256},
        {"a square JPEG whose side is no power of two", encodeJpeg(ImgRgba8(1000, 1000, Rgba8(200, 100, 50, 255)), 90),
         1024},
    };
    for (Case const & cc : cases) {
        EXPECT_FALSE(isUsableDetailJpeg(cc.bytes)) << cc.name;
        std::vector<uint8_t> const usable = usableDetailJpeg(cc.bytes, cc.name);
        EXPECT_TRUE(isUsableDetailJpeg(usable)) << cc.name;
        ImgRgba8 const img = decodeJfif(usable);
        EXPECT_EQ(img.dims(), Vec2UI(cc.side, cc.side)) << cc.name;
        // The tolerance of 4 allows for JPEG loss around the red value of 200.
        EXPECT_NEAR(img.xy(cc.side / 2, cc.side / 2).r(), 200, 4) << cc.name;
    }

    // The second argument serves only to name the source in the message.
    Failure const junk = failureOf([] { usableDetailJpeg({1, 2, 3, 4}, "C:/faces/odd.vy"); });
    EXPECT_TRUE(junk.userError);
    EXPECT_NE(junk.all.as_utf8().find("Detail texture is not a readable image : C:/faces/odd.vy"), std::string::npos);

    // A PNG whose chunk length of 2^31 would make stb read another chunk than the one the
    // checks in front of it read (found by fuzzing): refused with the face's name.
    Failure const png = failureOf([] {
        String8 const repro = String8(VY_REPO_DIR) + "/LibVyBase/fuzz/repro/Image/png-chunk-length-past-2-31.png";
        usableDetailJpeg(loadRaw(repro), "C:/faces/chunk.vy");
    });
    EXPECT_TRUE(png.userError);
    // msg keeps the decoder's own text, while all also carries the context with the face's name.
    EXPECT_EQ(png.msg, String8("PNG chunk invalid"));
    EXPECT_NE(png.all.as_utf8().find("Detail texture is not a readable image : C:/faces/chunk.vy"), std::string::npos);
}
