// Softimage dotXSI 3.0 text: a scene header with a camera and a light placed from the
// extent of all vertices, one material per object (with a 2D texture when it has a colour
// map) and one model per object with its mesh (positions, vertex normals, UVs, a triangle
// list and a polygon list for the quads) and, with morphs, a shape animation stepping
// through the base shape and one shape per morph.
#ifndef VY_3D_MESH_XSI_HPP
#define VY_3D_MESH_XSI_HPP

#include "export/Vy3dMeshLegacy.hpp"

#include <string>
#include <vector>

namespace Vy {

// Converts the meshes (colour maps saved beside the output) and writes the path with its
// extension made "xsi", replaced atomically; a failed write raises. Model and material
// names are identifiers made from the object names and made unique by a counter.
void saveXsi(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

// Writes the form as given (object names used as they are; morphTargets may be null).
void saveXsiFile(String8 const & path, VffMultiObjectC const & base, std::vector<VffMultiObjectC> const * morphTargets,
                 std::string const & appName);

// %f: fixed notation with six decimals.
std::string xsiFloat(float x);

}

#endif
