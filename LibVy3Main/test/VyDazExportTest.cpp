// Exports of the face to every Genesis 1 to 8.1 stand-in figure of the generated data/
// into content libraries made by the test: the file tree, names and counts, the morph's
// deltas against the figure's fit data, the colour maps with default and custom base
// maps, progress ticks and cancels. The files of one run are kept in
// VY_BUILD_DIR/daz-export-check/ for the schema check that runs after this test.

#include "VyDazExportTestLib.hpp"
#include "VyTestSupport.hpp"

#include "daz/VyApplyDaz.hpp"
#include "daz/VyDazColourMaps.hpp"
#include "daz/VyDazTables.hpp"
#include "daz/VyDufPreset.hpp"
#include "face/Vy3Sam.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "io/VyJson.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

struct Figure
{
    DazGenesisVer ver;
    bool female;
};

std::vector<Figure> allFigures()
{
    std::vector<Figure> r;
    for (int v = 0; v < 5; ++v)
        for (bool f : {true, false})
            r.push_back({DazGenesisVer(v), f});
    return r;
}

String8 fitDir(Figure const & f) { return dataDir() + "tavrin/daz/Genesis" + toStr(f.ver) + (f.female ? "F/" : "M/"); }

std::vector<String8> defaultMaps(Figure const & f)
{
    std::vector<String8> maps{fitDir(f) + "daz_face.jpg"};
    for (String8 const & p : dazBodyParts(f.ver))
        maps.push_back(fitDir(f) + "daz_" + p + ".jpg");
    return maps;
}

String8 morphPath(String8 const & lib, Figure const & f, String8 const & name)
{
    return lib + dazFigureDir(f.ver, f.female) + "Morphs/Veyrane/" + name + ".dsf";
}

// The deltas of the written morph equal the synthesised face minus the figure's base.
void expectDeltasMatchFit(String8 const & dsf, Figure const & f, Sam3Coord const & coord)
{
    Mesh const base = loadTri(fitDir(f) + "allVerts_eyeSurfs.tri");
    Ssm3 const ssm(loadTri(fitDir(f) + "fit_allVerts_eyeSurfs.tri").verts, fitDir(f) + "fit_allVerts_eyeSurfs.egm");
    std::vector<Vec3F> face;
    ssm.synthVerts(coord, face);
    Any const doc = parseJson(loadRawString(dsf));
    JObject const & mod = dazModifier(doc);
    JObject const & morph = jsonField(mod, "morph").as<JObject>();
    JObject const & deltas = jsonField(morph, "deltas").as<JObject>();
    JList const & values = jsonField(deltas, "values").as<JList>();
    EXPECT_EQ(jsonField(deltas, "count").as<double>(), double(values.size()));
    ASSERT_GT(values.size(), face.size() / 2);
    expectMorphDeltas(morph, base.verts, face);
    EXPECT_EQ(jsonField(mod, "formulas").as<std::vector<Any>>().size(), 6u);
}

}
}

TEST(DazExport, EveryGenerationWithoutWithDefaultAndWithCustomMaps)
{
    namespace fs = std::filesystem;
    String8 const lib = dazCheckLibrary("", true);
    String8 const scratch = testScratchDir("LibVy3Main");
    uint32_t seed = 1;
    for (VY_LOCAL::Figure const & f : VY_LOCAL::allFigures()) {
        Sam3Coord const coord = randomFace(seed++);
        String8 const tag = toStr(f.ver) + (f.female ? "F" : "M");
        // No maps: the morph alone, no ticks.
        int ticks = 0;
        exportDazGenesis(f.ver, f.female, lib, coord, {}, false, "/Veyrane", "Plain" + tag, {}, {});
        ASSERT_TRUE(pathExists(morphPath(lib, f, "Plain" + tag)));
        expectDeltasMatchFit(morphPath(lib, f, "Plain" + tag), f, coord);
        EXPECT_FALSE(pathExists(lib + dazTextureFolder(f.ver, f.female, "/Veyrane", "Plain" + tag)));

        // Default maps: face, eyes and one map per part, ticked 2 + parts times.
        String8 const name = "Anna" + tag;
        exportDazGenesis(f.ver, f.female, lib, coord, {}, true, "/Veyrane", name, defaultMaps(f), [&](bool) {
            ++ticks;
            return false;
        });
        EXPECT_EQ(uint64_t(ticks), dazExportTicks(f.ver));
        String8 const tex = lib + dazTextureFolder(f.ver, f.female, "/Veyrane", name);
        EXPECT_EQ(tex, lib + "Runtime/Textures/Veyrane/Genesis" + tag + "/" + name + "/");
        std::vector<String8> expected{name + "_face.jpg", name + "_eyes.jpg"};
        for (String8 const & p : dazBodyParts(f.ver))
            expected.push_back(name + "_" + p + ".jpg");
        size_t files = 0;
        for (auto const & e : fs::directory_iterator(toFsPath(tex))) {
            (void)e;
            ++files;
        }
        EXPECT_EQ(files, expected.size());
        for (String8 const & file : expected) {
            ASSERT_TRUE(pathExists(tex + file)) << file.as_utf8();
            ImgRgba8 const img = loadImage(tex + file);
            EXPECT_GT(img.width(), 0u);
        }
        // Body maps keep their base map's size.
        String8 const part = dazBodyParts(f.ver).back();
        EXPECT_EQ(loadImage(tex + name + "_" + part + ".jpg").m_dims, loadImage(defaultMaps(f).back()).m_dims);
    }

    // Custom maps, one generation: a black face map (gain 1) and odd-sized body maps.
    VY_LOCAL::Figure const g8{DazGenesisVer::g8, true};
    std::vector<String8> custom{scratch + "black.png"};
    saveImage(ImgRgba8(64, 64, Rgba8(0, 0, 0, 255)), custom[0]);
    for (String8 const & p : dazBodyParts(g8.ver)) {
        custom.push_back(scratch + p + ".png");
        saveImage(ImgRgba8(40, 30, Rgba8(100, 150, 200, 255)), custom.back());
    }
    exportDazGenesis(g8.ver, true, lib, randomFace(99), {}, false, "/Veyrane", "Custom", custom,
                     [](bool) { return false; });
    String8 const tex = lib + dazTextureFolder(g8.ver, true, "/Veyrane", "Custom");
    ImgRgba8 const arms = loadImage(tex + "Custom_arms.jpg");
    EXPECT_EQ(arms.width(), 40u);
    EXPECT_EQ(arms.height(), 30u);
    Rgba8 const p = arms.xy(20, 15);
    EXPECT_NEAR(p.r(), 100, 3);
    EXPECT_NEAR(p.g(), 150, 3);
    EXPECT_NEAR(p.b(), 200, 3);

    // A material preset naming these images, for the schema check.
    std::vector<Any> images, anims;
    String8 const texRel = dazTextureFolder(g8.ver, true, "/Veyrane", "Custom");
    for (char const * img : {"Custom_face", "Custom_eyes", "Custom_arms"}) {
        editDufImageLibrary(images, "VY-G8-Custom-", texRel, img);
        setDufMaterialImage(anims, texRel, String8("Skin%20") + img + ":?diffuse", img);
    }
    saveDufPreset(lib, "People/Genesis 8 Female/Veyrane/Custom", images, anims);
}

