// The check every mesh reader applies to what it has read before handing it out, and every
// mesh writer to what it is given before it opens a file: all indices within their lists.
#ifndef VY_3D_MESH_FILE_CHECK_HPP
#define VY_3D_MESH_FILE_CHECK_HPP

#include "mesh/Vy3dMesh.hpp"

namespace Vy {

// Mesh::validate, preceded by the checks it leaves out or treats as internal errors:
// marked vertices and joint weights naming vertices beyond the list. Raises a VyException
// for the first fault found; the caller adds the file's name.
void checkMeshIndices(Mesh const & mesh);

}

#endif
