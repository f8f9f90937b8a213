// Maya ASCII 4.0 scenes: per object (surface) a transform with a visible and an
// intermediate mesh shape, a poly-soft-edge node and, when textured, a phong shading
// network; with morphs a blend-shape deformer with one target mesh per morph and object.
// The connections are written by writeMayaConnections (Vy3dMeshMayaConnect.hpp).
#ifndef VY_3D_MESH_MAYA_HPP
#define VY_3D_MESH_MAYA_HPP

#include "export/Vy3dMeshLegacy.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vy {

// Converts the meshes (colour maps saved beside the output) and writes the path with its
// extension made "ma", replaced atomically; a failed write raises. Node names are Maya
// identifiers made from the object and morph names and made unique by a counter.
void saveMayaAscii(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

// Writes the form. Morph targets and names must both be given, with equal lengths, or both
// be null (an internal error otherwise). The object names and morph names are used as
// given: they must be Maya identifiers, unique among themselves (saveMayaAscii sees to it).
// The comments become "//" lines after the header.
void saveMayaAsciiFile(String8 const & path, VffMultiObjectC const & base,
                       std::vector<VffMultiObjectC> const * morphTargets, std::vector<std::string> const * morphNames,
                       std::vector<std::string> const * comments);

// The unique undirected edges of the faces in the order of first appearance (each in the
// direction of its first appearance), with the map from the ordered pair to its index.
struct MayaEdges
{
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    std::unordered_map<uint64_t, uint32_t> index; // key: a << 32 | b
};
MayaEdges uniqueEdges(std::vector<Vec3UI> const & tris, std::vector<Vec4UI> const & quads);
// The edge reference of the face edge a to b: its index e, or -(e + 1) when the edge runs
// b to a; false when the edge is not in the list.
bool edgeRef(uint32_t a, uint32_t b, MayaEdges const & edges, int64_t & ref);

// A Maya identifier: [A-Za-z_][A-Za-z0-9_]*, every other character '_' (a leading digit
// gets '_' before it).
std::string mayaSafeName(std::string const & name);

}

#endif
