// The landmark table, face boxes, eye transforms and masked colour operations.
#include "face/VyAnthropometry.hpp"
#include "face/VyApply.hpp"

#include "VyFaceTestUtil.hpp"

#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

std::vector<Vec2F> boxPoints(size_t n)
{
    std::vector<Vec2F> pts(n, Vec2F(200.0f, 300.0f));
    pts[0] = Vec2F(100.0f, 200.0f);
    pts[1] = Vec2F(300.0f, 400.0f);
    return pts;
}

// Each eye is 2 wide and 2 high. dx moves the left eye toward +x and the right eye toward -x: with
// dx = 3 the corners lie at 3 and 5, and at -3 and -5.
std::vector<IdVec3F> eyeLandmarks(float dx)
{
    std::vector<IdVec3F> lms;
    // Left eye: inner 0, outer 2, upper 6, lower 4; right eye: 1, 3, 7, 5.
    lms.push_back({0, Vec3F(dx + 0.0f, 0.0f, 0.0f)});
    lms.push_back({2, Vec3F(dx + 2.0f, 0.0f, 0.0f)});
    lms.push_back({6, Vec3F(dx + 1.0f, 1.0f, 0.0f)});
    lms.push_back({4, Vec3F(dx + 1.0f, -1.0f, 0.0f)});
    lms.push_back({1, Vec3F(-dx - 0.0f, 0.0f, 0.5f)});
    lms.push_back({3, Vec3F(-dx - 2.0f, 0.0f, 0.5f)});
    lms.push_back({7, Vec3F(-dx - 1.0f, 1.0f, 0.5f)});
    lms.push_back({5, Vec3F(-dx - 1.0f, -1.0f, 0.5f)});
    lms.push_back({24, Vec3F(9.0f, 9.0f, 9.0f)});
    return lms;
}

// The result carries no ids; entry i belongs to lms[i], so the order of lms must be kept.
std::vector<Vec3F> positions(std::vector<IdVec3F> const & lms, float scale, Vec3F shift)
{
    std::vector<Vec3F> ret;
    for (IdVec3F const & lm : lms)
        ret.push_back(lm.pos * scale + shift);
    return ret;
}

}
}

TEST(Anthropometry, landmarkTableAndViews)
{
    std::vector<Landmark> const & t = landmarkNames();
    ASSERT_EQ(t.size(), 41u);
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(t[i].id, int32_t(i));
    EXPECT_EQ(t[0].name, String8("EndocanthionL"));
    EXPECT_EQ(t[40].name, String8("JawBottom"));
    EXPECT_EQ(landmarkId("JawBottom"), 40);
    EXPECT_EQ(landmarkId("SubNasale"), 25);
    EXPECT_EQ(failureOf([] { landmarkId("jawbottom"); }).msg, String8("Internal program error"));
    EXPECT_EQ(failureOf([] { landmarkId("JawBottomX"); }).msg, String8("Internal program error"));
    std::ostringstream os;
    os << FaceView::front << " " << FaceView::left << " " << FaceView::right;
    EXPECT_EQ(os.str(), "front left right");
    EXPECT_EQ(failureOf([] {
                  std::ostringstream o;
                  o << FaceView(3);
              }).msg,
              String8("Internal program error"));
}

TEST(Anthropometry, faceBoxes)
{
    auto expectBox = [](FaceBox got, FaceBox want) {
        EXPECT_NEAR(got.left, want.left, 1e-4f);
        EXPECT_NEAR(got.top, want.top, 1e-4f);
        EXPECT_NEAR(got.size, want.size, 1e-4f);
    };
    // For the same bounds the front box is 320 wide around (200, 280), and the side boxes are 300
    // wide around (230, 290) and (170, 290). Left and right thus mirror each other about x = 200.
    expectBox(faceBoxFront(VY_LOCAL::boxPoints(11)), FaceBox{40.0f, 120.0f, 320.0f});
    expectBox(faceBoxLeft(VY_LOCAL::boxPoints(9)), FaceBox{80.0f, 140.0f, 300.0f});
    expectBox(faceBoxRight(VY_LOCAL::boxPoints(9)), FaceBox{20.0f, 140.0f, 300.0f});
    // The points span 100 in x and nothing in y. The size comes out as 0 in spite of the width,
    // and the box collapses to the centre (50, 50).
    std::vector<Vec2F> line(11, Vec2F(0.0f, 50.0f));
    line[3] = Vec2F(100.0f, 50.0f);
    EXPECT_EQ(faceBoxFront(line), (FaceBox{50.0f, 50.0f, 0.0f}));
    EXPECT_EQ(failureOf([] { faceBoxFront(VY_LOCAL::boxPoints(9)); }).msg, String8("Internal program error"));
    EXPECT_EQ(failureOf([] { faceBoxLeft(VY_LOCAL::boxPoints(11)); }).msg, String8("Internal program error"));
}

