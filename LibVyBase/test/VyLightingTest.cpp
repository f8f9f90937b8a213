/*
 * Tests the lighting defaults and the arithmetic behind turning a light with the mouse.
 * turnLightDirection is a pure function from direction and pixel offset to a new direction;
 * lightDrag applies it to one of two lights held in input nodes. Dirty flags on those nodes show
 * whether a drag wrote anything.
 */
#include "view3d/VyLighting.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Dir = std::array<IPT<double>, 3>;

// Each component gets its own input node, so a dirty flag can watch a single one.
Dir makeDir(double x, double y, double z) { return Dir{makeIPT(x), makeIPT(y), makeIPT(z)}; }

Vec3D valueOf(Dir const & d) { return Vec3D(d[0].cref(), d[1].cref(), d[2].cref()); }

}
}

TEST(VyLighting, Defaults)
{
    Lighting const l = defaultLighting();
    EXPECT_EQ(l.ambient, Vec3F(0.4f, 0.4f, 0.4f));
    ASSERT_EQ(l.lights.size(), 2u);
    EXPECT_EQ(l.lights[0], (Light{Vec3F(0.6f, 0.6f, 0.6f), Vec3F(0, 0, 1)}));
    EXPECT_EQ(l.lights[1], (Light{Vec3F(0, 0, 0), Vec3F(0, 0, 1)}));
    EXPECT_EQ(Light().direction, Vec3F(0, 0, 1));
}

TEST(VyLighting, DragTurnsLightAtTwoThousandthsRadianPerPixel)
{
    Vec3D const right = turnLightDirection(Vec3D(0, 0, 1), Vec2I(100, 0));
    EXPECT_NEAR(right[0], std::sin(0.2), 1e-12);
    EXPECT_NEAR(right[1], 0.0, 1e-12);
    EXPECT_NEAR(right[2], std::cos(0.2), 1e-12);
    // Dragging down turns the light downwards.
    Vec3D const down = turnLightDirection(Vec3D(0, 0, 1), Vec2I(0, 50));
    EXPECT_NEAR(down[1], -std::sin(0.1), 1e-12);
    // Any length comes out as a unit vector.
    EXPECT_NEAR(turnLightDirection(Vec3D(0, 0, 2), Vec2I(3, 4)).len(), 1.0, 1e-12);
    // Without movement the input comes back as it is, not scaled to unit length.
    EXPECT_EQ(turnLightDirection(Vec3D(0, 0, 2), Vec2I(0, 0)), Vec3D(0, 0, 2));
}

TEST(VyLighting, LightDragWritesOnlyTheChosenLight)
{
    VY_LOCAL::Dir const l1 = VY_LOCAL::makeDir(0, 0, 1), l2 = VY_LOCAL::makeDir(0, 0, 2);
    // The second light starts with length 2, which shows that the written result is normalised as
    // well as turned.
    lightDrag(true, Vec2I(100, 0), l1, l2);
    EXPECT_EQ(VY_LOCAL::valueOf(l1), Vec3D(0, 0, 1));
    EXPECT_NEAR(VY_LOCAL::valueOf(l2)[0], std::sin(0.2), 1e-12);
    EXPECT_NEAR(VY_LOCAL::valueOf(l2).len(), 1.0, 1e-12);
    lightDrag(false, Vec2I(100, 0), l1, l2);
    EXPECT_NEAR(VY_LOCAL::valueOf(l1)[0], std::sin(0.2), 1e-12);
}

TEST(VyLighting, ZeroDirectionIsRefusedNotAnError)
{
    VY_LOCAL::Dir const l1 = VY_LOCAL::makeDir(0, 0, 0), l2 = VY_LOCAL::makeDir(0, 0, 1);
    auto const flag = makeDirtyFlag(l1[0].node);
    // The first call uses up any change the new flag reports at the start, so the later call tells
    // of writes by lightDrag alone.
    flag->checkUpdate();
    EXPECT_NO_THROW(lightDrag(false, Vec2I(100, 30), l1, l2));
    EXPECT_EQ(VY_LOCAL::valueOf(l1), Vec3D(0, 0, 0));
    EXPECT_FALSE(flag->checkUpdate()); // nothing written
    VY_LOCAL::Dir const bad = VY_LOCAL::makeDir(std::nan(""), 0, 1);
    EXPECT_NO_THROW(lightDrag(false, Vec2I(1, 0), bad, l2));
    // NaN compares unequal to itself, so isnan is needed to see that the bad value was left in
    // place.
    EXPECT_TRUE(std::isnan(bad[0].cref()));
    // No movement writes nothing either.
    auto const flag2 = makeDirtyFlag(l2[0].node);
    flag2->checkUpdate();
    lightDrag(true, Vec2I(0, 0), l1, l2);
    EXPECT_FALSE(flag2->checkUpdate());
}
