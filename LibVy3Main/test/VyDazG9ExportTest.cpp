// Exports of the face to the Genesis 9 stand-in figure of the generated data/ into
// content libraries made by the test: the shape morphs (file tree, deltas against the
// registration models, eye formulas), the colour export (maps, copies, preset, preview,
// ticks and cancels, groups and names that need encoding). The files of one run are kept
// under VY_BUILD_DIR/daz-export-check/g9/ for the schema check; this file's tests run
// after VyDazExportTest.cpp's, which clears that folder first.

#include "VyDazExportTestLib.hpp"
#include "VyTestSupport.hpp"

#include "daz/VyApplyDazG9.hpp"
#include "face/Vy3Sam.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "io/VyJson.hpp"
#include "mesh/Vy3dMeshIo.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

String8 g9Dir() { return dataDir() + "tavrin/daz/Genesis9/"; }

// The morph's deltas equal the registration model's synthesis minus the target mesh.
void expectDeltas(String8 const & dsf, String8 const & target, String8 const & model, Sam3Coord const & coord)
{
    std::vector<Vec3F> const base = loadMesh(target).verts;
    std::vector<Vec3F> face;
    loadSsm3(model).synthVerts(coord, face);
    Any const doc = parseJson(loadRawString(dsf));
    expectMorphDeltas(jsonField(dazModifier(doc), "morph").as<JObject>(), base, face);
}

std::vector<String8> customMaps(String8 const & dir)
{
    std::vector<String8> maps;
    Rgba8 const tones[4] = {Rgba8(220, 170, 150, 255), Rgba8(210, 160, 140, 255), Rgba8(200, 150, 130, 255),
                            Rgba8(190, 140, 120, 255)};
    for (size_t i = 0; i < 4; ++i) {
        maps.push_back(dir + dazG9Parts()[i] + ".png");
        saveImage(ImgRgba8(64 + 16 * unsigned(i), 64, tones[i]), maps.back());
    }
    maps.push_back(g9Dir() + "G9_Eyes03_D.jpg");
    return maps;
}

}
}

TEST(DazG9Export, ShapeWritesTheHeadAndMouthMorphsWithEyeFormulas)
{
    String8 const lib = dazCheckLibrary("g9/", false);
    Sam3Coord const coord = randomFace(7);
    exportDazG9Shape(coord, lib, "/Faces/Mine", "Shape One");
    String8 const head = lib + dazG9BaseMorphFolder + "Shape One.dsf";
    String8 const mouth = lib + dazG9MouthMorphFolder + "Shape One.dsf";
    EXPECT_EQ(head, lib + "data/DAZ 3D/Genesis 9/base/Morphs/Veyrane/Shape One.dsf");
    ASSERT_TRUE(pathExists(head));
    ASSERT_TRUE(pathExists(mouth));
    VY_LOCAL::expectDeltas(head, VY_LOCAL::g9Dir() + "base.vymesh", VY_LOCAL::g9Dir() + "nrr-base", coord);
    VY_LOCAL::expectDeltas(mouth, VY_LOCAL::g9Dir() + "mouth.vymesh", VY_LOCAL::g9Dir() + "nrr-mouth", coord);

    Any const headDoc = parseJson(loadRawString(head));
    JObject const & mod = dazModifier(headDoc);
    EXPECT_EQ(jsonField(mod, "id").as<std::string>(), "Veyrane_Shape One");
    EXPECT_EQ(jsonField(mod, "parent").as<std::string>(), "/data/Daz%203D/Genesis%209/Base/Genesis9.dsf#Genesis9-1");
    EXPECT_EQ(jsonField(jsonField(mod, "channel").as<JObject>(), "label").as<std::string>(), "Shape One");
    EXPECT_EQ(jsonField(mod, "group").as<std::string>(), "/Faces/Mine");
    // Six eye-centre formulas and two eye-scale formulas: the face's eyes differ from the figure's.
    JList const & formulas = jsonField(mod, "formulas").as<JList>();
    ASSERT_EQ(formulas.size(), 8u);
    // The morph id inside urls is encoded like every other url text.
    JObject const & push = jsonField(formulas[7].as<JObject>(), "operations").as<JList>().at(0).as<JObject>();
    EXPECT_EQ(jsonField(push, "url").as<std::string>(), "Genesis9:#Veyrane_Shape%20One?value");
    Any const mouthDoc = parseJson(loadRawString(mouth));
    EXPECT_TRUE(jsonField(dazModifier(mouthDoc), "formulas").as<JList>().empty());
    EXPECT_EQ(jsonField(dazModifier(mouthDoc), "parent").as<std::string>(),
              "/data/Daz%203D/Genesis%209/Genesis%209%20Mouth/Genesis9Mouth.dsf#Genesis9Mouth-1");

    // A library made with another letter case keeps it.
    String8 const other = testScratchDir("LibVy3Main");
    createPath(other + "data/daz 3D/genesis 9/Base/");
    exportDazG9Shape(coord, other, "/Veyrane", "Cased");
    EXPECT_TRUE(pathExists(other + "data/daz 3D/genesis 9/Base/Morphs/Veyrane/Cased.dsf"));
}

