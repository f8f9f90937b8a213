// The mesh viewer's edit operations and pane tree, driven without windows: facets moved
// between surfaces with their points, connected pieces, marking and deleting vertices, the
// save buttons with the headless dialogs, and the viewer's names, bounds and selection.
#include "view3d/VyMeshEditPanes.hpp"
#include "view3d/VyMeshViewer.hpp"

#include "export/Vy3dMeshSave.hpp"
#include "gui/VyGuiHeadless.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "platform/VyFileSys.hpp"
#include "view3d/Vy3dDisplay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Looking straight down z at the unit square [-1, 1]^2 in a 100 x 100 viewport: clip = (x, y,
// 0.5, 1), so a point (x, y) is at pixel ((x + 1) 50 - 0.5, (1 - y) 50 - 0.5).
Mat44F const worldToClip(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1);
Vec2UI const viewport(100, 100);

Vec2I pixelAt(float x, float y)
{
    return Vec2I(int(std::lround((x + 1) * 50 - 0.5)), int(std::lround((1 - y) * 50 - 0.5)));
}

using Quad = Mat<uint32_t, 4, 1>;

// A grid of points in the plane z = 0: vertex (i, j) at (-0.9 + 0.3 i, -0.9 + 0.3 j), i, j < 7.
Mesh gridMesh()
{
    Mesh mesh;
    for (uint32_t j = 0; j < 7; ++j)
        for (uint32_t i = 0; i < 7; ++i)
            mesh.verts.push_back(Vec3F(-0.9f + 0.3f * i, -0.9f + 0.3f * j, 0.0f));
    return mesh;
}
uint32_t gv(uint32_t i, uint32_t j) { return j * 7 + i; }

// The triangle of cell (i, j) below its diagonal, counter-clockwise seen from +z.
Vec3UI cellTri(uint32_t i, uint32_t j) { return Vec3UI(gv(i, j), gv(i + 1, j), gv(i + 1, j + 1)); }
Quad cellQuad(uint32_t i, uint32_t j) { return Quad(gv(i, j), gv(i + 1, j), gv(i + 1, j + 1), gv(i, j + 1)); }
// A point inside the lower triangle of cell (i, j).
Vec2I inCellTri(uint32_t i, uint32_t j) { return pixelAt(-0.9f + 0.3f * i + 0.2f, -0.9f + 0.3f * j + 0.05f); }

struct Fixture
{
    GuiPosedMeshes posed;
    std::vector<IPT<Mesh>> inputs;
    IPT<std::vector<RendMesh>> list;
    IPT<uint64_t> selection = makeIPT(uint64_t(0));

    explicit Fixture(std::vector<Mesh> const & meshes)
    {
        for (Mesh const & m : meshes) {
            inputs.push_back(makeIPT(m));
            OPT<std::vector<Vec3F>> const verts =
                link1<Mesh, std::vector<Vec3F>>(inputs.back(), [](Mesh const & x) { return x.allVerts(); });
            posed.addMeshNoMaps(inputs.back(), verts, m.surfaces.size());
        }
        list = makeIPT(posed.rendMeshes);
    }
    Mesh const & mesh(size_t i = 0) const { return inputs[i].cref(); }
};

std::vector<uint32_t> facetsOf(Surf const & s)
{
    std::vector<uint32_t> ret;
    for (SurfPoint const & p : s.surfPoints)
        ret.push_back(p.triEquivIdx);
    return ret;
}

// The button of that label in a pane description.
GuiButton const * findButton(GuiPtr const & pane, String8 const & label)
{
    if (!pane)
        return nullptr;
    if (auto const * b = dynamic_cast<GuiButton const *>(pane.get()))
        return b->label == label ? b : nullptr;
    GuiPtrs children;
    if (auto const * s = dynamic_cast<GuiSplit const *>(pane.get()))
        for (size_t y = 0; y < s->panes.height(); ++y)
            for (size_t x = 0; x < s->panes.width(); ++x)
                children.push_back(s->panes.xy(x, y));
    if (auto const * t = dynamic_cast<GuiTabs const *>(pane.get()))
        for (GuiTabDef const & d : t->tabs)
            children.push_back(d.node);
    if (auto const * g = dynamic_cast<GuiGroupbox const *>(pane.get()))
        children.push_back(g->contents);
    if (auto const * a = dynamic_cast<GuiSplitAdj const *>(pane.get()))
        children = {a->pane0, a->pane1};
    for (GuiPtr const & c : children)
        if (GuiButton const * b = findButton(c, label))
            return b;
    return nullptr;
}

