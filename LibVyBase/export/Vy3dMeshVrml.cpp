/*
 * Writes the meshes as text nodes in one pass, after all checks and image files are done. Saving
 * first finds the texture of each mesh, then tests the index limits, then saves the images and
 * finally streams the nodes. The vectors of maps and map names run parallel to the mesh list, so
 * one mesh position links a node, its texture and its image file. Coordinate and UV index lists
 * share one row writer, which keeps their rows in step.
 */
#include "export/Vy3dMeshVrml.hpp"

#include "core/VyException.hpp"
#include "export/VyExportText.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

// One index list (coordIndex or texCoordIndex): per surface its triangle rows, then its quad
// rows. A surface without UV indices in a mesh that has UVs gives rows naming UV 0, so the
// list keeps one row per facet, as VRML requires.
void writeIndexRows(TextOut & t, Mesh const & mesh, bool uvs)
{
    // Writes n indices and the closing -1 that ends a face. With useZero the values in inds are
    // ignored and n zeros are written, so a triangle becomes "0, 0, 0, -1".
    auto row = [&](auto const & inds, size_t n, bool useZero) {
        t << "            ";
        for (size_t k = 0; k < n; ++k)
            t << (useZero ? uint32_t(0) : uint32_t(inds[k])) << ", ";
        t << "-1";
    };
    for (Surf const & surf : mesh.surfaces) {
        bool const zeroTris = uvs && !surf.tris.hasUvs();
        bool const zeroQuads = uvs && !surf.quads.hasUvs();
        // For a surface without UV indices the vertex list stands in, so that tris[i] stays a
        // valid access; row then writes zeros instead of its values. Triangles and quads are
        // decided separately, so one kind may have UVs while the other gets zeros.
        auto const & tris = uvs && !zeroTris ? surf.tris.uvInds : surf.tris.vertInds;
        auto const & quads = uvs && !zeroQuads ? surf.quads.uvInds : surf.quads.vertInds;
        for (size_t i = 0; i < surf.tris.size(); ++i) {
            if (i > 0)
                t << ",\n";
            row(tris[i], 3, zeroTris);
        }
        // A comma follows the last triangle row when quads come next. Between surfaces there is
        // just a line break, which is enough because VRML treats commas as whitespace.
        if (!surf.tris.empty())
            t << (surf.quads.empty() ? "\n" : ",\n");
        for (size_t i = 0; i < surf.quads.size(); ++i) {
            if (i > 0)
                t << ",\n";
            row(quads[i], 4, zeroQuads);
        }
        if (!surf.quads.empty())
            t << "\n";
    }
}

}
}

void saveVrml(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    VY_ASSERT_M(!meshes.empty(), "VRML export of an empty mesh list");
    ExportPath const out = exportPath(path);
    // Textures first: one per mesh at most, checked before any file is touched.
    std::vector<ImgRgba8 const *> maps(meshes.size(), nullptr);
    for (size_t o = 0; o < meshes.size(); ++o)
        for (Surf const & surf : meshes[o].surfaces)
            if (surf.material.albedoMap) {
                // The test counts textured surfaces, not distinct images: two surfaces sharing one
                // map are refused as well.
                if (maps[o])
                    throwVyExceptionMsg("VRML export with multiple texture images not yet implemented");
                // A borrowed pointer: the image stays owned by the material, and meshes outlives
                // its use here.
                maps[o] = surf.material.albedoMap.get();
            }
    // With 2,147,483,647 entries the highest index is 2,147,483,646, which still fits a signed
    // 32-bit integer. Negative values are not available as indices, since -1 ends a row.
    for (Mesh const & mesh : meshes)
        if (mesh.verts.size() > 0x7FFFFFFFu || mesh.uvs.size() > 0x7FFFFFFFu)
            throwFormatLimit("VRML", "at most 2,147,483,647 vertices or UVs per mesh (SFInt32 indices)",
                             path + ": " + toStr(uint64_t(mesh.verts.size())) + " vertices");
    String8 const stem = fileStemSafe(out.base);
    std::vector<String8> mapNames(meshes.size());
    for (size_t o = 0; o < meshes.size(); ++o)
        if (maps[o]) {
            // With stem "head", mesh 2 and "png" this gives "head2.png". The number is the mesh's
            // position, so untextured meshes leave gaps in the numbering. The bare name goes into
            // the url, which makes it relative to the VRML file.
            mapNames[o] = stem + toStr(o) + "." + imgFormat;
            saveImage(*maps[o], out.dir + mapNames[o]);
        }
    saveFileAtomic(
        path,
        [&](std::ostream & os) {
            TextOut t(os);
            t << "#VRML V2.0 utf8\n# Exported by Veyrane Tavrin\n# Veyrane makes and edits 3D human faces\n";
            // Lives across the whole mesh loop, so that a name is compared with those of all
            // earlier meshes.
            UniqueNames defNames;
            for (size_t o = 0; o < meshes.size(); ++o) {
                Mesh const & mesh = meshes[o];
                String8 const name = mesh.name.empty() ? out.base + toStr(o) : mesh.name;
                // DEF names must differ: a repeated one would redefine the earlier node.
                t << "\nDEF " << defNames.take(toIdentifier(name))
                  << " Shape\n{\n    appearance Appearance\n    {\n        material Material\n        {\n"
                     "            ambientIntensity    1.0\n            diffuseColor        0.8 0.8 0.8\n"
                     "            specularColor       0 0 0\n        }\n";
                if (maps[o])
                    t << "        texture ImageTexture\n        {\n            url \"" << mapNames[o]
                      << "\"\n        }\n";
                t << "    }\n    geometry IndexedFaceSet\n    {\n        creaseAngle 1\n        coord Coordinate\n"
                     "        {\n";
                // Without vertices the Coordinate node is still written, but with no point field.
                if (!mesh.verts.empty()) {
                    t << "            point\n            [\n";
                    for (size_t i = 0; i < mesh.verts.size(); ++i) {
                        Vec3F const & v = mesh.verts[i];
                        if (i > 0)
                            t << ",\n";
                        t << "                " << g7(v[0]) << ' ' << g7(v[1]) << ' ' << g7(v[2]);
                    }
                    t << "\n            ]\n";
                }
                t << "        }\n        coordIndex\n        [\n";
                VY_LOCAL::writeIndexRows(t, mesh, false);
                t << "        ]\n";
                // The test is on the mesh's UV list, not on its surfaces: a mesh that has UVs gets
                // a texCoordIndex list even if some surfaces do not use them.
                if (!mesh.uvs.empty()) {
                    t << "        texCoord TextureCoordinate\n        {\n            point\n            [\n";
                    for (size_t i = 0; i < mesh.uvs.size(); ++i) {
                        if (i > 0)
                            t << ",\n";
                        t << "                " << g7(mesh.uvs[i][0]) << ' ' << g7(mesh.uvs[i][1]);
                    }
                    t << "\n            ]\n        }\n        texCoordIndex\n        [\n";
                    // This second pass visits surfaces, triangles and quads in the same order as
                    // the coordIndex pass, so row k of both lists describes the same face.
                    VY_LOCAL::writeIndexRows(t, mesh, true);
                    t << "        ]\n";
                }
                t << "    }\n}\n";
            }
            t.flush();
        },
        "Error writing VRML file");
}

}
