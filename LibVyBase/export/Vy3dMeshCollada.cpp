/*
 * Writes meshes as a COLLADA XML document, with their colour maps as separate image files.
 * saveCollada first saves the images and records in mapOfSurf which surface uses which file, then
 * writes the document's libraries one after another inside the atomic save. Elements refer to each
 * other by ids built from the mesh, surface and morph indices, so the helpers share no id table;
 * instead they must agree on the prefixes, such as "Mesh", "Effect" and "MaterialRef". Changing a
 * prefix in one helper breaks the references written by the others.
 */
#include "export/Vy3dMeshCollada.hpp"

#include "export/VyExportText.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <chrono>
#include <map>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Splits the clock into a calendar day and the time since that day's midnight, both in UTC, and
// joins them as year-month-dayThour:minute:secondZ. Fractions of a second are dropped.
String8 utcNowText()
{
    using namespace std::chrono;
    auto const now = floor<seconds>(system_clock::now());
    auto const day = floor<days>(now);
    year_month_day const ymd{day};
    hh_mm_ss const hms{now - day};
    auto two = [](unsigned v) { return toStrDigits(v, 2); };
    return toStr(int(ymd.year())) + "-" + two(unsigned(ymd.month())) + "-" + two(unsigned(ymd.day())) + "T" +
           two(unsigned(hms.hours().count())) + ":" + two(unsigned(hms.minutes().count())) + ":" +
           two(unsigned(hms.seconds().count())) + "Z";
}

// The key that ties a surface's image, effect, material and binding together: surface 2 of mesh 1
// is "1_2". The underscore keeps surface 12 of mesh 1 ("1_12") apart from surface 2 of mesh 11
// ("11_2").
String8 surfLabel(size_t i, size_t j) { return toStr(uint64_t(i)) + "_" + toStr(uint64_t(j)); }

// The mesh has a UV source and the surface's UV indices cover all its facets.
bool surfHasUvs(Mesh const & mesh, Surf const & surf)
{
    // It is all or nothing per surface, because a polylist has one fixed set of inputs for all its
    // corners. Triangles with UV indices beside quads without them count as no UVs. A kind of
    // facet the surface lacks passes as 0 == 0.
    return !mesh.uvs.empty() && surf.tris.uvInds.size() == surf.tris.size() &&
           surf.quads.uvInds.size() == surf.quads.size();
}

bool surfTextured(Mesh const & mesh, Surf const & surf)
{
    // surfHasUvs alone also accepts a surface with no facets, since both of its size tests are
    // then 0 == 0; the hasUvs tests make sure there are UV indices to map the image with.
    return surf.material.albedoMap && (surf.tris.hasUvs() || surf.quads.hasUvs()) && surfHasUvs(mesh, surf);
}

// Writes one source of three-component vectors. The array's count is in floats and the accessor's
// in vectors: 100 vectors give 300 and 100 with stride 3. The text begins with a line break and
// ends without one, so whatever follows must start its own line.
void writeXyzSource(TextOut & t, String8 const & id, char const * kind, std::vector<Vec3F> const & vals)
{
    t << "\n        <source id=\"" << id << kind << "\">\n          <float_array id=\"" << id << kind
      << "Array\" count=\"" << uint64_t(3 * vals.size()) << "\">";
    for (Vec3F const & v : vals)
        t << ' ' << g7(v[0]) << ' ' << g7(v[1]) << ' ' << g7(v[2]);
    t << " </float_array>\n          <technique_common>\n            <accessor count=\"" << uint64_t(vals.size())
      << "\" source=\"#" << id << kind
      << "Array\" stride=\"3\">\n              <param name=\"X\" type=\"float\" />\n"
         "              <param name=\"Y\" type=\"float\" />\n              <param name=\"Z\" type=\"float\" />\n"
         "            </accessor>\n          </technique_common>\n        </source>";
}

