// The render switches a 3D view's renderer reads every frame. What each switch does to the
// picture is the renderer's business; this record fixes the switches and their defaults
// (those of a fresh render panel with the points flag off).
#ifndef VY_REND_OPTIONS_HPP
#define VY_REND_OPTIONS_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

struct RendOptions
{
    bool facets = true;       // draw the surfaces as filled polygons
    uint32_t albedoMode = 0;  // surface colour source, an index into albedoModeNames()
    bool shiny = false;       // give every surface the highlight
    bool wireframe = false;   // draw polygon edges
    bool flatShaded = false;  // one normal per polygon
    bool surfPoints = false;  // draw the labelled surface points
    bool markedVerts = false; // draw the marked vertices
    bool allVerts = false;    // draw every vertex as a point
    bool twoSided = true;     // no back-face culling
    Vec3F bgColor;            // background RGB, each 0 to 1
    bool showAxes = false;    // recorded and persisted; no renderer draws axes

    bool operator==(RendOptions const &) const = default;
};

// The colour sources in index order: "albedo map", "none", "by mesh", "by surf".
std::vector<String8> const & albedoModeNames();

}

#endif
