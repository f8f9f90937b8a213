// The interchange writers: dispatch by extension, the layouts that readers depend on,
// names and identifiers, format limits and atomic replacement. The independent readers
// (assimp, three.js, the COLLADA schema) check the files of VyExportReadersPosix.cpp.
#include "VyExportSampleScene.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "export/Vy3dMesh3ds.hpp"
#include "export/Vy3dMeshFbx.hpp"
#include "export/Vy3dMeshLegacy.hpp"
#include "export/Vy3dMeshLwo.hpp"
#include "export/Vy3dMeshMaya.hpp"
#include "export/Vy3dMeshPly.hpp"
#include "export/Vy3dMeshSave.hpp"
#include "export/Vy3dMeshStl.hpp"
#include "export/VyExportText.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

// The content comes back as a std::string, which can hold zero bytes, so the binary formats are
// read with it too.
std::string fileText(String8 const & path) { return loadRawString(path).m_str; }

size_t count(std::string const & text, std::string const & what)
{
    size_t n = 0;
    // Moves on by one character after a hit, so overlapping occurrences count separately.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::string> filesIn(String8 const & dir)
{
    std::vector<std::string> names;
    for (auto const & e : std::filesystem::directory_iterator(toFsPath(dir)))
        names.push_back(e.path().filename().string());
    // A directory iterator has no defined order; sorting makes the result comparable with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// The smallest valid mesh: one surface with one quad and no UVs. The tests spoil an index, repeat
// the surface or add morphs to get their cases.
Mesh quadMesh(String8 name)
{
    Mesh m;
    m.name = std::move(name);
    m.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Surf s;
    s.quads.vertInds = {{0, 1, 2, 3}};
    m.surfaces = {s};
    return m;
}

// Copies the bytes in the machine's own order, which gives the little-endian value on a
// little-endian machine. memcpy avoids an unaligned read; at + 4 must not exceed the size.
uint32_t le32(std::string const & b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// An ASCII PLY file as a reader that takes one UV per vertex sees it.
struct PlyRead
{
    // The order here gives the positions in each entry of verts: after x, y, z, nx, ny, nz the UV
    // is at 6 and 7.
    std::vector<std::string> vertexProps;
    std::vector<std::vector<float>> verts; // per vertex, its properties in order
    std::vector<std::vector<uint32_t>> faces;
    std::vector<std::vector<float>> faceUvs; // per face, its texcoord list
};

// Takes the counts and vertex properties from the header, then reads the body as numbers separated
// by white space, so line breaks in it do not matter.
PlyRead readPly(String8 const & path)
{
    std::istringstream in(fileText(path));
    PlyRead r;
    std::string line, element;
    size_t numVerts = 0, numFaces = 0;
    while (std::getline(in, line) && line != "end_header") {
        std::istringstream ls(line);
        std::string word, type, name;
        ls >> word;
        if (word == "element") {
            // The element name is kept across lines, since the property lines that follow belong
            // to it. Anything other than "vertex" is counted as faces.
            ls >> element;
            (element == "vertex" ? numVerts : numFaces) = [&] {
                size_t n = 0;
                ls >> n;
                return n;
            }();
        } else if (word == "property" && element == "vertex") {
            ls >> type >> name;
            r.vertexProps.push_back(name);
        }
    }
    for (size_t i = 0; i < numVerts; ++i) {
        std::vector<float> v(r.vertexProps.size());
        for (float & x : v)
            in >> x;
        r.verts.push_back(v);
    }
    for (size_t i = 0; i < numFaces; ++i) {
        // A face is a corner count and its vertex indices, a count of UV numbers and the numbers,
        // then a texture number. That last one is not stored but must be consumed, or the next
        // face would start one number too early.
        size_t n = 0, m = 0;
        int texNum = 0;
        in >> n;
        std::vector<uint32_t> f(n);
        for (uint32_t & x : f)
            in >> x;
        in >> m;
        std::vector<float> uv(m);
        for (float & x : uv)
            in >> x;
        in >> texNum;
        r.faces.push_back(f);
        r.faceUvs.push_back(uv);
    }
    // A stream that has failed stays failed, so this one check covers every read of the body, a
    // file that ends early included.
    EXPECT_TRUE(in) << path;
    return r;
}

}
}

// Readers that take UVs per vertex ("s", "t") find each corner's UV there: a vertex on a
// UV seam is written once per UV, and the per-face lists stay for the readers using them.
TEST(VyExport, plyUvsPerVertex)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh m;
    m.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}};
    // Two quads meeting at the edge 1-2, which is a seam: the right quad's UVs start anew.
    m.uvs = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}, {0.6f, 0}, {1, 0}, {1, 1}, {0.6f, 1}};
    Surf a;
    a.quads.vertInds = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    // Vertices 1 and 2 have UVs 1 and 2 in the left quad but 4 and 7 in the right one.
    a.quads.uvInds = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    a.material.albedoMap = std::make_shared<ImgRgba8>(2u, 2u, Rgba8(1, 2, 3, 255));
    Surf b; // without UVs
    // Vertices 4 and 5 are shared with the textured quad, while vertex 6 has no UV at all.
    b.tris.vertInds = {{4, 6, 5}};
    m.surfaces = {a, b};
    m.name = "seam";
    struct Case
    {
        Mesh mesh;
        size_t numVerts;
        bool hasUvs;
    };
    Mesh noSeam = m;
    // The right quad now takes UVs 1 and 2 at the shared vertices, so no vertex has two UVs and
    // none is split.
    noSeam.surfaces[0].quads.uvInds = {{0, 1, 2, 3}, {1, 5, 6, 2}};
    Mesh noUvs = m;
    // Only the indices go; the UV list and the colour map stay. The file must then have no s and
    // t.
    noUvs.surfaces[0].quads.uvInds.clear();
    // Nine vertices are the seven of the mesh plus a second copy of 1 and 2, the two on the seam.
    Case const cases[] = {{m, 9, true}, {noSeam, 7, true}, {noUvs, 7, false}};
    for (Case const & c : cases) {
        String8 const path = dir + "seam.ply";
        savePly(path, {c.mesh}, "png");
        VY_LOCAL::PlyRead const r = VY_LOCAL::readPly(path);
        std::vector<std::string> props{"x", "y", "z", "nx", "ny", "nz"};
        if (c.hasUvs) {
            props.push_back("s");
            props.push_back("t");
        }
        EXPECT_EQ(r.vertexProps, props);
        ASSERT_EQ(r.verts.size(), c.numVerts);
        // Two quads give two facets each, and the triangle is the fifth.
        ASSERT_EQ(r.faces.size(), 5u);
        // Facets as the mesh has them: the quads split (a, b, c), (c, d, a), then the triangle.
        std::vector<std::vector<uint32_t>> expect;
        for (Vec4UI const & q : c.mesh.surfaces[0].quads.vertInds) {
            // The quad 1 4 5 2, for example, becomes 1 4 5 and 5 2 1.
            expect.push_back({q[0], q[1], q[2]});
            expect.push_back({q[2], q[3], q[0]});
        }
        expect.push_back({4, 6, 5});
        for (size_t f = 0; f < r.faces.size(); ++f)
            for (size_t k = 0; k < 3; ++k) {
                // Corners are compared by position, not by index, because a split vertex has a new
                // number in the file.
                std::vector<float> const & v = r.verts.at(r.faces[f][k]);
                Vec3F const & p = c.mesh.verts[expect[f][k]];
                EXPECT_EQ(Vec3F(v[0], v[1], v[2]), p) << f << " " << k;
                // Facets 0 to 3 come from the quads; the triangle has no UVs to compare.
                if (c.hasUvs && f < 4) {
                    // The list of a face holds two numbers per corner, so corner k is at 2k and 2k
                    // + 1.
                    EXPECT_EQ(v[6], r.faceUvs[f][2 * k]) << f << " " << k;
                    EXPECT_EQ(v[7], r.faceUvs[f][2 * k + 1]) << f << " " << k;
                }
            }
        // The unsplit vertices keep their numbers.
        EXPECT_EQ(r.faces[0], (std::vector<uint32_t>{0, 1, 2}));
    }
}

