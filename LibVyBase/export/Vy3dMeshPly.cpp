#include "export/Vy3dMeshPly.hpp"

#include "export/VyExportText.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshMerge.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

namespace Vy {

namespace {

void writeFacet(TextOut & out, Mesh const & mesh, Vec3UI const & v, Vec3UI const * uv, uint32_t texNum)
{
    out << "3 " << v[0] << ' ' << v[1] << ' ' << v[2] << " 6 ";
    if (uv)
        for (size_t k = 0; k < 3; ++k) {
            Vec2F const & t = mesh.uvs[(*uv)[k]];
            out << g6(t[0]) << ' ' << g6(t[1]) << ' ';
        }
    else
        out << "0 0 0 0 0 0 ";
    out << texNum << '\n';
}

}

void savePly(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    Mesh const merged = mergeMeshes(meshPtrs(meshes));
    if (merged.verts.size() > 0x7FFFFFFFu)
        throwFormatLimit("PLY", "at most 2,147,483,647 vertices (signed 32-bit indices)",
                         path + ": " + toStr(uint64_t(merged.verts.size())) + " vertices");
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
            t << "element vertex " << uint64_t(merged.verts.size())
              << "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                 "property float nz\nelement face "
              << merged.numTris() + 2 * merged.numQuads()
              << "\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\nproperty int "
                 "texnumber\nend_header\n";
            std::vector<Vec3F> const normals = cVertNormals(merged.surfaces, merged.verts).vertNormals;
            for (size_t i = 0; i < merged.verts.size(); ++i) {
                Vec3F const & v = merged.verts[i];
                Vec3F const & n = normals[i];
                t << g6(v[0]) << ' ' << g6(v[1]) << ' ' << g6(v[2]) << ' ' << g6(n[0]) << ' ' << g6(n[1]) << ' '
                  << g6(n[2]) << '\n';
            }
            uint32_t texNum = 0;
            for (Surf const & surf : merged.surfaces) {
                // Corners carry UVs only when both the triangles and the quads have them.
                bool const uvs = surf.tris.uvInds.size() == surf.tris.size() &&
                                 surf.quads.uvInds.size() == surf.quads.size() && !merged.uvs.empty();
                for (size_t i = 0; i < surf.tris.size(); ++i)
                    writeFacet(t, merged, surf.tris.vertInds[i], uvs ? &surf.tris.uvInds[i] : nullptr, texNum);
                for (size_t i = 0; i < surf.quads.size(); ++i) {
                    Vec4UI const & q = surf.quads.vertInds[i];
                    Vec3UI const a(q[0], q[1], q[2]), b(q[2], q[3], q[0]);
                    if (uvs) {
                        Vec4UI const & u = surf.quads.uvInds[i];
                        Vec3UI const ua(u[0], u[1], u[2]), ub(u[2], u[3], u[0]);
                        writeFacet(t, merged, a, &ua, texNum);
                        writeFacet(t, merged, b, &ub, texNum);
                    } else {
                        writeFacet(t, merged, a, nullptr, texNum);
                        writeFacet(t, merged, b, nullptr, texNum);
                    }
                }
                if (surf.material.albedoMap)
                    ++texNum;
            }
            t.flush();
        },
        "Error writing PLY file");
}

}
