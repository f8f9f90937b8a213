// Checks the data folder that scripts/test.sh generates at the repo root (data/): every
// file loads through the program's readers and meets the program's constraints; renders
// the model as the program synthesises it (mean and random faces, front and side, with
// colour) into build/native/datagen-pictures/ for people to look at; and checks that a
// failing generator run names the file and leaves no data folder behind.

#include "VyDgCheck.hpp"
#include "VyDgGui.hpp"
#include "VyDgMesh.hpp"
#include "VyDgPhotoFit.hpp"
#include "VyDgRender.hpp"
#include "VyDgSources.hpp"
#include "VyDgTestFace.hpp"

#include "core/VyException.hpp"
#include "face/VanControls.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Egt.hpp"
#include "face/Vy3Face.hpp"
#include "face/Vy3Sam.hpp"
#include "image/VyImageIoStb.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

using namespace Vy;
namespace fs = std::filesystem;

namespace {
namespace VY_LOCAL {

std::string const dataDir = std::string(VY_REPO_DIR) + "/data/";

}
}

TEST(DataGen, EveryFileLoadsAndMeetsItsConstraints)
{
    ASSERT_TRUE(fs::exists(VY_LOCAL::dataDir + "_veyrane_data_dir.flag"))
        << "run scripts/test.sh: it generates data/ first";
    try {
        checkDataDir(VY_LOCAL::dataDir);
    }
    catch (VyException const & e) {
        FAIL() << e.englishMessage().as_utf8();
    }
}

TEST(DataGen, RendersMeanAndRandomFaces)
{
    Sam3 sam = loadSam3(VY_LOCAL::dataDir + "photofit/ko");
    std::string const outDir = std::string(VY_BUILD_DIR) + "/datagen-pictures/";
    fs::create_directories(outDir);
    std::mt19937 rng(3);
    std::normal_distribution<float> nd;
    Sam3Controls const ctl(VY_LOCAL::dataDir + "main/ko.ctl");
    // The mean face, three random faces, and the mean at Age 15 and 65.
    for (int f = 0; f < 6; ++f) {
        Face3 face;
        if (f > 0 && f < 4)
            for (size_t p = 0; p < 3; ++p)
                for (auto & x : face.coord.part(p))
                    x = nd(rng);
        if (f >= 4)
            ctl.setAge(face.coord, f == 4 ? 15.0f : 65.0f);
        DgTestFace const s = synthTestFace(sam, face);
        ASSERT_TRUE(s.sam.base.surfaces[0].material.albedoMap);
        for (double yaw : {0.0, 90.0}) {
            DgView view;
            view.yawDeg = yaw;
            view.width = 14;
            view.centre = Eigen::Vector2d(0, -1.5);
            view.size = 320;
            DgRendered r = renderMesh(s.pos, s.tris, s.uvs, s.albedo(), view);
            size_t drawn = 0;
            for (float d : r.depth)
                drawn += std::isfinite(d);
            // The face fills a good part of the frame and stays inside it.
            EXPECT_GT(drawn, r.depth.size() / 6) << "face " << f << " yaw " << yaw;
            std::string name = (f == 0   ? std::string("mean")
                                : f < 4  ? "random" + std::to_string(f)
                                : f == 4 ? "age15"
                                         : "age65") +
                               (yaw == 0 ? "_front" : "_side");
            saveImage(r.img, outDir + name + ".png");
        }
    }
}

TEST(DataGen, FailedRunNamesTheFileAndLeavesNoDataFolder)
{
    fs::path const scratch = fs::path(VY_BUILD_DIR) / "datagen-scratch";
    fs::remove_all(scratch);
    fs::create_directories(scratch / "empty-sources");
    try {
        loadDgSources((scratch / "empty-sources").string() + "/");
        FAIL() << "no exception";
    }
    catch (VyException const & e) {
        EXPECT_NE(e.englishMessage().as_utf8().find("face_mesh_solution_packed_assets.data"), std::string::npos)
            << e.englishMessage().as_utf8();
    }
    std::string const cmd = std::string(VY_BUILD_DIR) + "/tools/datagen/VyDataGen " +
                            (scratch / "empty-sources").string() + " " + (scratch / "data").string() +
                            " >/dev/null 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_FALSE(fs::exists(scratch / "data"));
    for (auto const & e : fs::directory_iterator(scratch))
        EXPECT_EQ(e.path().filename().string().find("data."), std::string::npos) << "left behind: " << e.path();
    fs::remove_all(scratch);
}