TEST(VyExport, everyFormatOfTheTableWrites)
{
    String8 const dir = testScratchDir("LibVyBase");
    std::vector<Mesh> const scene = exportSampleScene();
    struct Case
    {
        char const * ext;
        std::vector<std::string> files;
    };
    // File names are listed in sorted order, as filesIn returns them. One surface of the scene has
    // a colour map, hence one image at most. "FBX" checks that an upper-case extension is
    // recognised and written in lower case.
    Case const cases[] = {{"dae", {"s.dae", "s0_0.png"}},
                          {"FBX", {"s.fbx", "s0_0.png"}},
                          {"ma", {"s.ma", "s0.png"}},
                          {"lwo", {"s.lwo", "s.lws", "s0.png"}},
                          {"wrl", {"s.wrl", "s0.png"}},
                          {"stl", {"s.stl"}},
                          {"3ds", {"s.3ds", "s0.png"}},
                          {"xsi", {"s.xsi", "s0.png"}},
                          {"ply", {"s.ply", "s0.png"}},
                          {"obj", {"s.mtl", "s.obj", "s1.png"}},
                          {"tri", {"s.tri"}},
                          {"vymesh", {"s.vymesh"}}};
    for (Case const & c : cases) {
        // The whole directory is compared, so each format needs one of its own.
        String8 const sub = dir + c.ext + "/";
        createPath(sub);
        saveMergeMesh(scene, sub + "s." + c.ext, "png");
        EXPECT_EQ(VY_LOCAL::filesIn(sub), c.files) << c.ext;
    }
    // An extension that merely begins with a known one must not match it.
    EXPECT_EQ(thrownMessage([&] { saveMergeMesh(scene, dir + "x.fbx2", "png"); }),
              "No 3D mesh file format known for extension");
}

