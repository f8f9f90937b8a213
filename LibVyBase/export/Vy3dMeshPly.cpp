#include "export/Vy3dMeshPly.hpp"

#include "export/VyExportText.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshMerge.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace Vy {

namespace {
namespace VY_LOCAL {

// One triangle as written: its vertex indices (into the merged mesh), its UV indices when
// its surface carries them, and its texture number.
struct PlyFacet
{
    Vec3UI verts;
    Vec3UI uvs;
    bool hasUvs;
    uint32_t texNum;
};

std::vector<PlyFacet> plyFacets(Mesh const & merged)
{
    std::vector<PlyFacet> facets;
    facets.reserve(merged.numTris() + 2 * merged.numQuads());
    uint32_t texNum = 0;
    for (Surf const & surf : merged.surfaces) {
        // Corners carry UVs only when both the triangles and the quads have them.
        bool const uvs = surf.tris.uvInds.size() == surf.tris.size() && surf.quads.uvInds.size() == surf.quads.size() &&
                         !merged.uvs.empty();
        for (size_t i = 0; i < surf.tris.size(); ++i)
            facets.push_back({surf.tris.vertInds[i], uvs ? surf.tris.uvInds[i] : Vec3UI{}, uvs, texNum});
        for (size_t i = 0; i < surf.quads.size(); ++i) {
            Vec4UI const & q = surf.quads.vertInds[i];
            Vec4UI const u = uvs ? surf.quads.uvInds[i] : Vec4UI{};
            facets.push_back({{q[0], q[1], q[2]}, {u[0], u[1], u[2]}, uvs, texNum});
            facets.push_back({{q[2], q[3], q[0]}, {u[2], u[3], u[0]}, uvs, texNum});
        }
        if (surf.material.albedoMap)
            ++texNum;
    }
    return facets;
}

// The vertex element when the facets carry UVs: each written vertex has one UV (its "s"
// and "t" properties, which most readers take instead of the per-face list). Vertex i of
// the merged mesh is written as vertex i; a vertex whose corners meet with different UVs
// (a seam) gets a copy per further UV, appended after them, and the facets' corners are
// renumbered onto the copies. Vertices no UV-carrying corner uses get (0, 0).
struct PlyVertices
{
    std::vector<uint32_t> source; // per written vertex, its merged-mesh vertex
    std::vector<Vec2F> uvs;       // per written vertex
    std::vector<Vec3UI> corners;  // per facet, its written vertices
};

PlyVertices plyVertices(Mesh const & merged, std::vector<PlyFacet> const & facets)
{
    size_t const numVerts = merged.verts.size();
    PlyVertices out;
    out.source.resize(numVerts);
    for (size_t i = 0; i < numVerts; ++i)
        out.source[i] = static_cast<uint32_t>(i);
    out.uvs.assign(numVerts, Vec2F{});
    std::vector<bool> claimed(numVerts, false);
    // Copies by (vertex, UV bits); few vertices lie on seams.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> copies;
    auto uvBits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    out.corners.reserve(facets.size());
    for (PlyFacet const & f : facets) {
        Vec3UI c = f.verts;
        if (f.hasUvs)
            for (size_t k = 0; k < 3; ++k) {
                uint32_t const v = f.verts[k];
                Vec2F const & uv = merged.uvs[f.uvs[k]];
                if (!claimed[v]) {
                    claimed[v] = true;
                    out.uvs[v] = uv;
                } else if (uvBits(out.uvs[v][0]) != uvBits(uv[0]) || uvBits(out.uvs[v][1]) != uvBits(uv[1])) {
                    auto const key = std::make_tuple(v, uvBits(uv[0]), uvBits(uv[1]));
                    auto it = copies.find(key);
                    if (it == copies.end()) {
                        it = copies.emplace(key, static_cast<uint32_t>(out.source.size())).first;
                        out.source.push_back(v);
                        out.uvs.push_back(uv);
                    }
                    c[k] = it->second;
                }
            }
        out.corners.push_back(c);
    }
    return out;
}

}
}

void savePly(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    Mesh const merged = mergeMeshes(meshPtrs(meshes));
    std::vector<VY_LOCAL::PlyFacet> const facets = VY_LOCAL::plyFacets(merged);
    bool const anyUvs =
        std::any_of(facets.begin(), facets.end(), [](VY_LOCAL::PlyFacet const & f) { return f.hasUvs; });
    VY_LOCAL::PlyVertices const written = plyVertices(merged, facets);
    if (written.source.size() > 0x7FFFFFFFu)
        throwFormatLimit("PLY", "at most 2,147,483,647 vertices (signed 32-bit indices)",
                         path + ": " + toStr(uint64_t(written.source.size())) + " vertices");
    ExportPath const out = exportPath(path);
    String8 const stem = fileStemSafe(out.base);
    std::vector<String8> mapNames;
    for (size_t s = 0; s < merged.surfaces.size(); ++s)
        if (merged.surfaces[s].material.albedoMap) {
            String8 const name = stem + toStr(s) + "." + imgFormat;
            saveImage(*merged.surfaces[s].material.albedoMap, out.dir + name);
            mapNames.push_back(name);
        }
    saveFileAtomic(
        out.withExt("ply"),
        [&](std::ostream & os) {
            TextOut t(os);
            t << "ply\nformat ascii 1.0\ncomment created by Veyrane\n";
            for (String8 const & name : mapNames)
                t << "comment TextureFile " << name << '\n';
            t << "element vertex " << uint64_t(written.source.size())
              << "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                 "property float nz\n";
            if (anyUvs)
                t << "property float s\nproperty float t\n";
            t << "element face " << uint64_t(facets.size())
              << "\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\nproperty int "
                 "texnumber\nend_header\n";
            std::vector<Vec3F> const normals = cVertNormals(merged.surfaces, merged.verts).vertNormals;
            for (size_t i = 0; i < written.source.size(); ++i) {
                Vec3F const & v = merged.verts[written.source[i]];
                Vec3F const & n = normals[written.source[i]];
                t << g6(v[0]) << ' ' << g6(v[1]) << ' ' << g6(v[2]) << ' ' << g6(n[0]) << ' ' << g6(n[1]) << ' '
                  << g6(n[2]);
                if (anyUvs)
                    t << ' ' << g6(written.uvs[i][0]) << ' ' << g6(written.uvs[i][1]);
                t << '\n';
            }
            for (size_t f = 0; f < facets.size(); ++f) {
                Vec3UI const & c = written.corners[f];
                t << "3 " << c[0] << ' ' << c[1] << ' ' << c[2] << " 6 ";
                if (facets[f].hasUvs)
                    for (size_t k = 0; k < 3; ++k) {
                        Vec2F const & uv = merged.uvs[facets[f].uvs[k]];
                        t << g6(uv[0]) << ' ' << g6(uv[1]) << ' ';
                    }
                else
                    t << "0 0 0 0 0 0 ";
                t << facets[f].texNum << '\n';
            }
            t.flush();
        },
        "Error writing PLY file");
}

}