String8 paneScratchDir(char const * name)
{
    std::filesystem::path const dir = std::filesystem::path(VY_BUILD_DIR) / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return String8(dir.string() + "/");
}

}
}

TEST(MeshEdit, AssignFacetMovesATriangleWithItsPointAndKeepsTargetQuadPointsOnTheirQuads)
{
    Mesh m = VY_LOCAL::gridMesh();
    Surf a, b;
    a.tris.vertInds = {VY_LOCAL::cellTri(0, 0), VY_LOCAL::cellTri(2, 2), VY_LOCAL::cellTri(4, 4)};
    a.surfPoints = {SurfPoint{1, Vec3F(0.2f, 0.3f, 0.5f), "onMoved"}, SurfPoint{2, Vec3F(1, 0, 0), "later"}};
    b.tris.vertInds = {VY_LOCAL::cellTri(0, 4)};
    b.quads.vertInds = {VY_LOCAL::cellQuad(5, 0)};
    b.surfPoints = {SurfPoint{1, Vec3F(0.3f, 0.3f, 0.4f), "bQuadFirst"}, SurfPoint{2, Vec3F(1, 0, 0), "bQuadSecond"}};
    m.surfaces = {a, b};
    VY_LOCAL::Fixture f({m});
    Vec3F const quadPoint0 = f.mesh().surfaces[1].surfPointPos(f.mesh().verts, 0);
    Vec3F const quadPoint1 = f.mesh().surfaces[1].surfPointPos(f.mesh().verts, 1);
    Vec3F const moved = f.mesh().surfaces[0].surfPointPos(f.mesh().verts, 0);

    f.selection.set(1);
    assignFacet(f.list, f.selection, VY_LOCAL::viewport, VY_LOCAL::inCellTri(2, 2), VY_LOCAL::worldToClip, true);
    Surf const & sa = f.mesh().surfaces[0];
    Surf const & sb = f.mesh().surfaces[1];
    EXPECT_EQ(sa.tris.vertInds, (std::vector<Vec3UI>{VY_LOCAL::cellTri(0, 0), VY_LOCAL::cellTri(4, 4)}));
    EXPECT_EQ(VY_LOCAL::facetsOf(sa), (std::vector<uint32_t>{1})); // "later" moved down one
    EXPECT_EQ(sb.tris.vertInds, (std::vector<Vec3UI>{VY_LOCAL::cellTri(0, 4), VY_LOCAL::cellTri(2, 2)}));
    ASSERT_EQ(sb.surfPoints.size(), 3u);
    EXPECT_EQ(sb.surfPoints[2].label, String8("onMoved"));
    EXPECT_EQ(sb.surfPointPos(f.mesh().verts, 2), moved);
    // The quad's points keep their positions: their facet indices moved past the new tri.
    EXPECT_EQ(sb.surfPointPos(f.mesh().verts, 0), quadPoint0);
    EXPECT_EQ(sb.surfPointPos(f.mesh().verts, 1), quadPoint1);

    // The facet is in the selected surface now: dragging over it again changes nothing.
    Mesh const before = f.mesh();
    assignFacet(f.list, f.selection, VY_LOCAL::viewport, VY_LOCAL::inCellTri(2, 2), VY_LOCAL::worldToClip, true);
    EXPECT_EQ(f.mesh(), before);
    // Nothing under the cursor, or a selection beyond the surfaces: nothing.
    assignFacet(f.list, f.selection, VY_LOCAL::viewport, VY_LOCAL::pixelAt(0.99f, 0.99f), VY_LOCAL::worldToClip, true);
    f.selection.set(7);
    assignFacet(f.list, f.selection, VY_LOCAL::viewport, VY_LOCAL::inCellTri(0, 0), VY_LOCAL::worldToClip, true);
    EXPECT_EQ(f.mesh(), before);
}

