// Maya ASCII and Softimage XSI have no independent reader here: these small parsers read
// the geometry back (vertices, faces through Maya's edge references, UVs, morph shapes)
// and compare it with the meshes written.
#include "VyExportSampleScene.hpp"
#include "VyTestSupport.hpp"
#include "export/Vy3dMeshLegacy.hpp"
#include "export/Vy3dMeshSave.hpp"
#include "io/VyFile.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

// Blank lines inside the text are kept, so an index into the result is a line offset in the file.
// The XSI test counts on this for its fixed offsets. A final line break adds no empty entry.
std::vector<std::string> linesOf(std::string const & text)
{
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        lines.push_back(line);
    return lines;
}

// Numbers of a data line: blanks, ',' and ';' separate.
std::vector<double> lineNumbers(std::string line)
{
    for (char & c : line)
        if (c == ',' || c == ';')
            c = ' ';
    std::istringstream is(line);
    std::vector<double> ret;
    // Stops at the first thing that is not a number, so a line beginning with a word gives an
    // empty list.
    for (double v; is >> v;)
        ret.push_back(v);
    return ret;
}

// One mesh node as parsed. Faces are resolved to vertex indices while reading, so the edges have
// to be filled before the first face line.
struct MayaShape
{
    std::vector<Vec3F> verts;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    std::vector<std::vector<uint32_t>> faces;   // vertex indices from the edge references
    std::vector<std::vector<uint32_t>> uvFaces; // "mu" lines
    std::vector<Vec2F> uvs;
};

// Scans line by line, with cur as the mesh node that attribute lines belong to. Inserting into a
// std::map does not move its elements, so cur stays valid while shapes grows.
std::map<std::string, MayaShape> parseMaya(std::string const & text)
{
    std::map<std::string, MayaShape> shapes;
    MayaShape * cur = nullptr;
    std::vector<std::string> const lines = linesOf(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string const & l = lines[i];
        if (l.rfind("createNode ", 0) == 0) {
            // Reset at every node, so that attributes of a transform or material after a mesh are
            // not added to that mesh.
            cur = nullptr;
            if (l.rfind("createNode mesh -n \"", 0) == 0) {
                size_t const s = l.find('"') + 1;
                cur = &shapes[l.substr(s, l.find('"', s) - s)];
            }
            continue;
        }
        if (!cur)
            continue;
        // Data lines of a block run until the one ending in ';'.
        auto block = [&]() {
            // Starts at the line after the attribute's head and moves the outer loop's i along, so
            // the main loop goes on behind the block.
            std::vector<double> all;
            while (++i < lines.size()) {
                std::vector<double> const n = lineNumbers(lines[i]);
                all.insert(all.end(), n.begin(), n.end());
                // The test sees the original line: lineNumbers blanked the ';' only in its own
                // copy.
                if (lines[i].back() == ';')
                    break;
            }
            return all;
        };
        if (l.find("\".vt[") != std::string::npos) {
            std::vector<double> const v = block();
            // Writing the bound as k + 2 < size drops an incomplete last triple and also holds for
            // an empty block, where size - 2 would wrap.
            for (size_t k = 0; k + 2 < v.size(); k += 3)
                cur->verts.push_back(Vec3F(float(v[k]), float(v[k + 1]), float(v[k + 2])));
        } else if (l.find("\".ed[") != std::string::npos) {
            std::vector<double> const v = block();
            // Three numbers per edge, of which the first two are the end vertices; the third is
            // read over.
            for (size_t k = 0; k + 2 < v.size(); k += 3)
                cur->edges.emplace_back(uint32_t(v[k]), uint32_t(v[k + 1]));
        } else if (l.find("\".uvst[0].uvsp[") != std::string::npos) {
            std::vector<double> const v = block();
            for (size_t k = 0; k + 1 < v.size(); k += 2)
                cur->uvs.push_back(Vec2F(float(v[k]), float(v[k + 1])));
        } else if (l.find("\".fc[") != std::string::npos) {
            while (++i < lines.size()) {
                std::string const & d = lines[i];
                std::istringstream is(d);
                std::string kind;
                is >> kind;
                // Only the text after the leading word is parsed, as the word itself would stop
                // lineNumbers at once.
                std::vector<double> n = lineNumbers(d.substr(d.find(kind) + kind.size()));
                if (kind == "f") {
                    std::vector<uint32_t> face;
                    // Starts at 1 because the first number is the corner count.
                    for (size_t k = 1; k < n.size(); ++k) {
                        int64_t const r = int64_t(n[k]);
                        // A reference r >= 0 walks edge r forwards and the corner is its first
                        // vertex. A negative one walks edge -r - 1 backwards and the corner is its
                        // second vertex. With edge 2 running from 2 to 0, -3 means edge 2 reversed
                        // and gives vertex 0. at() throws when the edge has not been read.
                        auto const & e = cur->edges.at(size_t(r >= 0 ? r : -r - 1));
                        face.push_back(r >= 0 ? e.first : e.second);
                    }
                    cur->faces.push_back(face);
                } else if (kind == "mu") {
                    std::vector<uint32_t> uv;
                    // Two numbers precede the UV indices on a "mu" line, one more than on an "f"
                    // line.
                    for (size_t k = 2; k < n.size(); ++k)
                        uv.push_back(uint32_t(n[k]));
                    cur->uvFaces.push_back(uv);
                } else {
                    // The line belongs to something else. Stepping back lets the main loop's ++i
                    // land on it again and parse it normally.
                    --i;
                    break;
                }
                if (d.back() == ';')
                    break;
            }
        }
    }
    return shapes;
}

