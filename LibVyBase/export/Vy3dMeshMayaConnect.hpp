// The "connectAttr" section of a Maya ASCII scene written by saveMayaAsciiFile: geometry
// flow from the intermediate shape through tweak, blend shape and soft-edge nodes into the
// visible shape, component groups and sets, shading networks, light links and the scene's
// default lists.
#ifndef VY_3D_MESH_MAYA_CONNECT_HPP
#define VY_3D_MESH_MAYA_CONNECT_HPP

#include "export/Vy3dMeshLegacy.hpp"
#include "export/VyExportText.hpp"

#include <string>
#include <vector>

namespace Vy {

// Writes sections 1 to 19 of the connections for the objects of 'base' (their names are the
// node-name stems) and the morph names (safe names; null or empty: no morphs).
void writeMayaConnections(TextOut & t, VffMultiObjectC const & base, std::vector<std::string> const * morphNames);

}

#endif
