/*
 * Checks the calculations behind the 3D view with worked numbers: mesh colours, marker size, mesh
 * extents, default options and the placement and size limits of the background image. The
 * functions are called directly and their results compared, including inputs such as no meshes,
 * zero dimensions and an empty image.
 */
#include "view3d/VyRendPalette.hpp"
#include "view3d/Vy3dDisplay.hpp"
#include "view3d/VyBackgroundImage.hpp"
#include "view3d/VyRendOptions.hpp"
#include "view3d/VySurfPointMarkers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vy;

TEST(VyRendPalette, TwentyFourColoursAroundTheHueCircle)
{
    // The arguments are the lowest and highest channel value. Eight entries make a third of the
    // circle, and a channel climbs over four of them: 200 + 55 / 4 = 213.75 for entry 1.
    std::vector<Rgba8> const pale = paletteColours(200, 255);
    ASSERT_EQ(pale.size(), 24u);
    EXPECT_EQ(pale[0], Rgba8(255, 200, 200, 255));
    EXPECT_EQ(pale[1], Rgba8(255, 213, 200, 255)); // 213.75 truncated
    EXPECT_EQ(pale[2], Rgba8(255, 227, 200, 255)); // 227.5
    EXPECT_EQ(pale[4], Rgba8(255, 255, 200, 255));
    EXPECT_EQ(pale[8], Rgba8(200, 255, 200, 255));
    EXPECT_EQ(pale[23], Rgba8(255, 200, 213, 255)); // back towards the first
    std::vector<PaletteEntry> const & pal = rendPalette();
    ASSERT_EQ(pal.size(), size_t(rendPaletteSize));
    for (size_t ii = 0; ii < pal.size(); ++ii) {
        EXPECT_EQ(pal[ii].pale, pale[ii]);
        EXPECT_EQ(pal[ii].translucent, Rgba8(pale[ii].r(), pale[ii].g(), pale[ii].b(), 127));
        EXPECT_EQ(pal[ii].dark.a(), 255);
    }
    EXPECT_EQ(pal[0].dark, Rgba8(255, 100, 100, 255));
    // The dark row starts from 100 instead of 200: 100 + 155 / 4 = 138.75, cut to 138.
    EXPECT_EQ(pal[1].dark, Rgba8(255, 138, 100, 255)); // 138.75
    // Two meshes go to opposite sides of the circle; 30 meshes step by 1.
    EXPECT_EQ(paletteIndex(1, 2), 12u);
    // Index 25 wraps past the 24 entries to 1, so with this many meshes colours repeat.
    EXPECT_EQ(paletteIndex(25, 30), 1u);
    // A count of zero must give an index too, not a division by zero.
    EXPECT_EQ(paletteIndex(3, 0), 0u);
    EXPECT_EQ(paletteIndex(3, 1), 0u);
}

TEST(VyRendPalette, MarkerRadiusKeepsScreenSizeWhenZoomingIn)
{
    Vec3F const ext(10, 2, 4); // middle side 4
    EXPECT_FLOAT_EQ(surfPointMarkerRadius(ext, 0.0), 0.025f);
    // Zooming out does not enlarge the marker: the radius stays as at zoom 0.
    EXPECT_FLOAT_EQ(surfPointMarkerRadius(ext, -1.0), 0.025f);
    // The zoom is a natural logarithm, so log 2 means twice the size on screen and half the
    // radius.
    EXPECT_FLOAT_EQ(surfPointMarkerRadius(ext, std::log(2.0)), 0.0125f);
    GuiPosedMeshes pm;
    Mesh a, b;
    a.verts = {Vec3F(0, 0, 0), Vec3F(1, 2, 3)};
    b.verts = {Vec3F(-1, 0, 5)};
    pm.addMeshNoMaps(makeIPT(a), makeIPT(a.verts), 0);
    pm.addMeshNoMaps(makeIPT(b), makeIPT(b.verts), 0);
    // The box spans both meshes: x from -1 to 1, y from 0 to 2 and z from 0 to 5.
    EXPECT_EQ(meshExtents(pm.rendMeshes), Vec3F(2, 2, 5));
    Vec3F const none = meshExtents({});
    // Without meshes the extent is minus infinity, not zero, so a caller has to handle that case
    // before calculating with it.
    EXPECT_EQ(none[0], -std::numeric_limits<float>::infinity());
}

TEST(VyRendPalette, RendOptionDefaults)
{
    RendOptions const o;
    EXPECT_TRUE(o.facets);
    EXPECT_TRUE(o.twoSided);
    EXPECT_FALSE(o.shiny || o.wireframe || o.flatShaded || o.surfPoints || o.markedVerts || o.allVerts || o.showAxes);
    EXPECT_EQ(o.albedoMode, 0u);
    EXPECT_EQ(o.bgColor, Vec3F(0, 0, 0));
}

TEST(VyBackgroundImage, PlacementAndTextureSize)
{
    // Twice as wide as tall in a square viewport: sx = 1, sy = 0.5.
    BackgroundQuad const q = backgroundQuad(Vec2UI(400, 200), Vec2F(0, 0), 0.0, Vec2UI(300, 300));
    EXPECT_EQ(q.halfSize, Vec2F(1.0f, 0.5f));
    BackgroundQuad const moved = backgroundQuad(Vec2UI(400, 200), Vec2F(0.25f, 0.1f), std::log(2.0), Vec2UI(300, 300));
    // The zoom log 2 doubles the half size from 1 to 2. The offset (0.25, 0.1) ends up at (0.5,
    // -0.2), with y reversed.
    EXPECT_FLOAT_EQ(moved.halfSize[0], 2.0f);
    EXPECT_EQ(moved.centre, Vec2F(0.5f, -0.2f));
    // Without dimensions nothing is placed (rather than not-a-number sizes).
    EXPECT_EQ(backgroundQuad(Vec2UI(0, 0), Vec2F(0, 0), 0.0, Vec2UI(300, 300)).halfSize, Vec2F(0, 0));
    EXPECT_EQ(backgroundTextureSide(1), 1u);
    // Sides are rounded up to a power of two, and 4096 is the upper limit even for larger images.
    EXPECT_EQ(backgroundTextureSide(600), 1024u);
    EXPECT_EQ(backgroundTextureSide(4096), 4096u);
    EXPECT_EQ(backgroundTextureSide(5000), 4096u);
}

TEST(VyBackgroundImage, KeptAtMost4096OnTheLongerSide)
{
    ImgRgba8 const small(300, 200, Rgba8(1, 2, 3, 255));
    EXPECT_EQ(limitBackgroundSize(small), small);
    ImgRgba8 const big(8200, 1000, Rgba8(10, 20, 30, 255));
    ImgRgba8 const kept = limitBackgroundSize(big);
    // The shorter side keeps the ratio and is rounded: 1000 * 4096 / 8200 = 499.5 gives 500.
    EXPECT_EQ(kept.dims(), Vec2UI(4096, 500));
    EXPECT_EQ(kept.xy(100, 100), Rgba8(10, 20, 30, 255));
    // The height would scale to 0.46 and round to 0; it is held at 1 so that the image does not
    // become empty.
    EXPECT_EQ(limitBackgroundSize(ImgRgba8(9000, 1, Rgba8(0))).dims(), Vec2UI(4096, 1));
    EXPECT_TRUE(limitBackgroundSize(ImgRgba8()).empty());
}
