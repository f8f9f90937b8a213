// The multi-object form that the LightWave, 3DS, Maya ASCII and XSI writers read: every
// surface of every mesh as one self-contained object with its own copy of the mesh's
// vertices and UVs, plus one morphed copy of the whole form per morph name.
#ifndef VY_3D_MESH_LEGACY_HPP
#define VY_3D_MESH_LEGACY_HPP

#include "mesh/Vy3dMesh.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Vy {

// One surface of one mesh.
struct VffObjectC
{
    std::vector<Vec3F> verts;       // a full copy of the mesh's vertices
    std::vector<Vec3UI> tris;       // into verts
    std::vector<Vec4UI> quads;      // into verts
    std::vector<Vec2F> uvs;         // a full copy of the mesh's UVs
    std::vector<Vec3UI> triUvInds;  // empty or one per triangle
    std::vector<Vec4UI> quadUvInds; // empty or one per quad
    std::string textureFile;        // file name of the saved colour map, no directory; empty: none
    std::string name;               // 7-bit copy of the mesh's name; may be empty
};

// How an object's UVs are indexed: one UV per vertex (the facets' own indices), by
// their own per-facet indices, or no usable UVs.
enum class UvMode
{
    perVertex,
    indexed,
    none
};

inline UvMode uvMode(VffObjectC const & o)
{
    if (!o.uvs.empty() && o.uvs.size() == o.verts.size() && o.triUvInds.empty() && o.quadUvInds.empty())
        return UvMode::perVertex;
    if (!o.uvs.empty() && o.triUvInds.size() == o.tris.size() && o.quadUvInds.size() == o.quads.size())
        return UvMode::indexed;
    return UvMode::none;
}

struct VffMultiObjectC
{
    std::vector<VffObjectC> objects;

    // Each accessor checks that the index names an object (an internal error otherwise).
    uint32_t numVerts(int32_t i) const { return uint32_t(obj(i).verts.size()); }
    uint32_t numTris(int32_t i) const { return uint32_t(obj(i).tris.size()); }
    uint32_t numQuads(int32_t i) const { return uint32_t(obj(i).quads.size()); }
    uint32_t numUvs(int32_t i) const { return uint32_t(obj(i).uvs.size()); }
    uint32_t numTriUvInds(int32_t i) const { return uint32_t(obj(i).triUvInds.size()); }
    uint32_t numQuadUvInds(int32_t i) const { return uint32_t(obj(i).quadUvInds.size()); }
    std::vector<Vec3UI> const & tris(int32_t i) const { return obj(i).tris; }
    std::vector<Vec4UI> const & quads(int32_t i) const { return obj(i).quads; }
    std::vector<Vec2F> const & uvs(int32_t i) const { return obj(i).uvs; }
    std::vector<Vec3UI> const & triUvInds(int32_t i) const { return obj(i).triUvInds; }
    std::vector<Vec4UI> const & quadUvInds(int32_t i) const { return obj(i).quadUvInds; }
    std::vector<Vec3F> const & verts(int32_t i) const { return obj(i).verts; }
    std::string textureFile(int32_t i) const { return obj(i).textureFile; }
    // The name, or "Object" and the index when the name is empty.
    std::string objectName(int32_t i) const;

    // Replaces every object whose UV-index lists have one entry per triangle and per quad
    // by perVertexUvs of it (3DS keeps one UV per vertex).
    void makeUvsPerVertex();

    VffObjectC const & obj(int32_t i) const;
};

struct VffExportC
{
    VffMultiObjectC base;
    std::vector<VffMultiObjectC> morphTargets; // one per morph name: base with that morph at weight 1
    std::vector<std::string> morphNames;       // in byte order
};

// The form of the meshes. Each textured surface's colour map is saved in the output path's
// directory as the texture stem, a counter over all textured surfaces (0, 1, 2, ...), ".",
// imgFormat, replacing an existing file. The texture stem is the file-name-safe base name
// of the path; with maxBaseLen not 0 the stem and counter together are cut to at most
// maxBaseLen + 1 characters (the stem is shortened as the counter grows), so every name
// stays unique and within the 8.3 names of 3DS.
VffExportC toVffMultiObjects(std::vector<Mesh> const & meshes, String8 const & path, String8 const & imgFormat,
                             uint32_t maxBaseLen);

// The object with one UV per vertex and empty UV-index lists: a vertex used with several
// distinct UVs is copied once for each further UV.
VffObjectC perVertexUvs(VffObjectC const & object);

}

#endif
