// The TRI file: the binary single-surface mesh file of the face model and the fitters.
//
// Layout (little-endian, no padding): the magic "VRTRI003"; 14 int32 header values
// V T Q LV LS X E Md Ms K and four reserved zeros; V + K positions (the base vertices,
// then every target morph's positions in morph order); T triangles and Q quads of int32
// vertex indices; LV labelled vertices (index, label); LS labelled surface points
// (tri-equivalent index, 3 weights, label); texture coordinates (X coordinates with T + Q
// index records, or, when X is 0 and bit 0 of E is set, one per vertex); Md delta morphs
// (label, scale, V int16 triples); Ms target morphs (label, n, n vertex indices).
// A label is an int32 character count L including the terminating NUL, then L bytes,
// or L UTF-16 units when bit 1 of E is set; L = 0 is an empty label without characters.
#ifndef VY_3D_MESH_TRI_HPP
#define VY_3D_MESH_TRI_HPP

#include "mesh/Vy3dMesh.hpp"

#include <istream>
#include <string_view>

namespace Vy {

// Reads a whole TRI file from the stream's position to its end. The mesh has one unnamed
// surface (none when the file has no facets) and an empty name. Every fault raises a
// VyException: wrong magic ("File not in TRI format"), no vertices ("TRI file has no
// vertices"), negative counts or counts the remaining bytes cannot hold, target-morph
// vertex counts that disagree with the header's total, indices outside their lists, and
// numbers that are not finite (positions, weights, or a morph whose scale makes one).
// Target morphs without vertices are dropped. UTF-16 labels are converted to UTF-8.
Mesh loadTri(std::istream & stream);
// The same from a file; the mesh is named after the file's base name and every failure
// names the file.
Mesh loadTri(String8 const & path);

// Writes the mesh with all its surfaces merged into one; surface names, materials, the
// mesh name and joints are not stored. The mesh is checked before any file is touched
// (indices, delta morphs of one offset per vertex with finite values, counts that fit
// the format), and the file is replaced atomically, so a failed save raises and leaves an
// earlier file as it was. Labels and morph names are written as single bytes when they
// are all ASCII, otherwise all of them as UTF-16 (bit 1 of E), so no name loses characters.
void saveTri(String8 const & path, Mesh const & mesh);

// Reads one label: 8-bit labels that are not valid UTF-8 are taken as Latin-1, UTF-16
// labels are converted (unpaired surrogates become U+FFFD), so the result is always
// valid UTF-8. A negative count or a stream that ends early raises.
String8 readTriLabel(std::istream & stream, bool wide);

// The conversions readTriLabel applies to the characters of a label (terminator removed).
String8 triLabelFromBytes(std::string_view bytes);
String8 triLabelFromWide(std::u16string_view units);

}

#endif