TEST(DazG9Export, ColourWritesMapsCopiesPresetAndPreview)
{
    String8 const lib = dazCheckLibrary("g9/", false);
    String8 const scratch = testScratchDir("LibVy3Main");
    std::vector<String8> const maps = VY_LOCAL::customMaps(scratch);
    int ticks = 0;
    // A blank and a non-ASCII letter: files keep them, urls and ids encode them.
    String8 const name = "Ana L\xc3\xa9";
    exportDazG9Color(randomFace(3), {}, lib, maps, "/a/b", name, true, [&](bool) {
        ++ticks;
        return false;
    });
    EXPECT_EQ(ticks, 5);
    String8 const texRel = dazG9TextureFolder("/a/b", name);
    EXPECT_EQ(texRel, "Runtime/Textures/Veyrane/Genesis9/a/b/" + name + "/");
    std::vector<String8> files;
    for (auto const & e : std::filesystem::directory_iterator(toFsPath(lib + texRel))) {
        std::u8string const u8 = e.path().filename().u8string();
        files.push_back(std::string(u8.begin(), u8.end()));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<String8>{"Arms-SSS.jpg", "Arms.jpg", "Body-SSS.jpg", "Body.jpg", "Eyes.jpg",
                                           "Head-SSS.jpg", "Head.jpg", "Legs-SSS.jpg", "Legs.jpg"}));
    EXPECT_EQ(loadRawString(lib + texRel + "Arms.jpg"), loadRawString(lib + texRel + "Arms-SSS.jpg"));
    EXPECT_EQ(loadImage(lib + texRel + "Legs.jpg").width(), 112u);

    String8 const preset = lib + "People/Genesis 9/Materials/a/b/" + name;
    ASSERT_TRUE(pathExists(preset + ".duf"));
    Any const doc = parseJson(loadRawString(preset + ".duf"));
    JObject const & root = doc.as<JObject>();
    EXPECT_EQ(jsonField(jsonField(root, "asset_info").as<JObject>(), "id").as<std::string>(),
              "/People/Genesis%209/Materials/a/b/Ana%20L%C3%A9.duf");
    JList const & images = jsonField(root, "image_library").as<JList>();
    ASSERT_EQ(images.size(), 9u);
    EXPECT_EQ(jsonField(images[0].as<JObject>(), "id").as<std::string>(), "VY-G9-Ana%20L%C3%A9-Head");
    JList const & anims = jsonField(jsonField(root, "scene").as<JObject>(), "animations").as<JList>();
    ASSERT_EQ(anims.size(), 10u);
    EXPECT_EQ(jsonField(anims[1].as<JObject>(), "url").as<std::string>(),
              "name://@selection#materials/Head:?extra/studio_material_channels/channels/Translucency%20Color/"
              "image_file");
    EXPECT_EQ(jsonField(anims[9].as<JObject>(), "url").as<std::string>(),
              "name://@selection#materials/Eye%20Right:?diffuse/image_file");

    // The preview: 91 x 91, the face lit in the middle over opaque black.
    ImgRgba8 const preview = loadImage(preset + ".png");
    ASSERT_EQ(preview.m_dims, Vec2UI(91, 91));
    EXPECT_EQ(preview.xy(0, 0), Rgba8(0, 0, 0, 255));
    Rgba8 const mid = preview.xy(45, 45);
    EXPECT_GT(int(mid.r()) + mid.g() + mid.b(), 150);
    copyFile(preset + ".png", String8(VY_BUILD_DIR) + "/daz-g9-preview.png", true);
}

TEST(DazG9Export, ColourCancelsAndGroupsKeepTheirOwnTextures)
{
    String8 const lib = testScratchDir("LibVy3Main");
    std::vector<String8> const maps = VY_LOCAL::customMaps(lib + "maps-");
    auto cancelAt = [](int at) {
        auto n = std::make_shared<int>(0);
        return DazProgress([n, at](bool) { return ++*n >= at; });
    };
    exportDazG9Color(randomFace(4), {}, lib, maps, "/Veyrane", "First", false, cancelAt(1));
    EXPECT_FALSE(pathExists(lib + "Runtime"));
    exportDazG9Color(randomFace(4), {}, lib, maps, "/Veyrane", "Eyes", false, cancelAt(5));
    String8 const tex = lib + dazG9TextureFolder("/Veyrane", "Eyes");
    EXPECT_EQ(tex, lib + "Runtime/Textures/Veyrane/Genesis9/Eyes/");
    EXPECT_TRUE(pathExists(tex + "Legs-SSS.jpg"));
    EXPECT_FALSE(pathExists(tex + "Eyes.jpg"));
    EXPECT_FALSE(pathExists(lib + "People"));

    // The same name in two groups: two texture folders, each preset naming its own.
    exportDazG9Color(randomFace(5), {}, lib, maps, "/A", "Same", false, {});
    exportDazG9Color(randomFace(6), {}, lib, maps, "/B", "Same", false, {});
    EXPECT_NE(loadRawString(lib + "Runtime/Textures/Veyrane/Genesis9/A/Same/Head.jpg"),
              loadRawString(lib + "Runtime/Textures/Veyrane/Genesis9/B/Same/Head.jpg"));
    String8 const presetB = loadRawString(lib + "People/Genesis 9/Materials/B/Same.duf");
    EXPECT_NE(presetB.as_utf8().find("Genesis9/B/Same/Head.jpg"), std::string::npos);

    // Four base maps is an internal error; an unreadable head map names the file.
    expectInternalError([&] { exportDazG9Color(randomFace(1), {}, lib, {maps[0]}, "/Veyrane", "X", false, {}); },
                        "VyApplyDazG9.cpp");
    std::vector<String8> bad = maps;
    bad[0] = lib + "missing.png";
    VyException const e = caught([&] { exportDazG9Color(randomFace(1), {}, lib, bad, "/Veyrane", "X", false, {}); });
    EXPECT_TRUE(mentions(e, lib + "missing.png"));
}