// Lists all triangles, then all quads, which is the order the parsed files are compared in. With
// uv set, the UV index lists must be as long as the face lists, because both are indexed by face
// number.
std::vector<std::vector<uint32_t>> facesOf(VffObjectC const & o, bool uv)
{
    std::vector<std::vector<uint32_t>> ret;
    for (size_t f = 0; f < o.tris.size(); ++f) {
        Vec3UI const & t = uv ? o.triUvInds[f] : o.tris[f];
        ret.push_back({t[0], t[1], t[2]});
    }
    for (size_t f = 0; f < o.quads.size(); ++f) {
        Vec4UI const & q = uv ? o.quadUvInds[f] : o.quads[f];
        ret.push_back({q[0], q[1], q[2], q[3]});
    }
    return ret;
}

void expectNearVerts(std::vector<Vec3F> const & a, std::vector<Vec3F> const & b, char const * what)
{
    // ASSERT_EQ leaves only this helper, before b could be indexed past its end; the calling test
    // carries on. The tolerance below allows for coordinates rounded in the text.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(a[i][k], b[i][k], 1e-5) << what << " " << i;
}

}
}

TEST(VyExportRoundTrip, mayaAscii)
{
    String8 const dir = testScratchDir("LibVyBase");
    std::vector<Mesh> const scene = exportSampleScene();
    saveMergeMesh(scene, dir + "scene.ma", "png");
    std::string const text = loadRawString(dir + "scene.ma").m_str;
    std::map<std::string, VY_LOCAL::MayaShape> const shapes = VY_LOCAL::parseMaya(text);
    // The reference has one object per surface, so the names below must follow that order: two for
    // the first mesh, one for the second.
    VffExportC const form = toVffMultiObjects(scene, dir + "ref.ma", "png", 0);
    // Object names as the writer made them: identifiers, the second surface's one numbered.
    std::vector<std::string> const names{"head__A___1__ber_line", "head__A___1__ber_line_1", "Object2"};
    // The morph names as identifiers: the colon and the blank of "Smile: wide" become one
    // underscore each, as does the dot of "brow.up".
    std::vector<std::string> const morphs{"Smile__wide", "brow_up"};
    for (size_t i = 0; i < names.size(); ++i) {
        VffObjectC const & o = form.base.objects[i];
        VY_LOCAL::MayaShape const & s = shapes.at(names[i] + "ShapeOrig");
        VY_LOCAL::expectNearVerts(s.verts, o.verts, "vertices");
        EXPECT_EQ(s.faces, VY_LOCAL::facesOf(o, false)) << names[i];
        if (o.uvs.empty())
            EXPECT_TRUE(s.uvFaces.empty());
        else {
            EXPECT_EQ(s.uvFaces, VY_LOCAL::facesOf(o, true)) << names[i];
            ASSERT_EQ(s.uvs.size(), o.uvs.size());
            for (size_t k = 0; k < o.uvs.size(); ++k)
                EXPECT_NEAR(s.uvs[k][0], o.uvs[k][0], 1e-5);
        }
        for (size_t m = 0; m < morphs.size(); ++m) {
            // A target shape is expected for every object and morph, also for Object2, whose mesh
            // has no morphs.
            VY_LOCAL::MayaShape const & t = shapes.at(names[i] + "_" + morphs[m] + "Shape");
            VY_LOCAL::expectNearVerts(t.verts, form.morphTargets[m].objects[i].verts, "morph vertices");
            EXPECT_EQ(t.faces, VY_LOCAL::facesOf(o, false));
        }
    }
    EXPECT_NE(text.find("\tsetAttr \".ftn\" -type \"string\" \"scene0.png\";"), std::string::npos);
    EXPECT_NE(text.find("\t\t\"Smile__wide\",\"weight[0]\",\n\t\t\"brow_up\",\"weight[1]\"};"), std::string::npos);
    EXPECT_NE(text.find("connectAttr \"head__A___1__ber_line_Smile__wideShape.w\" "
                        "\"BlendShape.it[0].itg[0].iti[6000].igt\";"),
              std::string::npos);
    // The closing comment is 16 characters long, so this places it at the very end of the file.
    EXPECT_EQ(text.rfind("// End of scene\n"), text.size() - 16);
}