TEST(VyExport, invalidMeshIsRefusedBeforeAnyFileIsWritten)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh bad = VY_LOCAL::quadMesh("bad");
    // The quad has vertices 0 to 3, so 99 points outside the list.
    bad.surfaces[0].quads.vertInds[0][2] = 99;
    for (char const * ext : {"ma", "3ds", "fbx", "dae", "lwo", "xsi", "wrl", "stl", "ply"}) {
        EXPECT_NE(thrownMessage([&] { saveMergeMesh({bad}, dir + "bad." + ext, "png"); }), "") << ext;
    }
    // Checked once after all the formats: none may have left a mesh file, an image or a temporary
    // file.
    EXPECT_TRUE(VY_LOCAL::filesIn(dir).empty());
}

TEST(VyExport, failedSaveLeavesTheOldFileAndNoPartialFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    std::vector<Mesh> scene = exportSampleScene();
    for (char const * ext : {"fbx", "dae", "ply", "wrl", "ma", "xsi", "lwo", "3ds"}) {
        String8 const path = dir + "old." + ext;
        // Gives the failing save something to destroy. The content must be the same afterwards, so
        // the target may be replaced only once everything else has succeeded.
        saveRawString("old content", path, false);
        // An image format no writer knows fails while the colour maps are saved.
        EXPECT_NE(thrownMessage([&] { saveMergeMesh(scene, path, "xyz"); }), "") << ext;
        EXPECT_EQ(VY_LOCAL::fileText(path), "old content") << ext;
    }
    // The target is a directory: the rename fails, the temporary file goes.
    String8 const blocked = dir + "blocked.stl";
    // A file cannot be renamed onto a directory. STL writes no images, so the save gets as far as
    // that step.
    createPath(blocked + "/");
    EXPECT_NE(thrownMessage([&] { saveMergeMesh(scene, blocked, "png"); }), "");
    // Covers the leftovers of both parts, the failed image saves above and the failed rename.
    for (std::string const & name : VY_LOCAL::filesIn(dir))
        EXPECT_EQ(name.find("vytmp"), std::string::npos) << name;
}

