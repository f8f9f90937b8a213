/*
 * Supplies the default lighting and turns a light by a mouse drag: lightDrag reads the chosen
 * light's three inputs, has turnLightDirection rotate the vector, and writes the components back.
 */
#include "view3d/VyLighting.hpp"

#include "math/VyQuaternion.hpp"

#include <cmath>

namespace Vy {

Lighting defaultLighting()
{
    Lighting ret;
    ret.ambient = Vec3F(0.4f, 0.4f, 0.4f);
    ret.lights = {Light{Vec3F(0.6f, 0.6f, 0.6f), Vec3F(0, 0, 1)}, Light{Vec3F(0, 0, 0), Vec3F(0, 0, 1)}};
    return ret;
}

Vec3D turnLightDirection(Vec3D const & direction, Vec2I d)
{
    double const n = direction.len();
    if (!(n > 0.0) || !std::isfinite(n))
        return direction;
    double const l = Vec2D(d[0], d[1]).len();
    if (l == 0.0)
        return direction;
    // For d = (3, 4), l is 5, the axis is (0.8, 0.6, 0) and the angle 0.01 radians; dividing by l,
    // checked non-zero above, gives the axis unit length.
    Vec3D const axis(d[1] / l, d[0] / l, 0.0);
    return matRotateAxis(0.002 * l, axis) * (direction / n);
}

void lightDrag(bool secondLight, Vec2I d, std::array<IPT<double>, 3> const & light1Dir,
               std::array<IPT<double>, 3> const & light2Dir)
{
    std::array<IPT<double>, 3> const & dir = secondLight ? light2Dir : light1Dir;
    Vec3D const v(dir[0].cref(), dir[1].cref(), dir[2].cref());
    double const n = v.len();
    if (!(n > 0.0) || !std::isfinite(n))
        return; // refused: a zero direction has no way to turn
    if (d[0] == 0 && d[1] == 0)
        return;
    Vec3D const turned = turnLightDirection(v, d);
    for (size_t ii = 0; ii < 3; ++ii)
        dir[ii].set(turned[ii]);
}

}
