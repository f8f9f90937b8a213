// The generated face model's mean face through the program's software thumbnail renderer
// (the 91 x 91 preview the Daz Studio material preset carries), written to
// build/native/datagen-pictures/ for people to look at. Needs the data/ that
// scripts/test.sh generates before ctest runs.

#include "VyDgMesh.hpp"

#include "face/Vy3Face.hpp"
#include "face/Vy3Sam.hpp"
#include "image/VyImageIoStb.hpp"
#include "view3d/VySoftRender.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Vy;
namespace fs = std::filesystem;

TEST(DataGen, MeanFaceSoftwareThumbnail)
{
    std::string const dataDir = std::string(VY_REPO_DIR) + "/data/";
    ASSERT_TRUE(fs::exists(dataDir + "_veyrane_data_dir.flag")) << "run scripts/test.sh: it generates data/ first";
    Sam3 sam = loadSam3(dataDir + "photofit/ko");
    sam.synthFace(Face3());
    Mesh face = sam.base;
    // The display frame: y up, the face looking along +z, towards the thumbnail's camera.
    for (Vec3F & v : face.verts) {
        Eigen::Vector3d const d = rawToDisplay(Eigen::Vector3d(v[0], v[1], v[2]));
        v = Vec3F(float(d[0]), float(d[1]), float(d[2]));
    }
    ASSERT_FALSE(face.surfaces.empty());
    ASSERT_TRUE(face.surfaces[0].material.albedoMap);

    ImgRgba8 const thumb = renderSoftThumbnail(Vec2UI(91, 91), {face}, RgbaF(0, 0, 0, 1));
    std::string const outDir = std::string(VY_BUILD_DIR) + "/datagen-pictures/";
    fs::create_directories(outDir);
    saveImage(thumb, outDir + "mean_thumbnail.png");
    saveImage(renderSoftThumbnail(Vec2UI(320, 320), {face}, RgbaF(0.2f, 0.3f, 0.4f, 1)),
              outDir + "mean_thumbnail_large.png");

    // Opaque black around the face; the face fills the middle in lit skin colour.
    for (Rgba8 const & px : thumb.m_data)
        EXPECT_EQ(px.a(), 255);
    EXPECT_EQ(thumb.xy(0, 0), Rgba8(0, 0, 0, 255));
    size_t covered = 0;
    for (Rgba8 const & px : thumb.m_data)
        covered += px.r() > 40;
    EXPECT_GT(covered, thumb.m_data.size() / 4);
    Rgba8 const centre = thumb.xy(45, 45);
    EXPECT_GT(centre.r(), 90);
    EXPECT_GE(centre.r(), centre.b());
}