TEST(VyExport, namesNeverBreakTheFiles)
{
    String8 const dir = testScratchDir("LibVyBase");
    // Holds quotes, blanks, '#', a two-byte UTF-8 letter, a line break and a backslash.
    String8 const nasty = "a \"q\" #1 \xC3\xBC\nb\\c";
    // Two meshes with the same name, and below with the same morph name, so the writers also have
    // to tell them apart.
    std::vector<Mesh> meshes{VY_LOCAL::quadMesh(nasty), VY_LOCAL::quadMesh(nasty)};
    meshes[0].deltaMorphs = {{"m \"x\"\n: y", std::vector<Vec3F>(4, Vec3F(0, 0, 1))}};
    meshes[1].deltaMorphs = {{"m \"x\"\n: y", std::vector<Vec3F>(4, Vec3F(0, 0, 1))}};
    for (char const * ext : {"fbx", "dae", "ma", "xsi", "wrl", "lwo"})
        saveMergeMesh(meshes, dir + "n." + ext, "png");
    std::string const fbx = VY_LOCAL::fileText(dir + "n.fbx");
    // FBX keeps blanks, '#' and the UTF-8 letter; quotes, the line break and the backslash become
    // underscores.
    EXPECT_NE(fbx.find("\"Model::a _q_ #1 \xC3\xBC_b_c\", \"Mesh\""), std::string::npos);
    std::string const dae = VY_LOCAL::fileText(dir + "n.dae");
    // As an identifier, every character but letters and digits turns into one underscore. The
    // two-byte letter counts as one character: blank, letter and line break after the 1 give
    // three.
    EXPECT_NE(dae.find("name=\"a__q___1___b_c\""), std::string::npos);
    std::string const ma = VY_LOCAL::fileText(dir + "n.ma");
    // Identifiers, made unique: the second object gets a counter.
    EXPECT_NE(ma.find("createNode transform -n \"a__q___1___b_c\" -p \"Neutral\";"), std::string::npos);
    EXPECT_NE(ma.find("createNode transform -n \"a__q___1___b_c_1\" -p \"Neutral\";"), std::string::npos);
    // Between x and y stand a quote, a line break, a colon and a blank, hence four underscores.
    EXPECT_NE(ma.find("createNode transform -n \"m__x____y\";"), std::string::npos);
    std::string const xsi = VY_LOCAL::fileText(dir + "n.xsi");
    EXPECT_NE(xsi.find("SI_Model MDL-a__q___1___b_c_1\n"), std::string::npos);
    std::string const wrl = VY_LOCAL::fileText(dir + "n.wrl");
    EXPECT_NE(wrl.find("DEF a__q___1___b_c Shape"), std::string::npos);
    EXPECT_NE(wrl.find("DEF a__q___1___b_c_1 Shape"), std::string::npos);
    std::string const lws = VY_LOCAL::fileText(dir + "n.lws");
    // In the scene file the colon and its blank become a single dot, while the quotes and the line
    // break become underscores.
    EXPECT_NE(lws.find("  \"m _x__.y\"\n"), std::string::npos);
    // No text format got a line break or a stray quote from a name: every line that holds a
    // name is whole.
    for (std::string const * text : {&fbx, &ma, &xsi, &lws})
        EXPECT_EQ(VY_LOCAL::count(*text, "\nb"), 0u);
}

