// LightWave: an LWO2 object file (IFF FORM, big-endian) with one layer holding every
// surface of every mesh, UV maps, discontinuous UV maps and morph maps, and beside it an
// LWSC version 3 scene that loads the object and, with morphs, sets up a morph mixer.
#ifndef VY_3D_MESH_LWO_HPP
#define VY_3D_MESH_LWO_HPP

#include "export/Vy3dMeshLegacy.hpp"

#include <string>
#include <vector>

namespace Vy {

// Converts the meshes (colour maps saved beside the output) and writes the path's
// directory and base name with ".lwo" and ".lws". Surface names (the mesh names) and morph
// names are made safe for the files' strings and unique by a counter; in a morph name the
// first ": " becomes ".". More than 16,777,215 points or polygons (the largest VX index)
// or 65,535 surfaces raise the format-limit error before any file is written. Each file
// is replaced atomically; a failed scene leaves the complete object file.
void saveLwo(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

// The object file, then the scene file. Without morphs both pointers are null; the morph
// names are written as given (saveLwo makes them safe and unique).
void saveLwoLwsFile(String8 const & path, VffMultiObjectC const & object,
                    std::vector<VffMultiObjectC> const * morphTargets, std::vector<std::string> const * morphNames);

// The scene text: the object file loaded as layers 1 to layerCount at the origin, the morph
// mixer when morphCount is not 0 and the names are given, and a grid size from the box of
// the two corners. Replaced atomically.
void saveLws(String8 const & scenePath, String8 const & objectFileName, Vec3F cornerA, Vec3F cornerB,
             uint32_t layerCount, uint32_t morphCount, std::vector<std::string> const * morphNames);

// 1, 2 or 5 times a power of ten: the grid size of a box whose largest absolute
// coordinate is the given value.
uint64_t lwsGridSize(double maxAbs);

}

#endif