TEST(DazExport, BlackOrEmptyFaceMapGivesGainOne)
{
    VY_LOCAL::Figure const f{DazGenesisVer::g3, false};
    String8 const dir = testScratchDir("LibVy3Main");
    saveImage(ImgRgba8(32, 32, Rgba8(0, 0, 0, 255)), dir + "black.png");
    Vec3D const shift = createFaceMap(VY_LOCAL::fitDir(f) + "tex_face", dir + "black.png", dir + "out", randomFace(5),
                                      {}, Vec3D(1, 1, 1));
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_FALSE(std::isnan(shift[c]));
        EXPECT_EQ(shift[c], 1.0);
    }
    EXPECT_TRUE(pathExists(dir + "out.jpg"));
}

TEST(DazExport, CancelWrongMapCountGroupsAndFolderCase)
{
    String8 const lib = testScratchDir("LibVy3Main");
    VY_LOCAL::Figure const f{DazGenesisVer::g81, true};
    Sam3Coord const coord = randomFace(7);
    // A cancel at the first tick keeps the morph and makes no texture folder.
    exportDazGenesis(f.ver, true, lib, coord, {}, false, "/Veyrane", "Cut", VY_LOCAL::defaultMaps(f),
                     [](bool) { return true; });
    EXPECT_TRUE(pathExists(VY_LOCAL::morphPath(lib, f, "Cut")));
    EXPECT_FALSE(pathExists(lib + "Runtime"));
    // One base map too few fails after the morph, before the texture folder.
    std::vector<String8> shortList = defaultMaps(f);
    shortList.pop_back();
    EXPECT_INTERNAL_CHECK_IN(exportDazGenesis(f.ver, true, lib, coord, {}, false, "/Veyrane", "Short", shortList,
                                              [](bool) { return false; }),
                             "VyApplyDaz.cpp");
    EXPECT_TRUE(pathExists(VY_LOCAL::morphPath(lib, f, "Short")));
    EXPECT_FALSE(pathExists(lib + "Runtime"));
    // The same name in two groups keeps two sets of images.
    for (char const * group : {"/Veyrane", "/Other/Set"})
        exportDazGenesis(f.ver, true, lib, coord, {}, false, group, "Twin", defaultMaps(f), [](bool) { return false; });
    EXPECT_TRUE(pathExists(lib + "Runtime/Textures/Veyrane/Genesis81F/Twin/Twin_face.jpg"));
    EXPECT_TRUE(pathExists(lib + "Runtime/Textures/Veyrane/Genesis81F/Other/Set/Twin/Twin_face.jpg"));
    // A library whose folders are spelled in another case keeps its spelling.
    String8 const lib2 = lib + "lib2/";
    createPath(lib2 + "data/Daz 3D/genesis 8/Female 8_1/");
    exportDazGenesis(f.ver, true, lib2, coord, {}, false, "/Veyrane", "Case", {}, {});
    EXPECT_TRUE(pathExists(lib2 + "data/Daz 3D/genesis 8/Female 8_1/Morphs/Veyrane/Case.dsf"));
    EXPECT_NE(loadRawString(lib2 + "data/Daz 3D/genesis 8/Female 8_1/Morphs/Veyrane/Case.dsf")
                  .as_utf8()
                  .find("\"id\" : \"/data/Daz%203D/genesis%208/Female%208_1/Morphs/Veyrane/Case.dsf\""),
              std::string::npos);
}
