// The .vymesh file: the program's own binary mesh file. It holds the header string
// "VyMesh01" and then the mesh body in the byte encoding of VySerial with 4-byte sizes:
// vertices, UVs, surfaces (name, tri and quad vertex and UV indices, surface points),
// delta morphs, target morphs, marked vertices and joints. Not stored: the mesh name,
// the joint DOFs and the surface materials. An empty mesh is a 40-byte file; a file that
// ends before the joints reads as a mesh without joints.
#ifndef VY_3D_MESH_VYMESH_HPP
#define VY_3D_MESH_VYMESH_HPP

#include "io/VySerial.hpp"
#include "mesh/Vy3dMesh.hpp"

namespace Vy {

// Every failure raises a VyException naming the file: a file too short or with a wrong
// header or version, data ending early, counts the remaining bytes cannot hold, indices
// outside their lists, and numbers that are not finite (the first named by its place).
// The loaded mesh has an empty name.
Mesh loadVymesh(String8 const & path);

// Checks the mesh's indices first, then writes the file atomically: a failed save raises
// and leaves an earlier file as it was.
void saveVymesh(String8 const & path, Mesh const & mesh);

// Appends the body of the mesh, with sizes at the width the switch gives.
void serializeMesh(Mesh const & mesh, Bytes & out);

}

#endif
