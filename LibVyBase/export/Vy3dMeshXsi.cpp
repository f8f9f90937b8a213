/*
 * Converts meshes to the per-object form with morph targets and prints that as a text scene.
 * Object names are made unique identifiers first, because the printing functions put them unquoted
 * into template names and use them to tie models to materials. Scene statistics are then gathered
 * from the base vertices to place the camera and light, and header, material library and models
 * follow in that order. Morph targets become further shapes of a model, with a curve that steps
 * through them one per frame. Vertex normals are computed here for the base and again for each
 * morph shape.
 */
#include "export/Vy3dMeshXsi.hpp"

#include "export/VyExportText.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <algorithm>
#include <charconv>

namespace Vy {

namespace {
namespace VY_LOCAL {


// Wraps the object's faces in a temporary surface to reuse the mesh normal code. The positions
// come separately so that a morph target can be combined with the base faces; verts must therefore
// cover all indices used by o. The result holds one normal per vertex, which lets the face lists
// use the same indices for both.
std::vector<Vec3F> vertNormals(VffObjectC const & o, std::vector<Vec3F> const & verts)
{
    Surf surf;
    surf.tris.vertInds = o.tris;
    surf.quads.vertInds = o.quads;
    return cVertNormals({surf}, verts).vertNormals;
}

// Values that writeHeader needs to frame the scene: the mean vertex position, the highest y, the z
// extent, and the z at which both camera and light are placed.
struct SceneStats
{
    float meanX = 0, meanY = 0, meanZ = 0, maxY = 0, depth = 0, camZ = 0;
};

// Over all vertices of all objects; without any vertex every value is 0 (not a division
// by zero).
SceneStats sceneStats(VffMultiObjectC const & base)
{
    SceneStats s;
    uint64_t n = 0;
    float sx = 0, sy = 0, sz = 0, minZ = 0, maxZ = 0;
    for (VffObjectC const & o : base.objects)
        for (Vec3F const & v : o.verts) {
            sx += v[0];
            sy += v[1];
            sz += v[2];
            // The first vertex sets the extremes. Starting from the initial 0 would be wrong for a
            // model lying wholly on one side of the origin: z from 5 to 7 would give a depth of 7
            // instead of 2.
            minZ = n == 0 ? v[2] : std::min(minZ, v[2]);
            maxZ = n == 0 ? v[2] : std::max(maxZ, v[2]);
            s.maxY = n == 0 ? v[1] : std::max(s.maxY, v[1]);
            ++n;
        }
    if (n == 0)
        return s;
    float const inv = 1.0f / float(n);
    s.meanX = sx * inv;
    s.meanY = sy * inv;
    s.meanZ = sz * inv;
    s.depth = maxZ - minZ;
    // Two depths in front of the mean along +z. With z from -1 to 3 and a mean of 1, depth is 4
    // and camZ is 9.
    s.camZ = 2 * s.depth + s.meanZ;
    return s;
}

// Writes the file signature, scene settings, camera, ambience and light. The number of morphs sets
// the frame range, which has to agree with the curve that writeModel writes.
void writeHeader(TextOut & t, SceneStats const & s, size_t numMorphs, std::string const & appName)
{
    // The application name stands inside quotes, so it passes through quotedTextSafe first.
    t << "xsi 0300txt 0032\n\n\nSI_FileInfo\n{\n   \"\",\n   \"" << quotedTextSafe(String8(appName))
      << "\",\n}\n\nSI_Scene scene1\n{ \n   \"FRAMES\",\n   1.000000,\n";
    // The last frame is the morph count plus one, as frame 1 shows the base shape: 3 morphs end at
    // frame 4, the last key of the shape curve. Without morphs a fixed 100 is written.
    if (numMorphs > 0)
        t << "   " << uint64_t(numMorphs + 1) << ".000000,\n";
    else
        t << "   100.000000,\n";
    t << "   30.0,\n}\n\nSI_CoordinateSystem coord1\n{\n   1;\n   0;\n   1;\n   0;\n   2;\n   5;\n}\n\n"
         "SI_Angle\n{\n   0;\n}\n\nSI_Camera camera1\n{\n   "
      << FloatF6{s.meanX} << "; " << FloatF6{s.meanY} << "; " << FloatF6{s.camZ} << ";;\n   " << FloatF6{s.meanX}
      << "; " << FloatF6{s.meanY} << "; " << FloatF6{s.meanZ} << ";;\n   0.0;\n   55.0;\n   " << FloatF6{0.1f}
      << ";\n   " << FloatF6{5 * s.depth}
      << ";\n}\n\nSI_Ambience\n{\n   0.2; 0.2; 0.2;;\n}\n\nSI_Light light1\n{\n   0;\n"
      << "   1.0; 1.0; 1.0;;\n   " << FloatF6{s.meanX} << "; " << FloatF6{s.maxY} << "; " << FloatF6{s.camZ}
      << ";;\n}\n\n";
}

// Writes one material under the object's name, the same name that writeModel gives in
// SI_GlobalMaterial and in its face lists. A texture block is added when the object names a
// texture file.
void writeMaterial(TextOut & t, VffObjectC const & o, String8 const & dir)
{
    std::string const & n = o.name;
    t << "\n   SI_Material " << n
      << "\n   {\n      0.7, 0.7, 0.7, 1.0,\n      50.0,\n      1.0, 1.0, 1.0,\n      0.0, 0.0, 0.0,\n      2,\n"
         "      0.3, 0.3, 0.3,\n";
    if (!o.textureFile.empty()) {
        // The image is loaded for its width and height, which the texture block states; its pixels
        // are not used. The file must therefore already be in dir when the scene is written.
        ImgRgba8 const img = loadImage(dir + String8(o.textureFile));
        // An image without pixels gets no texture block, since its last column and row, written
        // below as width - 1 and height - 1, would not exist. A width of 256 gives the range
        // 0;255.
        if (img.width() > 0 && img.height() > 0) {
            t << "      SI_Texture2D " << n << ".Material." << n << ".texture.map\n      {\n         \""
              << o.textureFile << "\";\n         3;\n         " << img.width() << ';' << img.height()
              << ";\n         0;" << img.width() - 1 << ";0;" << img.height() - 1
              << ";\n         0;\n         1;1;\n         0;0;\n         1.0;1.0;\n         0.0;0.0;\n"
                 "         1.0,0.0,0.0,0.0,\n         0.0,1.0,0.0,0.0,\n         0.0,0.0,1.0,0.0,\n"
                 "         0.0,0.0,0.0,1.0;;\n         3;\n         1.0;\n";
            for (int k = 0; k < 6; ++k)
                t << "         0.0;\n";
            t << "      }\n";
        }
    }
    t << "   }\n";
}

// The lines of one face list: "a, b, c, " per face, with 'indent' blanks first.
template<size_t N>
void writeIndexLines(TextOut & t, std::vector<Mat<uint32_t, N, 1>> const & faces, char const * indent)
{
    for (auto const & f : faces) {
        t << indent;
        for (size_t k = 0; k < N; ++k)
            t << f[k] << ", ";
        t << '\n';
    }
}

// Writes the arrays of one shape: positions, normals and, with hasUvs, UVs, each led by its length
// and its name. The number of arrays must match the count the caller has already written, 3 with
// UVs and 2 without. The ind string is the indentation put before the lines.
void writeShapeValues(TextOut & t, std::vector<Vec3F> const & verts, std::vector<Vec3F> const & normals,
                      std::vector<Vec2F> const & uvs, bool hasUvs, bool indexed, char const * ind)
{
    // An indexed shape puts the element number before its values, "0, " then "1, " and so on; an
    // ordered one relies on position alone.
    auto prefix = [&](uint64_t k) {
        t << ind;
        if (indexed)
            t << k << ", ";
    };
    t << "\n" << ind << uint64_t(verts.size()) << ",\n" << ind << "\"POSITION\",\n";
    for (size_t k = 0; k < verts.size(); ++k) {
        prefix(k);
        t << FloatF6{verts[k][0]} << ", " << FloatF6{verts[k][1]} << ", " << FloatF6{verts[k][2]} << ",\n";
    }
    t << "\n" << ind << uint64_t(normals.size()) << ",\n" << ind << "\"NORMAL\",\n";
    for (size_t k = 0; k < normals.size(); ++k) {
        prefix(k);
        t << FloatF6{normals[k][0]} << ", " << FloatF6{normals[k][1]} << ", " << FloatF6{normals[k][2]} << ",\n";
    }
    if (hasUvs) {
        t << "\n" << ind << uint64_t(uvs.size()) << ",\n" << ind << "\"TEX_COORD_UV\",\n";
        for (size_t k = 0; k < uvs.size(); ++k) {
            prefix(k);
            t << FloatF6{uvs[k][0]} << ", " << FloatF6{uvs[k][1]} << ", \n";
        }
    }
}

// Writes the model of object i: the base shape, a triangle list, a quad list and, if there are
// morphs, the shape animation. An empty face list is left out altogether. The index i must be the
// object's position in base, because it also selects the object in each morph target.
void writeModel(TextOut & t, VffObjectC const & o, size_t i, std::vector<VffMultiObjectC> const * morphTargets)
{
    std::string const & n = o.name;
    UvMode const mode = uvMode(o);
    bool const hasUvs = mode != UvMode::none;
    // The count and the attribute string both follow from hasUvs, so the shapes and the face lists
    // agree on whether UVs are present.
    char const * const r = hasUvs ? "3," : "2,";
    char const * const l = hasUvs ? "\"NORMAL|TEX_COORD_UV\"," : "\"NORMAL\",";
    t << "SI_Model MDL-" << n << "\n{\n   SI_Transform SRT-" << n
      << "\n   {\n      1.0, 1.0, 1.0, \n      0.0, 0.0, 0.0, \n      0.0, 0.0, 0.0, \n   }\n\n"
         "   SI_GlobalMaterial\n   {\n      \""
      << n << "\",\n      \"BRANCH\",\n   }\n\n   SI_Visibility\n   {\n      1, \n   }\n\n   SI_Mesh MSH-" << n
      << "\n   {\n      SI_Shape SHP-" << n << "-ORG\n      {\n         " << r << "\n         \"ORDERED\",\n";
    writeShapeValues(t, o.verts, vertNormals(o, o.verts), o.uvs, hasUvs, false, "         ");
    t << "      }\n";
    if (!o.tris.empty()) {
        t << "\n      SI_TriangleList " << n << "\n      {\n         " << uint64_t(o.tris.size()) << ",\n         " << l
          << "\n         \"" << n << "\",\n\n";
        // The same rows are written twice, first as position indices and then as normal indices,
        // because there is one normal per vertex.
        writeIndexLines(t, o.tris, "         ");
        t << '\n';
        writeIndexLines(t, o.tris, "         ");
        if (hasUvs) {
            t << '\n';
            // With one UV per vertex the vertex indices serve as UV indices too; otherwise the
            // object's own UV index list is written.
            writeIndexLines(t, mode == UvMode::perVertex ? o.tris : o.triUvInds, "         ");
        }
        t << "      }\n";
    }
    if (!o.quads.empty()) {
        // Unlike the triangle list, a polygon list states the total number of corners and then the
        // corner count of each face: 5 quads give 20, followed by five rows of "4,".
        t << "\n      SI_PolygonList " << n << "\n      {\n         " << uint64_t(o.quads.size()) << ",\n         " << l
          << "\n         \"" << n << "\",\n         " << uint64_t(4 * o.quads.size()) << ",\n";
        for (size_t q = 0; q < o.quads.size(); ++q)
            t << "         4,\n";
        t << '\n';
        writeIndexLines(t, o.quads, "         ");
        t << '\n';
        writeIndexLines(t, o.quads, "         ");
        if (hasUvs) {
            t << '\n';
            writeIndexLines(t, mode == UvMode::perVertex ? o.quads : o.quadUvInds, "         ");
        }
        t << "      }\n";
    }
    // A null pointer and an empty list both mean no animation.
    size_t const m = morphTargets ? morphTargets->size() : 0;
    if (m > 0) {
        t << "\n      SI_ShapeAnimation SHPANIM-" << n << "\n      {\n         \"LINEAR\",\n         "
          << uint64_t(m + 1) << ",\n";
        // Shape 0 is the base and shape s is morph target s - 1, so m morphs give m + 1 shapes.
        for (size_t s = 0; s <= m; ++s) {
            std::vector<Vec3F> const & verts = s == 0 ? o.verts : (*morphTargets)[s - 1].objects[i].verts;
            t << "\n         SI_Shape SHP-" << n << '-' << uint64_t(s) << "\n         {\n            " << r
              << "\n            \"INDEXED\",\n";
            // Normals are computed anew from the moved vertices, while faces and UVs stay those of
            // the base object.
            writeShapeValues(t, verts, vertNormals(o, verts), o.uvs, hasUvs, true, "            ");
            t << "         }\n";
        }
        t << "\n         SI_FCurve " << n << "-SHPANIM-1\n         {\n            \"" << n
          << "\",\n            \"SHPANIM-1\",\n            \"LINEAR\",\n            1,1,\n            "
          << uint64_t(m + 1) << ",\n";
        // Frame f + 1 selects shape f. With 2 morphs the keys are 1 to 0.0, 2 to 1.0 and 3 to 2.0,
        // so the first frame shows the base.
        for (size_t f = 0; f <= m; ++f)
            t << "            " << uint64_t(f + 1) << ", " << uint64_t(f) << ".0,\n";
        t << "         }\n      }\n";
    }
    t << "   }\n}\n\n";
}

}
}

// Fixed notation with six decimals, independent of the locale: 0.1f gives "0.100000", and a tiny
// value such as 1e-8 gives "0.000000".
std::string xsiFloat(float x)
{
    // The longest finite result has a sign, 39 digits, the point and 6 decimals, 47 characters in
    // all, so the buffer suffices. to_chars adds no terminating zero, hence the string is built
    // from res.ptr.
    char buf[64];
    auto const res = std::to_chars(buf, buf + sizeof(buf), x, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

// Writes names as they stand, so the caller must supply unique single-token object names, as
// saveXsi does. Each morph target must have its objects in the order of base. The morph pointer
// may be null.
void saveXsiFile(String8 const & path, VffMultiObjectC const & base, std::vector<VffMultiObjectC> const * morphTargets,
                 std::string const & appName)
{
    ExportPath const out = exportPath(path);
    VY_LOCAL::SceneStats const stats = VY_LOCAL::sceneStats(base);
    size_t const m = morphTargets ? morphTargets->size() : 0;
    saveFileAtomic(
        out.withExt("xsi"),
        [&](std::ostream & os) {
            TextOut t(os);
            VY_LOCAL::writeHeader(t, stats, m, appName);
            // The library opens with its number of materials, one per object, textured or not.
            t << "SI_MaterialLibrary MATLIB-scene1\n{\n   " << uint64_t(base.objects.size()) << ",\n";
            for (VffObjectC const & o : base.objects)
                VY_LOCAL::writeMaterial(t, o, out.dir);
            t << "}\n\n";
            for (size_t i = 0; i < base.objects.size(); ++i)
                VY_LOCAL::writeModel(t, base.objects[i], i, morphTargets);
            t.flush();
        },
        "Error writing XSI file");
}

void saveXsi(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    VffExportC form = toVffMultiObjects(meshes, path, imgFormat, 0);
    // Template names are single tokens and models are found by name: identifiers, unique.
    UniqueNames names;
    // The name is copied to the same position in every morph target, so base and targets keep
    // matching names.
    for (size_t i = 0; i < form.base.objects.size(); ++i) {
        std::string const name = names.take(identifierSafe(String8(form.base.objectName(int32_t(i))), "Object")).m_str;
        form.base.objects[i].name = name;
        for (VffMultiObjectC & target : form.morphTargets)
            target.objects[i].name = name;
    }
    // An empty target list is passed as null, the form for a scene without morphs.
    saveXsiFile(path, form.base, form.morphTargets.empty() ? nullptr : &form.morphTargets, "Veyrane");
}

}