TEST(VyExportRoundTrip, mayaEdgeReferences)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh m;
    // The triangle 0 1 2 and the quad 0 2 3 4 share the edge between 0 and 2, which they walk in
    // opposite directions.
    m.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}};
    Surf s;
    s.tris.vertInds = {{0, 1, 2}};
    s.quads.vertInds = {{0, 2, 3, 4}};
    m.surfaces = {s};
    m.name = "e";
    saveMergeMesh({m}, dir + "e.ma", "png");
    std::string const text = loadRawString(dir + "e.ma").m_str;
    // Six edges, not seven: the shared one is written once, as 2 0, and the quad refers to it as
    // -3.
    EXPECT_NE(text.find("\t\t0 1 0 1 2 0 2 0 0 2 3 0 3 4 0 4 0 0;\n"), std::string::npos);
    EXPECT_NE(text.find("\tsetAttr -s 2 \".fc[0:1]\" -type \"polyFaces\"\n\t\tf 3 0 1 2\n\t\tf 4 -3 3 4 5;\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"polyFaces\" \n"), std::string::npos) << text;
    std::map<std::string, VY_LOCAL::MayaShape> const shapes = VY_LOCAL::parseMaya(text);
    VY_LOCAL::MayaShape const & shape = shapes.at("ePolySurfaceShape");
    // Reading back, -3 3 4 5 gives the second vertex of edge 2 and the first vertices of edges 3,
    // 4 and 5: 0, 2, 3, 4.
    EXPECT_EQ(shape.faces, (std::vector<std::vector<uint32_t>>{{0, 1, 2}, {0, 2, 3, 4}}));
}