// Writes the data that the polylists of one geometry index, under ids starting with the geometry's
// own id. The "Verts" element wraps the positions only; normals and UVs are separate inputs of
// each polylist.
void writeSources(TextOut & t, String8 const & id, std::vector<Vec3F> const & verts, std::vector<Vec3F> const & normals,
                  std::vector<Vec2F> const & uvs)
{
    writeXyzSource(t, id, "Coords", verts);
    writeXyzSource(t, id, "Norms", normals);
    t << '\n';
    // Without UVs no "Uvs" source exists. surfHasUvs is then false for each surface, so no
    // polylist refers to it.
    if (!uvs.empty()) {
        t << "        <source id=\"" << id << "Uvs\">\n          <float_array id=\"" << id << "UvsArray\" count=\""
          << uint64_t(2 * uvs.size()) << "\">";
        for (Vec2F const & uv : uvs)
            t << ' ' << g7(uv[0]) << ' ' << g7(uv[1]);
        t << " </float_array>\n          <technique_common>\n            <accessor count=\"" << uint64_t(uvs.size())
          << "\" source=\"#" << id
          << "UvsArray\" stride=\"2\">\n              <param name=\"S\" type=\"float\" />\n"
             "              <param name=\"T\" type=\"float\" />\n            </accessor>\n"
             "          </technique_common>\n        </source>\n";
    }
    t << "        <vertices id=\"" << id << "Verts\">\n          <input semantic=\"POSITION\" source=\"#" << id
      << "Coords\" />\n        </vertices>";
}

// Writes the facets of each surface as one polylist. The id chooses the sources, so the base mesh
// and its morphs reuse the same connectivity, while i stays the mesh index in the material symbol,
// which writeNode binds.
void writePolylists(TextOut & t, Mesh const & mesh, String8 const & id, size_t i)
{
    for (size_t j = 0; j < mesh.surfaces.size(); ++j) {
        Surf const & surf = mesh.surfaces[j];
        bool const uvs = surfHasUvs(mesh, surf);
        t << "\n        <polylist count=\"" << uint64_t(surf.numTris() + surf.numQuads()) << "\" material=\"MaterialRef"
          << surfLabel(i, j) << "\">\n          <input offset=\"0\" semantic=\"VERTEX\" source=\"#" << id
          << "Verts\" />\n          <input offset=\"1\" semantic=\"NORMAL\" source=\"#" << id << "Norms\" />\n";
        if (uvs)
            t << "          <input offset=\"2\" semantic=\"TEXCOORD\" source=\"#" << id << "Uvs\" set=\"0\" />\n";
        t << "          <vcount>";
        // Corner counts and corner indices are matched by position, so both lists run through the
        // triangles first and then the quads. One triangle and one quad give " 3 4" here and 7
        // corners below: 14 numbers, or 21 with UVs.
        for (size_t f = 0; f < surf.numTris(); ++f)
            t << " 3";
        for (size_t f = 0; f < surf.numQuads(); ++f)
            t << " 4";
        t << " </vcount>\n          <p>";
        for (size_t f = 0; f < surf.numTris(); ++f)
            for (size_t k = 0; k < 3; ++k) {
                uint32_t const v = surf.tris.vertInds[f][k];
                // The index appears twice, for VERTEX at offset 0 and NORMAL at offset 1: there is
                // one normal per vertex, in the same order. A UV has its own index at offset 2, so
                // the number of values per corner must match the inputs declared above.
                t << ' ' << v << ' ' << v;
                if (uvs)
                    t << ' ' << surf.tris.uvInds[f][k];
            }
        for (size_t f = 0; f < surf.numQuads(); ++f)
            for (size_t k = 0; k < 4; ++k) {
                uint32_t const v = surf.quads.vertInds[f][k];
                t << ' ' << v << ' ' << v;
                if (uvs)
                    t << ' ' << surf.quads.uvInds[f][k];
            }
        t << " </p>\n        </polylist>";
    }
}