TEST(VyExport, fbxIdsAreUniqueForManyMeshesAndSurfaces)
{
    String8 const dir = testScratchDir("LibVyBase");
    std::vector<Mesh> meshes;
    // Eleven meshes with eleven surfaces go beyond one digit. An id formed as mesh * 10 + surface
    // would be 10 for mesh 0, surface 10 and again for mesh 1, surface 0.
    for (int i = 0; i < 11; ++i) {
        Mesh m = VY_LOCAL::quadMesh("m");
        m.surfaces.assign(11, m.surfaces[0]);
        meshes.push_back(m);
    }
    saveFbx(dir + "ids.fbx", meshes, "png");
    std::string const text = VY_LOCAL::fileText(dir + "ids.fbx");
    std::set<std::string> ids;
    size_t objects = 0;
    // The line break and single tab limit the hits to records at that depth; the same words deeper
    // in the file do not count.
    for (char const * kind : {"\n\tModel: ", "\n\tGeometry: ", "\n\tMaterial: "})
        for (size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1)) {
            // The id is the text from behind the keyword up to the next comma.
            size_t const start = at + std::strlen(kind);
            ids.insert(text.substr(start, text.find(',', start) - start));
            ++objects;
        }
    EXPECT_EQ(objects, 11u + 11u + 121u);
    // The set drops repeated ids, so equal sizes mean that none occurs twice, across the three
    // kinds as well.
    EXPECT_EQ(ids.size(), objects);
}

TEST(VyExport, stlLayout)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveStl(dir + "q.stl", {VY_LOCAL::quadMesh("q")});
    std::string const b = VY_LOCAL::fileText(dir + "q.stl");
    // An 80-byte header, a 4-byte count and two triangles of 50 bytes each.
    ASSERT_EQ(b.size(), 184u);
    EXPECT_EQ(b.substr(0, 35), "STL Binary file exported by Veyrane");
    // The 35 characters of text are padded with blanks up to byte 78; byte 79 is zero.
    EXPECT_EQ(b.substr(35, 44), std::string(44, ' '));
    EXPECT_EQ(b[79], 0);
    EXPECT_EQ(VY_LOCAL::le32(b, 80), 2u);
    // The quad is split into 0 1 2 and 2 3 0, so the second record starts with vertex 2. The 12
    // bytes skipped at the start of the record are its normal.
    float corner[3];
    std::memcpy(corner, b.data() + 84 + 50 + 12, 12); // second record, first corner: vertex 2
    EXPECT_EQ(Vec3F(corner[0], corner[1], corner[2]), Vec3F(1, 1, 0));
    // A mesh without faces still gives a whole file: header and count, 84 bytes.
    saveStl(dir + "e.stl", {Mesh()});
    EXPECT_EQ(VY_LOCAL::fileText(dir + "e.stl").size(), 84u);
}

TEST(VyExport, threeDsLimitsAndNames)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh big;
    // One vertex more than the format can count in 16 bits.
    big.verts.assign(65536, Vec3F(0, 0, 0));
    Surf s;
    s.tris.vertInds = {{0, 1, 65535}};
    big.surfaces = {s};
    EXPECT_EQ(thrownMessage([&] { saveMergeMesh({big}, dir + "big.3ds", "png"); }),
              "3DS format limit exceeded: at most 65,535 vertices per object");
    Mesh many = VY_LOCAL::quadMesh("many");
    // 32,768 quads become 65,536 triangles, one too many, although the mesh has only four
    // vertices.
    many.surfaces[0].quads.vertInds.assign(32768, Vec4UI(0, 1, 2, 3));
    EXPECT_EQ(thrownMessage([&] { saveMergeMesh({many}, dir + "many.3ds", "png"); }),
              "3DS format limit exceeded: at most 65,535 triangles per object");
    EXPECT_TRUE(VY_LOCAL::filesIn(dir).empty());
    // Exactly at the limit the save must work; the highest index is then 65534.
    big.verts.resize(65535);
    big.surfaces[0].tris.vertInds = {{0, 1, 65534}};
    saveMergeMesh({big}, dir + "fits.3DS", "png");
    EXPECT_TRUE(pathExists(dir + "fits.3ds"));

    // Collects the names handed out so far. Each call is checked against it, so the order of the
    // calls below matters.
    std::vector<std::string> used;
    EXPECT_EQ(unique3dsName("abcdefghijkl", used), "abcdefghij");
    // The counter replaces the last of the ten characters instead of making the name longer.
    EXPECT_EQ(unique3dsName("abcdefghijkl", used), "abcdefghi1");
    // Uses up the endings 2 to 9, so the next name needs two digits and keeps only eight letters.
    for (int k = 2; k <= 9; ++k)
        unique3dsName("abcdefghijkl", used);
    EXPECT_EQ(unique3dsName("abcdefghijkl", used), "abcdefgh10");
    // Short names are unique too.
    EXPECT_EQ(unique3dsName("head", used), "head");
    EXPECT_EQ(unique3dsName("head", used), "head1");
    EXPECT_EQ(unique3dsName("a\nb", used), "a_b");
}