TEST(VyExportRoundTrip, softimageXsi)
{
    String8 const dir = testScratchDir("LibVyBase");
    std::vector<Mesh> const scene = exportSampleScene();
    saveMergeMesh(scene, dir + "scene.xsi", "png");
    std::vector<std::string> const lines = VY_LOCAL::linesOf(loadRawString(dir + "scene.xsi").m_str);
    VffExportC const form = toVffMultiObjects(scene, dir + "ref.xsi", "png", 0);
    std::vector<std::string> const names{"head__A___1__ber_line", "head__A___1__ber_line_1", "Object2"};
    // Substring search from a given line on. A miss is recorded as a failure and returns
    // lines.size(), which no hit can return.
    auto find = [&](std::string const & line, size_t from) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(line) != std::string::npos)
                return i;
        ADD_FAILURE() << "missing " << line;
        return lines.size();
    };
    // The values after a "POSITION" line: n lines of x, y, z (after an index when indexed).
    auto positions = [&](size_t at, bool indexed) {
        // The count stands on the line just before "POSITION".
        size_t const n = size_t(VY_LOCAL::lineNumbers(lines.at(at - 1))[0]);
        std::vector<Vec3F> ret;
        for (size_t k = 0; k < n; ++k) {
            std::vector<double> const v = VY_LOCAL::lineNumbers(lines.at(at + 1 + k));
            // Lines of a morph shape begin with the vertex index, so the coordinates start one
            // number later.
            size_t const o = indexed ? 1 : 0;
            ret.push_back(Vec3F(float(v.at(o)), float(v.at(o + 1)), float(v.at(o + 2))));
        }
        return ret;
    };
    auto faceLines = [&](size_t at, size_t n) {
        std::vector<std::vector<uint32_t>> ret;
        for (size_t k = 0; k < n; ++k) {
            std::vector<uint32_t> f;
            for (double v : VY_LOCAL::lineNumbers(lines.at(at + k)))
                f.push_back(uint32_t(v));
            ret.push_back(f);
        }
        return ret;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        VffObjectC const & o = form.base.objects[i];
        // The first name is a prefix of the second, so this finds the right model only because the
        // objects are written in order.
        size_t const model = find("SI_Model MDL-" + names[i], 0);
        size_t const pos = find("\"POSITION\",", find("SI_Shape SHP-" + names[i] + "-ORG", model));
        VY_LOCAL::expectNearVerts(positions(pos, false), o.verts, "vertices");
        std::vector<std::vector<uint32_t>> faces;
        if (!o.tris.empty()) {
            size_t const tl = find("SI_TriangleList " + names[i], model);
            // The vertex indices begin six lines below the list's head line.
            faces = faceLines(tl + 6, o.tris.size());
            if (!o.triUvInds.empty()) {
                // Two blocks of one line per triangle, each followed by one further line, come
                // before the UV indices. For two triangles they start at tl + 12.
                auto const uv = faceLines(tl + 6 + 2 * (o.tris.size() + 1), o.tris.size());
                std::vector<std::vector<uint32_t>> expected = VY_LOCAL::facesOf(o, true);
                // facesOf puts the triangles first, so cutting the list to their number removes
                // just the quads.
                expected.resize(o.tris.size());
                EXPECT_EQ(uv, expected);
            }
        }
        if (!o.quads.empty()) {
            size_t const pl = find("SI_PolygonList " + names[i], model);
            // The offset grows with the number of quads because one line per polygon precedes the
            // vertex indices. Four quads put them at pl + 11.
            auto const q = faceLines(pl + 7 + o.quads.size(), o.quads.size());
            faces.insert(faces.end(), q.begin(), q.end());
        }
        EXPECT_EQ(faces, VY_LOCAL::facesOf(o, false)) << names[i];
        // Shape numbers start at 1, so shape s is morphTargets[s - 1]; the unmorphed shape is
        // called ORG.
        for (size_t s = 1; s <= form.morphTargets.size(); ++s) {
            size_t const shape = find("SI_Shape SHP-" + names[i] + "-" + std::to_string(s), model);
            VY_LOCAL::expectNearVerts(positions(find("\"POSITION\",", shape), true),
                                      form.morphTargets[s - 1].objects[i].verts, "morph vertices");
        }
    }
    EXPECT_NE(find("SI_Texture2D head__A___1__ber_line.Material.head__A___1__ber_line.texture.map", 0), lines.size());
    // Compared as exact text, leading blanks included. If the scene line is missing, at() throws.
    EXPECT_EQ(lines.at(find("SI_Scene scene1", 0) + 4), "   3.000000,");
}