// Writes the base mesh and then one full geometry for each morph. The morph ids, such as
// "Mesh0Morph1", are the targets that writeController lists, so both must number the morphs alike.
void writeGeometries(TextOut & t, Mesh const & mesh, size_t i)
{
    String8 const id = "Mesh" + toStr(uint64_t(i));
    t << "\n    <geometry id=\"" << id << "\" name=\"" << ncNameSafe(mesh.name, id) << "\">\n      <mesh>";
    writeSources(t, id, mesh.verts, cVertNormals(mesh.surfaces, mesh.verts).vertNormals, mesh.uvs);
    writePolylists(t, mesh, id, i);
    t << "\n      </mesh>\n    </geometry>";
    for (size_t k = 0; k < mesh.numMorphs(); ++k) {
        String8 const morphId = id + "Morph" + toStr(uint64_t(k));
        // These are the complete positions at full strength, not offsets, as the controller's
        // NORMALIZED method expects of its targets. The normals are computed anew from them,
        // because the base normals would not fit the moved surface.
        std::vector<Vec3F> const verts = mesh.morphSingle(k, 1.0f);
        t << "\n    <geometry id=\"" << morphId << "\" name=\"" << ncNameSafe(mesh.morphName(k), morphId)
          << "\">\n      <mesh>";
        writeSources(t, morphId, verts, cVertNormals(mesh.surfaces, verts).vertNormals, mesh.uvs);
        writePolylists(t, mesh, morphId, i);
        t << "\n      </mesh>\n    </geometry>";
    }
}

// Ties the base geometry to its morph geometries through two parallel arrays, target ids and
// weights, both with one entry per morph. saveCollada calls it only for meshes that have morphs,
// so neither array is empty.
void writeController(TextOut & t, Mesh const & mesh, size_t i)
{
    String8 const x = "Mesh" + toStr(uint64_t(i));
    uint64_t const m = mesh.numMorphs();
    t << "\n    <controller id=\"" << x << "Controller\" name=\"Morph_Controls\">\n      <morph method=\"NORMALIZED\" "
      << "source=\"#" << x << "\">\n        <source id=\"" << x << "Targs\">\n          <IDREF_array id=\"" << x
      << "TargsArray\" count=\"" << m << "\">";
    for (uint64_t k = 0; k < m; ++k)
        t << x << "Morph" << k << ' ';
    t << "</IDREF_array>\n          <technique_common>\n            <accessor source=\"#" << x
      << "TargsArray\" count=\"" << m
      << "\" stride=\"1\">\n              <param name=\"MORPH_TARGET\" type=\"IDREF\"/>\n            </accessor>\n"
         "          </technique_common>\n        </source>\n        <source id=\""
      << x << "Weights\">\n          <float_array id=\"" << x << "WeightsArray\" count=\"" << m << "\">";
    // All weights start at 0, which leaves the base shape unchanged.
    for (uint64_t k = 0; k < m; ++k)
        t << "0 ";
    t << "</float_array>\n          <technique_common>\n            <accessor source=\"#" << x
      << "WeightsArray\" count=\"" << m
      << "\" stride=\"1\">\n              <param name=\"MORPH_WEIGHT\" type=\"float\"/>\n            </accessor>\n"
         "          </technique_common>\n        </source>\n        <targets>\n"
         "          <input semantic=\"MORPH_TARGET\" source=\"#"
      << x << "Targs\"/>\n          <input semantic=\"MORPH_WEIGHT\" source=\"#" << x
      << "Weights\"/>\n        </targets>\n      </morph>\n    </controller>";
}