// Pictures of the photo-fit extras (in the build tree's datagen-pictures/, for people to
// look at) and what they must show. Each detail-basis mode of koH, koF and koP, drawn at
// +3 SD around mid-grey, has visible structure (the smallest, a blob over one feature,
// covers about 2 % of the picture): a mode of zeros or one scaled to nothing would be
// flat grey. The scan-fit model, the mean and a random face, front and side
// (shaded grey, its markers in red), fills a good part of its frame, the random face
// differs from the mean, and every marker lies on the drawn surface.
TEST(DataGen, RendersDetailBasesAndScanModel)
{
    std::string const outDir = std::string(VY_BUILD_DIR) + "/datagen-pictures/";
    fs::create_directories(outDir);
    for (char const * name : {"koH", "koF", "koP"}) {
        EgtModes const e = loadEgt(VY_LOCAL::dataDir + "photofit/" + name + ".egt");
        size_t k = 0;
        for (auto const * list : {&e.symm, &e.asym})
            for (ScmMode const & mode : *list) {
                ImgRgba8 img(256, 256, Rgba8(0, 0, 0, 255));
                size_t visible = 0;
                for (size_t i = 0; i < img.m_data.size(); ++i) {
                    Vec3SC const a = mode.image.m_data[i];
                    auto c = [&](size_t ch) {
                        return (unsigned char)std::clamp(128 + int(std::lround(3 * mode.scale * a[ch])), 0, 255);
                    };
                    img.m_data[i] = Rgba8(c(0), c(1), c(2), 255);
                    visible +=
                        std::abs(int(c(0)) - 128) > 8 || std::abs(int(c(1)) - 128) > 8 || std::abs(int(c(2)) - 128) > 8;
                }
                std::string const file = name + std::string("_") + (list == &e.symm ? "s" : "a") + std::to_string(k++);
                saveImage(img, outDir + file + ".png");
                EXPECT_GT(visible, img.m_data.size() / 200) << file << ": the mode is almost flat grey";
            }
    }
    Mesh const scan = loadTri(VY_LOCAL::dataDir + "tools/nrr/ko8kTrmMv.tri");
    ASSERT_FALSE(scan.markedVerts.empty());
    Ssm3 const ssm(scan.verts, VY_LOCAL::dataDir + "tools/nrr/ko8kTrmMv.egm");
    std::mt19937 rng(5);
    std::normal_distribution<float> nd;
    Sam3Coord coord;
    for (size_t p = 0; p < 2; ++p)
        for (auto & x : coord.part(p))
            x = nd(rng);
    std::vector<Eigen::Vector3i> tris;
    for (auto const & t : scan.surfaces[0].tris.vertInds)
        tris.emplace_back(int(t[0]), int(t[1]), int(t[2]));
    for (double yaw : {0.0, -90.0}) {
        std::vector<ImgRgba8> faces;
        for (int f = 0; f < 2; ++f) {
            std::vector<Vec3F> verts;
            ssm.synthVerts(f == 0 ? Sam3Coord() : coord, verts);
            std::vector<Eigen::Vector3d> pos;
            for (auto const & v : verts)
                pos.push_back(rawToDisplay(Eigen::Vector3d(v[0], v[1], v[2])));
            DgView view;
            view.yawDeg = yaw;
            view.width = 14;
            view.centre = Eigen::Vector2d(0, -0.5);
            view.size = 320;
            DgRendered r = renderMesh(pos, tris, std::vector<Eigen::Vector2d>(pos.size()), ImgRgba8(), view);
            std::string const file =
                std::string(f == 0 ? "scan_mean" : "scan_random") + (yaw == 0 ? "_front" : "_right");
            int const w = int(r.img.width()), h = int(r.img.height());
            auto drawnNear = [&](Eigen::Vector2d const & xy) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int const x = int(std::floor(xy[0])) + dx, y = int(std::floor(xy[1])) + dy;
                        if (x >= 0 && y >= 0 && x < w && y < h && std::isfinite(r.depth[size_t(y * w + x)]))
                            return true;
                    }
                return false;
            };
            size_t drawn = 0;
            for (float d : r.depth)
                drawn += std::isfinite(d);
            EXPECT_GT(drawn, r.depth.size() / 6) << file;
            for (MarkedVert const & mv : scan.markedVerts) {
                Eigen::Vector2d const xy = r.project(pos[mv.idx]).head<2>();
                EXPECT_TRUE(drawnNear(xy)) << file << ": marker " << mv.idx << " off the surface at " << xy.transpose();
                drawMarker(r.img, xy, 3, Rgba8(255, 40, 40, 255));
            }
            saveImage(r.img, outDir + file + ".png");
            faces.push_back(r.img);
        }
        size_t differ = 0;
        for (size_t i = 0; i < faces[0].m_data.size(); ++i)
            differ += !(faces[0].m_data[i] == faces[1].m_data[i]);
        EXPECT_GT(differ, faces[0].m_data.size() / 100) << "yaw " << yaw << ": the random face looks like the mean";
    }
}

