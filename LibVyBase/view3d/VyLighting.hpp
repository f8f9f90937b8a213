// The lighting of a 3D view: an ambient colour and directional lights whose directions are
// given in camera space (x to the viewer's right, y up, z towards the viewer), so the lights
// stay fixed relative to the viewer while the model turns. Every renderer reads it.
#ifndef VY_LIGHTING_HPP
#define VY_LIGHTING_HPP

#include "dataflow/VyDataflow.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <vector>

namespace Vy {

struct Light
{
    Vec3F color;                       // RGB intensity, 0 to 1 on the panel's sliders
    Vec3F direction{0.0f, 0.0f, 1.0f}; // from the model towards the light, camera space

    bool operator==(Light const &) const = default;
};

struct Lighting
{
    Vec3F ambient;
    std::vector<Light> lights; // the panel always gives two: light 1, then light 2

    bool operator==(Lighting const &) const = default;
};

// What a fresh lighting panel gives: ambient 0.4 grey, light 1 of 0.6 grey and light 2
// black, both shining from the viewer's direction (0, 0, 1).
Lighting defaultLighting();

// Turns a light by a drag of d pixels: about the axis (d.y, d.x, 0) / |d| by 0.002 |d|
// radians, so dragging right turns it to the viewer's right and dragging down turns it
// downwards; the result has unit length. No movement leaves the direction unchanged (not
// even normalised). A direction of zero length, or not finite, cannot be turned: it is
// returned unchanged.
Vec3D turnLightDirection(Vec3D const & direction, Vec2I d);

// The drag hook of the lighting panel: turns light 2 when 'secondLight', else light 1, by
// writing the three direction inputs of that light. A zero (or not finite) direction is
// refused: the inputs keep their values and nothing is marked dirty.
void lightDrag(bool secondLight, Vec2I d, std::array<IPT<double>, 3> const & light1Dir,
               std::array<IPT<double>, 3> const & light2Dir);

}

#endif
