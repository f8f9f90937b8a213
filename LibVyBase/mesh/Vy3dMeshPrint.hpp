// Human-readable summary of a mesh: counts, bounds, duplicate positions, morphs, labelled
// vertices, each surface and a topology report. Lines begin with outEndl, so they follow
// the log broadcast's indentation even when written to another stream.
#ifndef VY_3D_MESH_PRINT_HPP
#define VY_3D_MESH_PRINT_HPP

#include "mesh/Vy3dMesh.hpp"

#include <ostream>

namespace Vy {

// Everything is written to os; the text starts with a newline and does not end with one.
std::ostream & meshPrint(std::ostream & os, Mesh const & mesh);
inline std::ostream & operator<<(std::ostream & os, Mesh const & mesh) { return meshPrint(os, mesh); }

// One line per axis, one level deeper: "[ low  high  ]" in fixed notation with signs.
std::ostream & boundsPrint(std::ostream & os, Mat<float, 3, 2> const & bounds);

}

#endif
