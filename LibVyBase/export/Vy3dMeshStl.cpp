/*
 * Streams triangles as fixed-size binary records through a memory block that is written out
 * whenever it reaches 1 MiB. The facet count stands ahead of the records, so it is summed over the
 * meshes first, and the later loops must emit exactly that many records.
 */
#include "export/Vy3dMeshStl.hpp"

#include "core/VyException.hpp"
#include "export/VyExportText.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <cstring>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Appends 12 floats and a 16-bit zero, 12 * 4 + 2 = 50 bytes. The corner indices are not checked
// here, so a, b and c must lie within verts.
void putRecord(std::string & out, Vec3F const & normal, std::vector<Vec3F> const & verts, uint32_t a, uint32_t b,
               uint32_t c)
{
    for (Vec3F const * v : {&normal, &verts[a], &verts[b], &verts[c]})
        for (size_t k = 0; k < 3; ++k)
            putLeF32(out, (*v)[k]);
    putLe16(out, 0);
}

}
}

void saveStl(String8 const & path, std::vector<Mesh> const & meshes)
{
    VY_ASSERT_M(!meshes.empty(), "STL export of an empty mesh list");
    // A quad counts twice because it is written as two records: 10 triangles and 5 quads give 20.
    uint64_t numFacets = 0;
    for (Mesh const & mesh : meshes)
        numFacets += mesh.numTris() + 2 * mesh.numQuads();
    if (numFacets > 0xFFFFFFFFu)
        throwFormatLimit("STL", "at most 4,294,967,295 facets", path + ": " + toStr(numFacets) + " facets");
    saveFileAtomic(
        path,
        [&](std::ostream & os) {
            std::string block;
            block.reserve(1 << 20);
            char header[80];
            std::memset(header, ' ', sizeof(header));
            // The title does not begin with "solid", the word by which many readers recognise
            // ASCII STL.
            char const title[] = "STL Binary file exported by Veyrane";
            std::memcpy(header, title, sizeof(title) - 1);
            header[79] = 0;
            block.append(header, sizeof(header));
            putLe32(block, static_cast<uint32_t>(numFacets));
            auto spill = [&] {
                // Checked after a triangle or a whole quad, so the block passes the limit by 99
                // bytes at most.
                if (block.size() >= (1 << 20)) {
                    os.write(block.data(), static_cast<std::streamsize>(block.size()));
                    block.clear();
                }
            };
            for (Mesh const & mesh : meshes) {
                MeshNormals const normals = cVertNormals(mesh.surfaces, mesh.verts);
                for (size_t s = 0; s < mesh.surfaces.size(); ++s) {
                    Surf const & surf = mesh.surfaces[s];
                    for (size_t t = 0; t < surf.tris.size(); ++t) {
                        Vec3UI const & f = surf.tris.vertInds[t];
                        VY_LOCAL::putRecord(block, normals.surfs[s].tris[t], mesh.verts, f[0], f[1], f[2]);
                        spill();
                    }
                    for (size_t q = 0; q < surf.quads.size(); ++q) {
                        Vec4UI const & f = surf.quads.vertInds[q];
                        Vec3F const & n = normals.surfs[s].quads[q];
                        // Both halves share the quad's normal and the diagonal f[0]-f[2], and keep
                        // its winding.
                        VY_LOCAL::putRecord(block, n, mesh.verts, f[0], f[1], f[2]);
                        VY_LOCAL::putRecord(block, n, mesh.verts, f[2], f[3], f[0]);
                        spill();
                    }
                }
            }
            // Writes what is left below the spill limit, which for a small model is the whole
            // file.
            os.write(block.data(), static_cast<std::streamsize>(block.size()));
        },
        "Error writing STL file");
}

}