// The checks catch damaged files of the photo-fit extras and the scan-fit model: each
// case damages one file of a linked copy of data/ and expects the check to name it. The
// scan-model cases and one extras case run the whole check (it reaches both); the other
// extras cases the extras' own check.
TEST(DataGen, ChecksNameDamagedExtrasAndScanModel)
{
    fs::path const scratch = fs::path(VY_BUILD_DIR) / "datagen-damaged";
    std::string const copy = (scratch / "data").string() + "/";
    struct Case
    {
        char const * file;
        std::function<void(std::string const &)> damage;
        void (*check)(std::string const &);
    };
    auto mirrorImage = [](std::string const & path) {
        ImgRgba8 img = loadImage(path), out = img;
        for (unsigned y = 0; y < img.height(); ++y)
            for (unsigned x = 0; x < img.width(); ++x)
                out.xy(x, y) = img.xy(img.width() - 1 - x, y);
        saveImage(out, path);
    };
    Case const cases[] = {
        {"tools/nrr/ko8kTrmMv.tri",
         [](std::string const & path) { // the left and right outer eye corners swapped
             Mesh m = loadTri(path);
             std::swap(m.markedVerts[0].idx, m.markedVerts[3].idx);
             saveTri(path, m);
         },
         &checkDataDir},
        {"tools/nrr/ko8kTrmMv.egm",
         [](std::string const & path) { // two modes in the wrong order
             std::vector<SsmMode> s, a;
             loadEgm(path, s, a);
             std::swap(s[1], s[2]);
             saveEgm(s, a, path);
         },
         &checkDataDir},
        {"photofit/koMask.bmp", mirrorImage, &checkPhotoFitExtras}, // the left profile's side
        {"photofit/ko-iris-sample.png",
         [](std::string const & path) { // grey, no texel of exactly 255
             ImgRgba8 img = loadImage(path);
             for (auto & p : img.m_data)
                 p = p.r() == 255 ? Rgba8(254, 254, 254, 255) : p;
             saveImage(img, path);
         },
         &checkPhotoFitExtras},
        {"main/InternalBaseFaceSkinSample.png",
         [](std::string const & path) { // every texel marked as skin
             saveImage(ImgRgba8(256, 256, Rgba8(255, 255, 255, 255)), path);
         },
         &checkDataDir}, // through the whole check: it runs the extras' checks
        {"photofit/koF.egt",
         [](std::string const & path) { // an asymmetric mode that is symmetric
             EgtModes e = loadEgt(path);
             e.asym[0] = e.symm[0];
             saveEgt(e, path);
         },
         &checkPhotoFitExtras},
    };
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy(VY_LOCAL::dataDir, copy, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    for (Case const & c : cases) {
        fs::remove(copy + c.file); // a file of its own, not the linked original
        fs::copy_file(VY_LOCAL::dataDir + c.file, copy + c.file);
        c.damage(copy + c.file);
        try {
            c.check(copy);
            ADD_FAILURE() << "no failure for damaged " << c.file;
        }
        catch (VyException const & e) {
            EXPECT_NE(e.englishMessage().as_utf8().find(c.file), std::string::npos) << e.englishMessage().as_utf8();
        }
        fs::remove(copy + c.file); // the undamaged original again for the next case
        fs::create_hard_link(VY_LOCAL::dataDir + c.file, copy + c.file);
    }
    fs::remove_all(scratch);
}