// The texture is reached in steps: the image with this label feeds "Surface", "Sampler" reads
// that, and the phong colours sample it. CHANNEL0 is only a symbol here; writeNode binds it to
// TEXCOORD set 0, the set that writePolylists declares.
void writeTexturedEffect(TextOut & t, String8 const & s)
{
    t << "\n    <effect id=\"Effect" << s
      << "\">\n      <profile_COMMON>\n        <newparam sid=\"Surface\">\n          <surface type=\"2D\">\n"
         "            <init_from>Image"
      << s
      << "</init_from>\n          </surface>\n        </newparam>\n        <newparam sid=\"Sampler\">\n"
         "          <sampler2D>\n            <source>Surface</source>\n          </sampler2D>\n        </newparam>\n"
         "        <technique sid=\"Technique\">\n          <phong>\n            <ambient>\n"
         "              <texture texture=\"Sampler\" texcoord=\"CHANNEL0\" />\n            </ambient>\n"
         "            <diffuse>\n              <texture texture=\"Sampler\" texcoord=\"CHANNEL0\" />\n"
         "            </diffuse>\n            <index_of_refraction>\n              <float> 1.0 </float>\n"
         "            </index_of_refraction>\n          </phong>\n        </technique>\n      </profile_COMMON>\n"
         "    </effect>";
}

void writePlainEffect(TextOut & t, String8 const & s)
{
    t << "\n    <effect id=\"Effect" << s
      << "\">\n      <profile_COMMON>\n        <technique sid=\"Technique\">\n          <phong>\n"
         "            <diffuse>\n              <color>0.8 0.8 0.8 1</color>\n            </diffuse>\n"
         "          </phong>\n        </technique>\n      </profile_COMMON>\n    </effect>";
}

void writeNode(TextOut & t, Mesh const & mesh, size_t i)
{
    String8 const nodeId = "Node" + toStr(uint64_t(i));
    t << "\n      <node id=\"" << nodeId << "\" name=\"" << ncNameSafe(mesh.name, nodeId)
      << "\">\n        <instance_geometry url=\"#Mesh" << uint64_t(i) << "\">\n";
    // The schema wants at least one instance_material inside technique_common, so a mesh without
    // surfaces gets no bind_material at all.
    if (!mesh.surfaces.empty()) {
        t << "          <bind_material>\n            <technique_common>\n";
        // This links the symbol in the polylist, "MaterialRef0_1", to the material with id
        // "Material0_1". The two names differ, and each has to match its own definition.
        for (size_t j = 0; j < mesh.surfaces.size(); ++j)
            t << "              <instance_material symbol=\"MaterialRef" << surfLabel(i, j) << "\" target=\"#Material"
              << surfLabel(i, j)
              << "\">\n                <bind_vertex_input semantic=\"CHANNEL0\" input_semantic=\"TEXCOORD\" "
                 "input_set=\"0\" />\n              </instance_material>\n";
        t << "            </technique_common>\n          </bind_material>\n";
    }
    t << "        </instance_geometry>\n      </node>";
}

}
}

