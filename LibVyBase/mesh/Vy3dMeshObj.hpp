// Wavefront OBJ files, with the MTL material file and colour maps written beside them.
//
// Reading takes vertices ("v"), texture coordinates ("vt") and facets ("f", 1-based or
// negative indices, "v", "v/t", "v/t/n" or "v//n" corners, n-gons fanned into
// triangles), grouping facets into surfaces named by "g" lines (or, while no name is
// current, by "usemtl", "s" and "o" lines). A line that cannot be read is skipped with a
// warning; each surface is then split by the unit UV cells its facets lie in.
// Writing puts several meshes into one file, with vertex normals, one group per surface,
// and, when any surface has an albedo map, a material file naming the saved maps.
#ifndef VY_3D_MESH_OBJ_HPP
#define VY_3D_MESH_OBJ_HPP

#include "mesh/Vy3dMesh.hpp"

#include <string_view>
#include <vector>

namespace Vy {

// The mesh is named after the file's base name. A file that cannot be read raises; bad
// lines only warn. Indices are checked as they are read, so every facet of the result
// refers to existing vertices and texture coordinates.
Mesh loadWObj(String8 const & path);

// Checks every mesh's indices before anything is written. The OBJ file and the material
// file are each replaced atomically (the maps are saved as image files of the extension
// imgFormat, also atomically), so a failed write raises and leaves no partial file.
void saveWObj(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

// The parsing steps of the reader, on the text after the line's keyword and its blank.
// Facet: appends one triangle, one quad, or the fan of triangles of an n-gon (returning
// true for the latter) to the lists; numVerts and numUvs are the counts read so far.
bool objParseFacet(std::string_view text, size_t numVerts, size_t numUvs, TriFacets & tris, QuadFacets & quads);
// Vertex: x y z, x y z w (sets 'homogeneous') or x y z r g b (sets 'colours').
Vec3F objParseVert(std::string_view text, bool & homogeneous, bool & colours);
Vec2F objParseUv(std::string_view text);
// A float read as a text stream reads one (leading blanks and '+' allowed, trailing
// characters ignored); "Not a valid floating point number" otherwise.
float objParseFloat(std::string_view text);

}

#endif
