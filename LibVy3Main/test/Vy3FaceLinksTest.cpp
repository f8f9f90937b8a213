// The face graph: lazy evaluation and which outputs a write makes stale.
#include "face/Vy3FaceLinks.hpp"

#include "VyFaceTestUtil.hpp"
#include "image/VyImageIoStb.hpp"

using namespace Vy;

namespace {
namespace VY_LOCAL {

struct FaceGraph
{
    // The graph has three outputs over four inputs: the vertices read ssm and coord, the colour
    // map reads scm and coord, the detail map reads scm and detail. The tests below rely on
    // exactly these links.
    IPT<Ssm3> ssm;
    IPT<Scm3> scm;
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> detail;
    OPT<std::vector<Vec3F>> verts;
    OPT<ImgRgba8> colour;
    OPT<ImgRgba8> detailMap;

    FaceGraph()
    {
        Ssm3 model;
        model.meanVerts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0)};
        // The model has 50 modes because part 0 of a standard coordinate has 50 coefficients. The
        // colour modes below match part 2 in the same way.
        model.symmModes.assign(50, SsmMode{Vec3F(0.1f, 0, 0), Vec3F(0, 0.2f, 0)});
        ssm.set(model);
        Scm3 colourModel;
        colourModel.base = ImgRgba8(4, 4, Rgba8(100, 100, 100, 255));
        colourModel.modes.assign(50, ScmMode{1.0f, Img<Vec3SC>(2, 2, Vec3SC(1, 2, 3))});
        colourModel.vim = Img<Vec2F>(4, 4, Vec2F(0.5f, 0.5f));
        scm.set(colourModel);
        verts = linkIdentVerts(ssm, coord);
        colour = linkApplyScmNoDetail(scm, coord);
        detailMap = linkXformDetail(scm, detail);
    }
};

// Reads the flag without evaluating the node. The cast is unchecked, so pass only the node of an
// output.
bool dirty(DfgNodePtr const & node) { return std::static_pointer_cast<DfgOutput>(node)->dirty; }

}
}

TEST(FaceLinks, outputsFollowTheirSources)
{
    VY_LOCAL::FaceGraph g;
    EXPECT_TRUE(VY_LOCAL::dirty(g.verts.node) && VY_LOCAL::dirty(g.colour.node) && VY_LOCAL::dirty(g.detailMap.node));
    EXPECT_EQ(g.verts.cref(), g.ssm.cref().meanVerts);
    EXPECT_EQ(g.colour.cref(), scmColorMap(g.scm.cref().base, scmMac(g.scm.cref().modes, Sam3Coord().crd[2]), 2.2f));
    EXPECT_TRUE(g.detailMap.cref().empty());
    EXPECT_FALSE(VY_LOCAL::dirty(g.verts.node) || VY_LOCAL::dirty(g.colour.node) || VY_LOCAL::dirty(g.detailMap.node));

    // A coordinate write makes the vertices and the colour map stale, not the detail map.
    g.coord.ref().crd[0][0] = 2.0f;
    EXPECT_TRUE(VY_LOCAL::dirty(g.verts.node) && VY_LOCAL::dirty(g.colour.node));
    EXPECT_FALSE(VY_LOCAL::dirty(g.detailMap.node));
    std::vector<Vec3F> const * storage = &g.verts.cref();
    // Coefficient 2.0 times the mode offset 0.1 moves the first vertex from x = 0 to 0.2.
    EXPECT_EQ(g.verts.cref()[0], Vec3F(0.2f, 0, 0));
    EXPECT_EQ(&g.verts.cref(), storage);
    // Brings the colour map up to date again; otherwise it would still be stale from the
    // coordinate write and the check after the detail write would fail.
    g.colour.cref();
    // A detail write makes only the detail map stale.
    g.detail.set(encodeJpeg(ImgRgba8(256, 256, Rgba8(64, 64, 64, 255)), 100));
    EXPECT_TRUE(VY_LOCAL::dirty(g.detailMap.node));
    EXPECT_FALSE(VY_LOCAL::dirty(g.verts.node) || VY_LOCAL::dirty(g.colour.node));
    // The 256 by 256 JPEG comes out at the 4 by 4 size of the colour model.
    EXPECT_EQ(g.detailMap.cref().dims(), Vec2UI(4, 4));
}

TEST(FaceLinks, aModeCountMismatchFailsOnlyTheColourMap)
{
    VY_LOCAL::FaceGraph g;
    g.coord.ref().crd[2].resize(40);
    // Resizing the part raises nothing by itself; the 40 coefficients meet the 50 modes only when
    // the output is evaluated.
    Failure const f = failureOf([&] { g.colour.cref(); });
    EXPECT_TRUE(f.raised);
    EXPECT_NE(f.all.m_str.find("scmMac modes.size() != coeffs.size()"), std::string::npos) << f.all;
    // The vertices use part 0, which still has its 50 coefficients.
    EXPECT_EQ(g.verts.cref().size(), 2u);
}