void saveCollada(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat, uint32_t units)
{
    // Both lookups stay ahead of the first saveImage, so that a bad unit value fails before any
    // file is written.
    String8 const unitName = meshUnitNames(units);
    String8 const unitScale = meshUnitScales(units);
    ExportPath const out = exportPath(path);
    String8 const stem = fileStemSafe(out.base);
    // Colour maps first, one file per image object.
    std::map<ImgRgba8 const *, String8> savedMaps;
    std::map<String8, String8> mapOfSurf; // surface label to file name
    for (size_t i = 0; i < meshes.size(); ++i)
        for (size_t j = 0; j < meshes[i].surfaces.size(); ++j) {
            Surf const & surf = meshes[i].surfaces[j];
            if (!VY_LOCAL::surfTextured(meshes[i], surf))
                continue;
            // Images are told apart by address, not by content. If surfaces 0_0 and 0_2 share one
            // object, only the file labelled 0_0 is saved and both surfaces point to it; equal
            // pictures in two objects give two files.
            ImgRgba8 const * img = surf.material.albedoMap.get();
            auto it = savedMaps.find(img);
            if (it == savedMaps.end()) {
                String8 const name = stem + VY_LOCAL::surfLabel(i, j) + "." + imgFormat;
                saveImage(*img, out.dir + name);
                it = savedMaps.emplace(img, name).first;
            }
            // Only textured surfaces are entered, so the presence of a label later decides between
            // the textured and the plain effect.
            mapOfSurf[VY_LOCAL::surfLabel(i, j)] = it->second;
        }
    bool anySurf = false, anyMorph = false;
    for (Mesh const & mesh : meshes) {
        anySurf = anySurf || !mesh.surfaces.empty();
        anyMorph = anyMorph || mesh.numMorphs() > 0;
    }
    saveFileAtomic(
        out.withExt("dae"),
        [&](std::ostream & os) {
            TextOut t(os);
            // The time is read once, so that both stamps agree.
            String8 const now = VY_LOCAL::utcNowText();
            t << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<COLLADA "
                 "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n  <asset>\n"
                 "    <contributor>\n      <authoring_tool>Veyrane</authoring_tool>\n    </contributor>\n"
                 "    <created>"
              << now << "</created>\n    <modified>" << now << "</modified>\n    <unit name=\"" << unitName
              << "\" meter=\"" << unitScale << "\"/>\n    <up_axis>Y_UP</up_axis>\n  </asset>";
            if (!mapOfSurf.empty()) {
                t << "\n  <library_images>";
                // One image element is written for each surface, even where surfaces share a file,
                // because writeTexturedEffect refers to the image by its own surface's label. The
                // order of the map's keys does not matter, as references go by id.
                for (auto const & [label, file] : mapOfSurf)
                    t << "\n    <image id=\"Image" << label << "\">\n      <init_from>" << xmlEscape(file)
                      << "</init_from>\n    </image>";
                t << "\n  </library_images>";
            }
            if (anySurf) {
                t << "\n  <library_effects>";
                for (size_t i = 0; i < meshes.size(); ++i)
                    for (size_t j = 0; j < meshes[i].surfaces.size(); ++j) {
                        String8 const s = VY_LOCAL::surfLabel(i, j);
                        // The same map filled the image library, so a textured effect never names
                        // an image that is not defined.
                        if (mapOfSurf.count(s))
                            VY_LOCAL::writeTexturedEffect(t, s);
                        else
                            VY_LOCAL::writePlainEffect(t, s);
                    }
                t << "\n  </library_effects>\n  <library_materials>";
                // Untextured surfaces get a material too, since writeNode binds one for each
                // surface.
                for (size_t i = 0; i < meshes.size(); ++i)
                    for (size_t j = 0; j < meshes[i].surfaces.size(); ++j) {
                        String8 const s = VY_LOCAL::surfLabel(i, j);
                        t << "\n    <material id=\"Material" << s << "\" name=\"Material" << s
                          << "\">\n      <instance_effect url=\"#Effect" << s << "\" />\n    </material>";
                    }
                t << "\n  </library_materials>";
            }
            if (!meshes.empty()) {
                t << "\n  <library_geometries>";
                for (size_t i = 0; i < meshes.size(); ++i)
                    VY_LOCAL::writeGeometries(t, meshes[i], i);
                t << "\n  </library_geometries>";
            }
            if (anyMorph) {
                t << "\n  <library_controllers>";
                for (size_t i = 0; i < meshes.size(); ++i)
                    if (meshes[i].numMorphs() > 0)
                        VY_LOCAL::writeController(t, meshes[i], i);
                t << "\n  </library_controllers>";
            }
            t << "\n  <library_visual_scenes>\n    <visual_scene id=\"Scene\" name=\"Scene\">";
            for (size_t i = 0; i < meshes.size(); ++i)
                VY_LOCAL::writeNode(t, meshes[i], i);
            t << "\n    </visual_scene>\n  </library_visual_scenes>\n  <scene>\n"
                 "    <instance_visual_scene url=\"#Scene\" />\n  </scene>\n</COLLADA>\n";
            // Flushed inside the callback, while the stream can still take the text.
            t.flush();
        },
        "Error writing COLLADA file");
}

}
