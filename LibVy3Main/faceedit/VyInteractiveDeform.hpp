// Interactive deformation: a Ctrl-drag of a face vertex in the 3D view moves the shape
// coefficients. The vertex displacement (mesh coordinates) is scaled by 0.01 and
// projected onto each shape mode at the vertex, divided by that mode's mean squared
// vector length per vertex: c[i] += (m . d') N / S, N the mode's vertex count and S its
// sum of squared vector lengths. Left drag (symmetric) moves list 0 of the coordinate,
// right drag (asymmetric) list 1.
//
// Only the modes that both the model and the coordinate list have are used, and the
// vertex is checked against the model before anything is read. N and S depend on the
// model alone: the callback computes them once per model value (a dataflow output over
// the model node), not on every mouse move. GUI thread only.
#ifndef VY_INTERACTIVE_DEFORM_HPP
#define VY_INTERACTIVE_DEFORM_HPP

#include "dataflow/VyDataflow.hpp"
#include "face/Vy3Sam.hpp"
#include "view3d/VyGuiApi3d.hpp"

#include <functional>

namespace Vy {

// Per mode: N as float and S (summed in double) rounded to float; N 0 for an empty mode.
struct DragModeNorms
{
    std::vector<float> count;
    std::vector<float> sumSq;

    bool operator==(DragModeNorms const &) const = default;
};

DragModeNorms dragModeNorms(std::vector<SsmMode> const & modes);

// Moves list 'part' (0 symmetric, 1 asymmetric) of coord by the drag of 'vertex' by d. A
// vertex not below the vertex count of the part's first mode raises "Invalid vertex index
// for SSM data" (data: the index) with nothing changed. 'norms' must be those of the
// part's modes (dragModeNorms); the overload without computes them.
void applyVertexDrag(Sam3Coord & coord, uint32_t part, Ssm3 const & model, uint32_t vertex, Vec3F d,
                     DragModeNorms const & norms);
void applyVertexDrag(Sam3Coord & coord, uint32_t part, Ssm3 const & model, uint32_t vertex, Vec3F d);

using VertexDragFn = std::function<void(bool symmetric, Gui3d::VertIdx const & vert, Vec3F const & displacement)>;

// The 3D view's vertex-drag callback over one shape model per mesh of the view, in the
// view's mesh order. A vertex of a mesh beyond the list is ignored.
VertexDragFn makeInteractiveDeformation(IPT<Sam3Coord> coord, std::vector<NPT<Ssm3>> const & models);

}

#endif