TEST(VyExport, textureNamesStayUniqueWithinEightCharacters)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh m = VY_LOCAL::quadMesh("m");
    m.surfaces.assign(12, m.surfaces[0]);
    // sampleMap makes a new image at each call, so the twelve surfaces have twelve separate maps.
    for (Surf & s : m.surfaces)
        s.material.albedoMap = sampleMap(255);
    VffExportC const form = toVffMultiObjects({m}, dir + "portrait face.3ds", "png", 7);
    EXPECT_EQ(form.base.textureFile(0), "portrai0.png");
    EXPECT_EQ(form.base.textureFile(9), "portrai9.png");
    // The index takes its room from the base name: seven letters with one digit, six with two,
    // eight characters either way.
    EXPECT_EQ(form.base.textureFile(10), "portra10.png");
    saveMergeMesh({m}, dir + "portrait face.3ds", "png");
    std::string const b = VY_LOCAL::fileText(dir + "portrait face.3ds");
    // One material per map, each map named once, every object with its face material.
    EXPECT_EQ(VY_LOCAL::count(b, std::string("portra10.png\0", 13)), 1u);
    // 3DS stores chunk ids low byte first, so the material id 0xAFFF appears as FF AF and the face
    // material id 0x4130 as 30 41.
    EXPECT_EQ(VY_LOCAL::count(b, std::string("\xFF\xAF", 2)), 12u);
    EXPECT_EQ(VY_LOCAL::count(b, std::string("\x30\x41", 2)), 12u);
}

TEST(VyExport, multiObjectForm)
{
    String8 const dir = testScratchDir("LibVyBase");
    EXPECT_TRUE(toVffMultiObjects({}, dir + "e.lwo", "png", 0).base.objects.empty());
    std::vector<Mesh> const scene = exportSampleScene();
    VffExportC const form = toVffMultiObjects(scene, dir + "f.lwo", "png", 0);
    // One object per surface: two from the first mesh and one from the second.
    ASSERT_EQ(form.base.objects.size(), 3u);
    // Surfaces of one mesh each carry its full vertex list, so vertex indices need no renumbering.
    EXPECT_EQ(form.base.objects[0].verts, form.base.objects[1].verts);
    EXPECT_EQ(form.base.objectName(2), "Object2");
    EXPECT_EQ(form.base.objects[0].name, toAscii(scene[0].name).m_str);
    // Delta morphs come before target morphs, and the names are still as given; making identifiers
    // of them is left to later steps.
    EXPECT_EQ(form.morphNames, (std::vector<std::string>{"Smile: wide", "brow.up"}));
    ASSERT_EQ(form.morphTargets.size(), 2u);
    // Vertex 4 lies at (1, 1, 0.25) and the delta adds 1 to z. The targets hold finished
    // positions, not offsets.
    EXPECT_EQ(form.morphTargets[0].objects[0].verts[4], Vec3F(1, 1, 1.25f));
    EXPECT_EQ(form.morphTargets[0].objects[2].verts, scene[1].verts); // mesh without the morph
    // Index 3 is one past the last object and has to be stopped by the internal check.
    EXPECT_INTERNAL_CHECK_IN(form.base.numVerts(3), "Vy3dMeshLegacy.cpp");
}

