// Wavefront OBJ files, with the MTL material file and colour maps written beside them.
//
// Reading takes vertices ("v"), texture coordinates ("vt", one to three values, a missing
// v being 0) and facets ("f", 1-based or negative indices, "v", "v/t", "v/t/n" or "v//n"
// corners; polygons of more than four corners become triangles: a fan when convex, ear
// clipping when concave), grouping facets into surfaces named by "g" lines (or, while no
// name is current, by "usemtl", "s" and "o" lines). Tokens are separated by spaces or tabs;
// a UTF-8 byte-order mark is skipped and UTF-16 text converted. A line that cannot be read
// is skipped with a warning naming its line number (blank lines counted); a vertex or
// texture coordinate line that cannot be read keeps its place as zeros, so later indices
// never shift; but one whose coordinates are not finite (infinity, NaN, or a number
// beyond the float range) refuses the whole file, naming the first such line. Each
// surface is then split by the unit UV cells its facets lie in.
// Writing puts several meshes into one file, with vertex normals, one group per surface,
// and, when any surface has an albedo map, a material file naming the saved maps. Numbers
// are written with 9 significant digits (a float reads back exactly) and '.' decimals,
// whatever the locale.
#ifndef VY_3D_MESH_OBJ_HPP
#define VY_3D_MESH_OBJ_HPP

#include "mesh/Vy3dMesh.hpp"

#include <string_view>
#include <vector>

namespace Vy {

// The mesh is named after the file's base name. A file that cannot be read raises, and
// so does one with a coordinate that is not finite ("OBJ coordinate is not a finite
// number", "line " and its number); other bad lines only warn (as does a file without
// vertices or without facets). Indices are
// checked as they are read (one outside its list skips the facet with "index out of
// bounds"), so every facet of the result refers to existing vertices and texture
// coordinates.
Mesh loadWObj(String8 const & path);

// Checks every mesh's indices before anything is written. The OBJ file and the material
// file are each replaced atomically (the maps are saved as image files of the extension
// imgFormat, also atomically), so a failed write raises and leaves no partial file.
void saveWObj(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

// The parsing steps of the reader, on the text after the line's keyword and its blank.
// Facet: appends one triangle, one quad, or the triangles of an n-gon (returning true for
// the latter) to the lists; verts are the vertices read so far (their positions decide how
// a concave n-gon is cut) and numUvs the count of texture coordinates read so far.
bool objParseFacet(std::string_view text, std::vector<Vec3F> const & verts, size_t numUvs, TriFacets & tris,
                   QuadFacets & quads);
// Vertex: x y z, x y z w (sets 'homogeneous') or x y z r g b (sets 'colours').
Vec3F objParseVert(std::string_view text, bool & homogeneous, bool & colours);
// Texture coordinate: u, u v or u v w (v = 0 when missing; w ignored).
Vec2F objParseUv(std::string_view text);
// A float read as a text stream reads one (leading blanks and '+' allowed, trailing
// characters ignored); "Not a valid floating point number" otherwise.
float objParseFloat(std::string_view text);

}

#endif