TEST(Apply, eyeTransforms)
{
    std::vector<IdVec3F> const lms = VY_LOCAL::eyeLandmarks(3.0f);
    for (auto const & [scale, shift] : {std::pair{1.0f, Vec3F(0, 0, 0)}, std::pair{1.0f, Vec3F(5, 1, 0)}}) {
        std::array<EyeXform, 2> const x = fitEyeXforms(lms, VY_LOCAL::positions(lms, scale, shift));
        for (EyeXform const & e : x) {
            EXPECT_FLOAT_EQ(e.scale, 1.0f);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(e.trans[c], shift[c], 1e-6f);
        }
    }
    // With dx = 0 the left eye runs from x = 0 to 2 and its doubled copy from 0 to 4. Scale 2
    // about the origin explains that alone, so the translation has to be zero.
    std::vector<IdVec3F> const centred = VY_LOCAL::eyeLandmarks(0.0f);
    std::array<EyeXform, 2> const twice = fitEyeXforms(centred, VY_LOCAL::positions(centred, 2.0f, Vec3F()));
    EXPECT_FLOAT_EQ(twice[0].scale, 2.0f);
    EXPECT_EQ(twice[0].trans, Vec3F(0, 0, 0));
    // Lists of different lengths, a missing landmark, an eye of zero width.
    std::vector<Vec3F> fewer = VY_LOCAL::positions(lms, 1.0f, Vec3F());
    // The dropped entry is id 24, so both eyes are still complete and the difference in length
    // alone causes the refusal.
    fewer.pop_back();
    EXPECT_EQ(failureOf([&] { fitEyeXforms(lms, fewer); }).msg, String8("Internal program error"));
    std::vector<IdVec3F> no6 = lms;
    no6.erase(no6.begin() + 2);
    EXPECT_EQ(failureOf([&] { fitEyeXforms(no6, VY_LOCAL::positions(no6, 1.0f, Vec3F())); }).msg,
              String8("Internal program error"));
    std::vector<IdVec3F> flat = lms;
    flat[1].pos = flat[0].pos;
    Failure const f = failureOf([&] { fitEyeXforms(flat, VY_LOCAL::positions(flat, 1.0f, Vec3F())); });
    EXPECT_EQ(f.msg, String8("Unable to fit eye: its corners coincide"));
    EXPECT_FALSE(f.userError);
}

TEST(Apply, meanAndShiftOfColourUnderAMask)
{
    ImgRgba8 img(4, 4, Rgba8(0, 0, 0, 255));
    // The mean takes one image pixel for each mask pixel, at the mask pixel's centre: mask (1, 0)
    // samples x = 1.5 x 2 = 3 and y = 0.5 x 2 = 1. An average over the 2 x 2 block would give 2.5,
    // 5, 7.5 instead.
    img.xy(3, 1) = Rgba8(10, 20, 30, 255);
    ImgUC mask(2, 2, 0);
    mask.xy(1, 0) = 255;
    EXPECT_EQ(meanColorUnderMask(img, mask), Vec3D(10.0, 20.0, 30.0));
    // Only the value 255 counts as covered. At 254 no pixel is left to average, and that raises an
    // error.
    mask.xy(1, 0) = 254;
    EXPECT_EQ(failureOf([&] { meanColorUnderMask(img, mask); }).msg, String8("Internal program error"));
    EXPECT_EQ(failureOf([&] { meanColorUnderMask(img, ImgUC(2, 1, 255)); }).msg, String8("Internal program error"));
    // Sums of many bright pixels do not wrap.
    ImgRgba8 const white(4096, 4096, Rgba8(255, 255, 255, 255));
    // Each channel adds up to 4096 x 4096 x 255 = 4278190080, which is beyond a signed 32-bit
    // integer.
    EXPECT_EQ(meanColorUnderMask(white, ImgUC(4096, 4096, 255)), Vec3D(255.0, 255.0, 255.0));

    ImgRgba8 px(1, 1, Rgba8(250, 100, 10, 9));
    shiftColorMasked(Vec3D(20.0, 0.0, -20.0), ImgUC(1, 1, 255), px);
    EXPECT_EQ(px.xy(0, 0), Rgba8(255, 100, 0, 9));
    shiftColorMasked(Vec3D(20.0, 0.0, -20.0), ImgUC(1, 1, 0), px);
    EXPECT_EQ(px.xy(0, 0), Rgba8(255, 100, 0, 9));
    // A mask of another aspect: each axis by its own ratio, never past the mask.
    ImgRgba8 wide(8, 2, Rgba8(100, 100, 100, 255));
    ImgUC tall(2, 8, 0);
    tall.xy(1, 6) = 255; // image row 1 samples mask row trunc(1.5 x 4) = 6
    shiftColorMasked(Vec3D(10.0, 10.0, 10.0), tall, wide);
    // Pixel (7, 1) samples mask column trunc(7.5 x 0.25) = 1. Pixel (0, 0) samples column 0 and
    // row trunc(0.5 x 4) = 2, where the mask is 0.
    EXPECT_EQ(wide.xy(7, 1), Rgba8(110, 110, 110, 255));
    EXPECT_EQ(wide.xy(0, 0), Rgba8(100, 100, 100, 255));
}