TEST(VyExport, perVertexUvsSplitsSeams)
{
    VffObjectC cube;
    // The bits of k are the coordinates: corner 5, binary 101, is (1, 0, 1).
    for (int k = 0; k < 8; ++k)
        cube.verts.push_back(Vec3F(float(k & 1), float((k >> 1) & 1), float(k >> 2)));
    cube.quads = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    // Every face has UVs of its own: each vertex carries three different UVs.
    for (uint32_t q = 0; q < 6; ++q) {
        // Corner k of face q gets the UV (q, k) at index 4q + k, so no two corners of the cube
        // share one.
        for (uint32_t k = 0; k < 4; ++k)
            cube.uvs.push_back(Vec2F(float(q), float(k)));
        cube.quadUvInds.push_back({4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3});
    }
    VffObjectC const split = perVertexUvs(cube);
    // Eight corners with three different UVs each make 24 vertices.
    EXPECT_EQ(split.verts.size(), 24u);
    EXPECT_EQ(split.uvs.size(), 24u);
    // After the split the vertex indices serve for the UVs as well, so no separate UV indices
    // remain.
    EXPECT_TRUE(split.quadUvInds.empty());
    for (size_t q = 0; q < 6; ++q)
        for (size_t k = 0; k < 4; ++k) {
            // Both lookups go through the same new index, which shows that position and UV of a
            // corner were kept together.
            EXPECT_EQ(split.uvs[split.quads[q][k]], cube.uvs[4 * q + k]);
            EXPECT_EQ(split.verts[split.quads[q][k]], cube.verts[cube.quads[q][k]]);
        }
}

TEST(VyExport, lightWaveLayout)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveLwo(dir + "empty.LWO", {}, "png");
    std::string const e = VY_LOCAL::fileText(dir + "empty.lwo");
    ASSERT_EQ(e.size(), 82u);
    EXPECT_EQ(e.substr(0, 4), "FORM");
    // Four bytes of length stand between FORM and the type, hence offset 8.
    EXPECT_EQ(e.substr(8, 4), "LWO2");
    // The scene file is written even without any mesh, and the grid size does not fall below 1.
    EXPECT_NE(VY_LOCAL::fileText(dir + "empty.lws").find("\nGridSize 1\n"), std::string::npos);
    // A vertex index from 65280 on takes four bytes beginning with 0xFF.
    Mesh m;
    // Just enough vertices to make 65282 a valid index.
    m.verts.assign(65283, Vec3F(0, 0, 0));
    Surf s;
    s.tris.vertInds = {{65279, 65280, 65282}};
    m.surfaces = {s};
    saveLwo(dir + "vx.lwo", {m}, "png");
    std::string const b = VY_LOCAL::fileText(dir + "vx.lwo");
    // The length 16 is made up of FACE (4), the corner count (2) and the indices (10). The corners
    // come in reverse order: 65282 as FF 00 FF 02, 65280 as FF 00 FF 00, then 65279 as the two
    // bytes FE FF. The explicit string lengths are needed because the data contains zero bytes.
    std::string const pols = std::string("POLS") + std::string("\0\0\0\x10", 4) + "FACE" + std::string("\0\x03", 2) +
                             std::string("\xFF\0\xFF\x02\xFF\0\xFF\0\xFE\xFF", 10);
    EXPECT_NE(b.find(pols), std::string::npos);
    // The expected size is the largest step of 1, 2, 5, 10, 20, 50, 100 that does not exceed the
    // value, and 1 for anything smaller: 95 gives 50, 0.5 gives 1.
    for (double a : {0.5, 3.2, 7.0, 12.0, 25.0, 95.0, 150.0})
        EXPECT_EQ(lwsGridSize(a), (std::map<double, uint64_t>{
                                      {0.5, 1}, {3.2, 2}, {7.0, 5}, {12.0, 10}, {25.0, 20}, {95.0, 50}, {150.0, 100}}
                                       .at(a)));
}