TEST(MeshEdit, AssignFacetMovesAWholeQuadWithThePointsOnBothHalves)
{
    Mesh m = VY_LOCAL::gridMesh();
    Surf a, b;
    a.tris.vertInds = {VY_LOCAL::cellTri(0, 0)};
    a.quads.vertInds = {VY_LOCAL::cellQuad(2, 2), VY_LOCAL::cellQuad(4, 4)};
    a.surfPoints = {SurfPoint{1, Vec3F(1, 0, 0), "h0"}, SurfPoint{2, Vec3F(0, 1, 0), "h1"},
                    SurfPoint{3, Vec3F(0, 0, 1), "next"}};
    b.tris.vertInds = {VY_LOCAL::cellTri(0, 5)};
    m.surfaces = {a, b};
    VY_LOCAL::Fixture f({m});
    std::vector<Vec3F> const pos = {f.mesh().surfaces[0].surfPointPos(f.mesh().verts, 0),
                                    f.mesh().surfaces[0].surfPointPos(f.mesh().verts, 1),
                                    f.mesh().surfaces[0].surfPointPos(f.mesh().verts, 2)};
    f.selection.set(1);
    assignFacet(f.list, f.selection, VY_LOCAL::viewport, VY_LOCAL::pixelAt(-0.9f + 0.6f + 0.05f, -0.9f + 0.6f + 0.25f),
                VY_LOCAL::worldToClip, true);
    Surf const & sa = f.mesh().surfaces[0];
    Surf const & sb = f.mesh().surfaces[1];
    EXPECT_EQ(sa.quads.vertInds, (std::vector<VY_LOCAL::Quad>{VY_LOCAL::cellQuad(4, 4)}));
    EXPECT_EQ(sb.quads.vertInds, (std::vector<VY_LOCAL::Quad>{VY_LOCAL::cellQuad(2, 2)}));
    EXPECT_EQ(VY_LOCAL::facetsOf(sb), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(sb.surfPointPos(f.mesh().verts, 0), pos[0]);
    EXPECT_EQ(sb.surfPointPos(f.mesh().verts, 1), pos[1]);
    EXPECT_EQ(VY_LOCAL::facetsOf(sa), (std::vector<uint32_t>{1}));
    EXPECT_EQ(sa.surfPointPos(f.mesh().verts, 0), pos[2]);
}

TEST(MeshEdit, AssignConnectedTrisMovesOnlyTheClickedPatch)
{
    Mesh m = VY_LOCAL::gridMesh();
    Surf a, b;
    // Two patches: cells (0,0)+(1,0) share an edge; cells (4,4)+(5,4) another patch.
    a.tris.vertInds = {VY_LOCAL::cellTri(0, 0), Vec3UI(VY_LOCAL::gv(1, 0), VY_LOCAL::gv(2, 0), VY_LOCAL::gv(2, 1)),
                       VY_LOCAL::cellTri(4, 4), Vec3UI(VY_LOCAL::gv(5, 4), VY_LOCAL::gv(6, 4), VY_LOCAL::gv(6, 5))};
    a.tris.vertInds[1] = Vec3UI(VY_LOCAL::gv(0, 0), VY_LOCAL::gv(1, 1), VY_LOCAL::gv(0, 1));
    a.surfPoints = {SurfPoint{2, Vec3F(1, 0, 0), "far"}};
    b.quads.vertInds = {VY_LOCAL::cellQuad(0, 5)};
    b.surfPoints = {SurfPoint{1, Vec3F(0, 1, 0), "bq"}};
    m.surfaces = {a, b};
    VY_LOCAL::Fixture f({m});
    Vec3F const farPos = f.mesh().surfaces[0].surfPointPos(f.mesh().verts, 0);
    Vec3F const bqPos = f.mesh().surfaces[1].surfPointPos(f.mesh().verts, 0);
    f.selection.set(1);
    assignConnectedTris(f.list, f.selection, VY_LOCAL::viewport, VY_LOCAL::inCellTri(4, 4), VY_LOCAL::worldToClip,
                        true);
    Surf const & sa = f.mesh().surfaces[0];
    Surf const & sb = f.mesh().surfaces[1];
    EXPECT_EQ(sa.tris.vertInds.size(), 2u);
    EXPECT_EQ(sb.tris.vertInds.size(), 2u);
    EXPECT_EQ(sb.quads.vertInds.size(), 1u);
    ASSERT_EQ(sb.surfPoints.size(), 2u);
    EXPECT_EQ(sb.surfPointPos(f.mesh().verts, 0), bqPos); // stays on the quad
    EXPECT_EQ(sb.surfPointPos(f.mesh().verts, 1), farPos);

    // A click on the quad changes nothing.
    Mesh const before = f.mesh();
    f.selection.set(0);
    assignConnectedTris(f.list, f.selection, VY_LOCAL::viewport, VY_LOCAL::pixelAt(-0.9f + 0.05f, 0.6f + 0.25f),
                        VY_LOCAL::worldToClip, true);
    EXPECT_EQ(f.mesh(), before);
}

TEST(MeshEdit, SurfSelectNamesUnnamedSurfaces)
{
    Mesh m = VY_LOCAL::gridMesh();
    m.surfaces.resize(3);
    m.surfaces[0].tris.vertInds = {VY_LOCAL::cellTri(0, 0)};
    VY_LOCAL::Fixture f({m});
    surfSelectPane(f.list, f.selection);
    EXPECT_EQ(f.mesh().surfaces[0].name, String8("0"));
    EXPECT_EQ(f.mesh().surfaces[2].name, String8("2"));
}

TEST(MeshEdit, MarkingVertices)
{
    Mesh m = VY_LOCAL::gridMesh();
    Surf s;
    for (uint32_t j = 0; j < 6; ++j)
        for (uint32_t i = 0; i < 6; ++i)
            s.quads.vertInds.push_back(VY_LOCAL::cellQuad(i, j));
    m.surfaces = {s};
    VY_LOCAL::Fixture f({m});
    IPT<uint64_t> const mode = makeIPT(uint64_t(0));
    // Single: the corner nearest the click, once however often it is clicked.
    Vec2I const nearV = VY_LOCAL::pixelAt(-0.9f + 0.9f + 0.02f, -0.9f + 0.9f + 0.02f); // near vertex (3, 3)
    markMeshVerts(f.list, mode, VY_LOCAL::viewport, nearV, VY_LOCAL::worldToClip, true);
    markMeshVerts(f.list, mode, VY_LOCAL::viewport, nearV, VY_LOCAL::worldToClip, true);
    ASSERT_EQ(f.mesh().markedVerts.size(), 1u);
    EXPECT_EQ(f.mesh().markedVerts[0].idx, VY_LOCAL::gv(3, 3));
    // Edge seam: clicking next to a border vertex marks the whole outer loop (24 vertices).
    f.inputs[0].ref().markedVerts.clear();
    mode.set(1);
    markMeshVerts(f.list, mode, VY_LOCAL::viewport, VY_LOCAL::pixelAt(-0.9f + 0.02f, -0.9f + 0.02f),
                  VY_LOCAL::worldToClip, true);
    EXPECT_EQ(f.mesh().markedVerts.size(), 24u);
    // Fill from the centre inside a ring of marked vertices: the ring plus the inside.
    f.inputs[0].ref().markedVerts.clear();
    for (uint32_t k = 1; k <= 5; ++k)
        for (uint32_t v : {VY_LOCAL::gv(k, 1), VY_LOCAL::gv(k, 5), VY_LOCAL::gv(1, k), VY_LOCAL::gv(5, k)})
            if (std::none_of(f.mesh().markedVerts.begin(), f.mesh().markedVerts.end(),
                             [v](MarkedVert const & mv) { return mv.idx == v; }))
                f.inputs[0].ref().markedVerts.push_back(MarkedVert{v, ""});
    ASSERT_EQ(f.mesh().markedVerts.size(), 16u);
    mode.set(3);
    markMeshVerts(f.list, mode, VY_LOCAL::viewport, nearV, VY_LOCAL::worldToClip, true);
    EXPECT_EQ(f.mesh().markedVerts.size(), 16u + 9u);
}

TEST(MeshEdit, DeletingNearTheCursorTakesOnlyRealVertices)
{
    // A mesh whose vertex list in the view also holds a target-morph position right at the
    // cursor: only the real vertex near it goes.
    Mesh m = VY_LOCAL::gridMesh();
    Surf s;
    s.quads.vertInds = {VY_LOCAL::cellQuad(0, 0), VY_LOCAL::cellQuad(3, 3)};
    m.surfaces = {s};
    m.targetMorphs.push_back(TargetMorph{"t", {IdxVec3F{VY_LOCAL::gv(0, 0), Vec3F(0.0f, 0.0f, 0.0f)}}});
    IPT<Mesh> const in = makeIPT(m);
    RendMesh rm;
    rm.mesh = in;
    IPT<std::vector<Vec3F>> const all = makeIPT(m.allVerts()); // vertices, then the target position
    rm.posedVerts = all;
    rm.normals = makeIPT(cVertNormals(m.surfaces, m.allVerts()));
    ASSERT_EQ(all.cref().size(), m.verts.size() + 1);
    std::vector<uint32_t> const near =
        vertsNearCursor(rm, VY_LOCAL::viewport, VY_LOCAL::pixelAt(0.0f, 0.0f), VY_LOCAL::worldToClip, 4.0, true);
    EXPECT_EQ(near, (std::vector<uint32_t>{VY_LOCAL::gv(3, 3)}));
}

TEST(MeshEdit, SaveButtonsWriteOnlyWhatTheUserChose)
{
    installGuiHeadless();
    GuiHeadlessDialogs & dialogs = guiHeadlessDialogs();
    String8 const dir = VY_LOCAL::paneScratchDir("meshEditSave");
    Mesh first = VY_LOCAL::gridMesh();
    first.name = "first";
    Surf s;
    s.tris.vertInds = {VY_LOCAL::cellTri(0, 0)};
    first.surfaces = {s};
    Mesh second = first;
    second.name = "second";
    saveMergeMesh({first}, dir + "first.vymesh", "png");
    String8 const original = loadRawString(dir + "first.vymesh");

    VY_LOCAL::Fixture f({first, second});
    Gui3d view(f.list, true);
    GuiPtr const pane = makeEditPane(view, dir + "first.vymesh", dir + "Edit", f.inputs[0]);
    f.inputs[0].ref().verts[0] = Vec3F(5, 5, 5);

    // Cancelled save dialog: nothing written.
    dialogs.saveAnswers = {std::nullopt};
    VY_LOCAL::findButton(pane, "TRI")->action();
    EXPECT_FALSE(std::filesystem::exists(toFsPath(dir + "both.tri")));
    // A chosen name: both shown meshes, merged.
    dialogs.saveAnswers = {dir + "both.tri"};
    VY_LOCAL::findButton(pane, "TRI")->action();
    EXPECT_EQ(loadMesh(dir + "both.tri").verts.size(), 2 * first.verts.size());

    // Saving back asks first; No leaves the file as it was.
    GuiButton const * back = VY_LOCAL::findButton(pane, dir + "first.vymesh");
    ASSERT_NE(back, nullptr);
    dialogs.yesNoAnswers = {false};
    back->action();
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(loadRawString(dir + "first.vymesh"), original);
    // Yes writes the first mesh alone.
    dialogs.yesNoAnswers = {true};
    back->action();
    Mesh const written = loadMesh(dir + "first.vymesh");
    EXPECT_EQ(written.verts.size(), first.verts.size());
    EXPECT_EQ(written.verts[0], Vec3F(5, 5, 5));

    // Reload restores the file's mesh into the first input.
    f.inputs[0].ref().verts[0] = Vec3F(9, 9, 9);
    VY_LOCAL::findButton(pane, "reload original mesh")->action();
    EXPECT_EQ(f.mesh().verts[0], Vec3F(5, 5, 5));

    // Without a path neither the reload nor the save-back button exists.
    GuiPtr const plain = makeEditPane(view, "", dir + "Edit2");
    EXPECT_EQ(VY_LOCAL::findButton(plain, "reload original mesh"), nullptr);
    EXPECT_NE(VY_LOCAL::findButton(plain, "VYMESH"), nullptr);
}

TEST(MeshViewer, NamesBoundsAndSelection)
{
    EXPECT_EQ(meshDisplayNames({Mesh(), Mesh(), Mesh()}), (std::vector<String8>{"00", "01", "02"}));
    Mesh named = VY_LOCAL::gridMesh();
    named.name = "grid";
    EXPECT_EQ(meshDisplayNames({named, Mesh()}), (std::vector<String8>{"grid", "01"}));

    // A mesh without vertices adds nothing to the bounds; none at all gives the origin.
    Mat<double, 3, 2> const b = meshViewerBounds({Mesh(), named});
    EXPECT_NEAR(b.rc(0, 0), -0.9, 1e-6);
    EXPECT_NEAR(b.rc(1, 1), 0.9, 1e-6);
    EXPECT_EQ(meshViewerBounds({Mesh()}), (Mat<double, 3, 2>()));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Mesh broken = named;
        broken.verts[3][1] = bad;
        try {
            makeMeshViewer({named, broken}, false, "", VY_LOCAL::paneScratchDir("viewerBad"));
            ADD_FAILURE() << "no failure for a non-finite vertex";
        }
        catch (VyException const & e) {
            EXPECT_EQ(e.contexts[0].msg, "viewMesh: Mesh vertices contain invalid floating point values");
        }
    }

    installGuiHeadless();
    String8 const dir = VY_LOCAL::paneScratchDir("viewer");
    MeshViewer v = makeMeshViewer({named, named, named}, false, "", dir);
    EXPECT_EQ(v.shown.cref().size(), 3u);
    v.checked[1].set(false);
    EXPECT_EQ(v.shown.cref().size(), 2u);
    GuiButton const * flip = VY_LOCAL::findButton(v.root, "Flip Selections");
    ASSERT_NE(flip, nullptr);
    flip->action();
    EXPECT_EQ(v.shown.cref().size(), 1u);
    flip->action();
    EXPECT_EQ(v.shown.cref().size(), 2u);

    MeshViewer c = makeMeshViewer({named, Mesh(), named}, true, "", dir);
    EXPECT_EQ(c.shown.cref().size(), 1u);
    c.selected.set(2);
    ASSERT_EQ(c.shown.cref().size(), 1u);
    EXPECT_EQ(c.shown.cref()[0].mesh.node, c.meshes[2].node);
}
