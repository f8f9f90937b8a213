/*
 * Writes meshes as a text FBX 7.4 file, with one image file per textured surface. saveFbx checks
 * the vertex counts, numbers all objects and saves the images before it opens the document. The
 * objects themselves hold no links: the Connections section at the end builds the hierarchy from
 * the numbers. Those are kept in a list of MeshIds that runs parallel to the meshes, their morphs
 * and their surfaces, so the loops that number, write and connect must all use the same order.
 */
#include "export/Vy3dMeshFbx.hpp"

#include "core/VyException.hpp"
#include "export/VyExportText.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

// Objects of one surface. Ids start at 1, so a texture id of 0 can mean that there is none; both
// writeSurfaceObjects and the connection loop test for that.
struct SurfIds
{
    uint64_t material = 0, texture = 0, video = 0; // texture and video 0 when untextured
    // The bare file name without a directory, since the image lies beside the document. It stays
    // empty for an untextured surface.
    String8 mapName;
};

// Each morph has its own set of three objects, connected as shape to channel, channel to deformer
// and deformer to geometry.
struct MorphIds
{
    uint64_t shape = 0, deformer = 0, channel = 0;
};

struct MeshIds
{
    uint64_t model = 0, geometry = 0;
    // Entry k belongs to morph k of the mesh.
    std::vector<MorphIds> morphs;
    // Entry j belongs to surface j, with an entry for untextured surfaces too, so that the index
    // stays aligned.
    std::vector<SurfIds> surfs;
};

// Writes "a: " followed by the elements separated by ",".
template<class F>
void writeArray(TextOut & t, size_t n, F elem)
{
    // An element may be several numbers: the callers pass vectors whose components they separate
    // themselves. The count after the "*" is therefore written by the caller, as 3 * n for
    // vectors. With n = 0 only the "a: " remains.
    t << "a: ";
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            t << ',';
        elem(i);
    }
}

// Writes the scene node and the geometry of one mesh. The corner list, the UV indices and the
// material indices are matched by position alone, so all three go surface by surface, triangles
// before quads.
void writeModelAndGeometry(TextOut & t, Mesh const & mesh, size_t i, MeshIds const & ids)
{
    String8 const name = quotedTextSafe(mesh.name);
    t << "\tModel: " << ids.model << ", \"Model::" << name
      << "\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
         "\t\t\tP: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
         "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n"
         "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,0\n\t\t}\n"
         "\t\tShading: T\n\t\tCulling: \"CullingOff\"\n\t}\n\tGeometry: "
      << ids.geometry << ", \"Geometry::" << name << "\" , \"Mesh\" {\n\t\tVertices: *"
      << uint64_t(3 * mesh.verts.size()) << " {\n\t\t\t";
    writeArray(t, mesh.verts.size(), [&](size_t k) {
        Vec3F const & v = mesh.verts[k];
        t << g7(v[0]) << ',' << g7(v[1]) << ',' << g7(v[2]);
    });
    // The announced length of both the vertex and the UV index lists: 2 triangles and 1 quad make
    // 6 + 4 = 10.
    uint64_t const numCorners = 3 * mesh.numTris() + 4 * mesh.numQuads();
    t << "\n\t\t}\n\t\tPolygonVertexIndex: *" << numCorners << " {\n\t\t\ta: ";
    bool first = true;
    // FBX has no list of polygon sizes; the last corner of each polygon is marked by writing -v -
    // 1 in place of v. The quad 4,5,6,7 becomes 4,5,6,-8. Subtracting 1 makes vertex 0
    // recognisable too, as -1.
    auto corner = [&](uint32_t v, bool last) {
        if (!first)
            t << ',';
        first = false;
        // Widened before the negation, because v is unsigned and would wrap around.
        if (last)
            t << -int64_t(v) - 1;
        else
            t << v;
    };
    for (Surf const & surf : mesh.surfaces) {
        for (Vec3UI const & f : surf.tris.vertInds)
            for (size_t k = 0; k < 3; ++k)
                corner(f[k], k == 2);
        for (Vec4UI const & f : surf.quads.vertInds)
            for (size_t k = 0; k < 4; ++k)
                corner(f[k], k == 3);
    }
    // One normal per vertex in vertex order, which is what "ByVertice" with "Direct" declares, so
    // no index list is needed.
    std::vector<Vec3F> const normals = cVertNormals(mesh.surfaces, mesh.verts).vertNormals;
    t << "\n\t\t}\n\t\tGeometryVersion: 124\n\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 102\n"
         "\t\t\tName: \"\"\n\t\t\tMappingInformationType: \"ByVertice\"\n"
         "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: *"
      << uint64_t(3 * normals.size()) << " {\n\t\t\t\t";
    writeArray(t, normals.size(), [&](size_t k) {
        Vec3F const & n = normals[k];
        t << g7(n[0]) << ',' << g7(n[1]) << ',' << g7(n[2]);
    });
    t << "\n\t\t\t}\n\t\t}\n";
    // A mesh without UVs has no UV layer: an index list into an empty UV list is no valid
    // FBX. A surface without UV indices in a mesh with UVs maps its corners to UV 0.
    bool const uvs = !mesh.uvs.empty();
    if (uvs) {
        // writeSurfaceObjects names this UV set in the texture's UVSet property, so "UVs" plus the
        // mesh index must stay the same in both places.
        t << "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"UVs" << uint64_t(i)
          << "\"\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
             "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tUV: *"
          << uint64_t(2 * mesh.uvs.size()) << " {\n\t\t\t\t";
        writeArray(t, mesh.uvs.size(), [&](size_t k) { t << g7(mesh.uvs[k][0]) << ',' << g7(mesh.uvs[k][1]); });
        t << "\n\t\t\t}\n\t\t\tUVIndex: *" << numCorners << " {\n\t\t\t\ta: ";
        // The flag is shared with the corner list above, which left it false; without the reset
        // this list would begin with a comma.
        first = true;
        auto uvCorner = [&](uint32_t v) {
            if (!first)
                t << ',';
            first = false;
            t << v;
        };
        // A number is written for each corner even where a surface has no UV indices, or the list
        // would fall short of numCorners and shift the UVs of later surfaces. The end marker of
        // the vertex list is not used here.
        for (Surf const & surf : mesh.surfaces) {
            for (size_t f = 0; f < surf.tris.size(); ++f)
                for (size_t k = 0; k < 3; ++k)
                    uvCorner(surf.tris.hasUvs() ? surf.tris.uvInds[f][k] : 0u);
            for (size_t f = 0; f < surf.quads.size(); ++f)
                for (size_t k = 0; k < 4; ++k)
                    uvCorner(surf.quads.hasUvs() ? surf.quads.uvInds[f][k] : 0u);
        }
        t << "\n\t\t\t}\n\t\t}\n";
    }
    t << "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
         "\t\t\tMappingInformationType: \"ByPolygon\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
         "\t\t\tMaterials: *"
      << mesh.numTris() + mesh.numQuads() << " {\n\t\t\t\ta: ";
    first = true;
    // One entry per polygon with the surface's index within the mesh: two facets in surface 0 and
    // one in surface 1 give 0,0,1. The index counts the materials connected to the model, so
    // saveFbx must connect them in surface order.
    for (size_t j = 0; j < mesh.surfaces.size(); ++j)
        for (size_t f = 0; f < mesh.surfaces[j].numTris() + mesh.surfaces[j].numQuads(); ++f) {
            if (!first)
                t << ',';
            first = false;
            t << uint64_t(j);
        }
    t << "\n\t\t\t}\n\t\t}\n\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n"
         "\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
    // The layer may list only elements written above, so the UV entry depends on the same flag.
    if (uvs)
        t << "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n"
             "\t\t\t}\n";
    t << "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n"
         "\t\t\t}\n\t\t}\n\t}\n";
}

// Writes each morph as a sparse shape plus the deformer and channel that drive it. The shape holds
// offsets from the base mesh, and only for the vertices in the morph's delta list.
void writeMorphs(TextOut & t, Mesh const & mesh, MeshIds const & ids)
{
    for (size_t k = 0; k < mesh.numMorphs(); ++k) {
        SparseMorph const morph = mesh.getDeltaMorph(k);
        String8 const name = quotedTextSafe(morph.name);
        MorphIds const & m = ids.morphs[k];
        t << "\tGeometry: " << m.shape << ", \"Geometry::" << name
          << "\", \"Shape\" {\n\t\tVersion: 100\n\t\tIndexes: *" << uint64_t(morph.deltas.size()) << " {\n\t\t\t";
        // The indexes and the offsets below are parallel: 2 deltas give 2 indexes and 6 numbers,
        // in the same order.
        writeArray(t, morph.deltas.size(), [&](size_t e) { t << morph.deltas[e].idx; });
        t << "\n\t\t}\n\t\tVertices: *" << uint64_t(3 * morph.deltas.size()) << " {\n\t\t\t";
        writeArray(t, morph.deltas.size(), [&](size_t e) {
            Vec3F const & d = morph.deltas[e].vec;
            t << g7(d[0]) << ',' << g7(d[1]) << ',' << g7(d[2]);
        });
        // DeformPercent is 0, so the mesh opens in its base shape.
        t << "\n\t\t}\n\t}\n\tDeformer: " << m.deformer << ", \"Deformer::" << name
          << "\", \"BlendShape\" {\n\t\tVersion: 100\n\t}\n\tDeformer: " << m.channel << ", \"SubDeformer::" << name
          << "\", \"BlendShapeChannel\" {\n\t\tVersion: 100\n\t\tDeformPercent: 0\n"
             "\t\tFullWeights: *1 {\n\t\t\ta: 10\n\t\t}\n\t}\n";
    }
}

// Writes the material of surface j of mesh i and, if it has a map, the texture and the video clip
// that names the image file.
void writeSurfaceObjects(TextOut & t, size_t i, size_t j, SurfIds const & s)
{
    String8 const label = toStr(uint64_t(i)) + "_" + toStr(uint64_t(j));
    t << "\tMaterial: " << s.material << ", \"Material::Material" << label
      << "\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t\tMultiLayer: 0\n"
         "\t\tProperties70:  {\n\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\",0,0,0\n"
         "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",1,1,1\n"
         "\t\t\tP: \"Emissive\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
         "\t\t\tP: \"Ambient\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
         "\t\t\tP: \"Diffuse\", \"Vector3D\", \"Vector\", \"\",1,1,1\n"
         "\t\t\tP: \"Opacity\", \"double\", \"Number\", \"\",1\n\t\t}\n\t}\n";
    // Without a map the material stands alone; saveFbx skips the same two connections by the same
    // test.
    if (s.texture == 0)
        return;
    t << "\tTexture: " << s.texture << ", \"Texture::Texture" << label
      << "\", \"TextureVideoClip\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
         "\t\tTextureName: \"Texture::Texture"
      << label
      << "\"\n\t\tProperties70:  {\n\t\t\tP: \"CurrentTextureBlendMode\", \"enum\", \"\", \"\",0\n"
         "\t\t\tP: \"UVSet\", \"KString\", \"\", \"\", \"UVs"
      << uint64_t(i) << "\"\n\t\t\tP: \"UseMaterial\", \"bool\", \"\", \"\",1\n\t\t}\n\t\tMedia: \"Video::Video"
      << label << "\"\n\t\tFileName: \"" << s.mapName << "\"\n\t\tRelativeFilename: \"" << s.mapName
      << "\"\n\t\tModelUVTranslation: 0,0\n\t\tModelUVScaling: 1,1\n\t\tTexture_Alpha_Source: \"None\"\n"
         "\t\tCropping: 0,0,0,0\n\t}\n";
    t << "\tVideo: " << s.video << ", \"Video::Video" << label
      << "\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tProperties70:  {\n"
         "\t\t\tP: \"Path\", \"KString\", \"XRefUrl\", \"\", \""
      << s.mapName << "\"\n\t\t}\n\t\tUseMipMap: 0\n\t\tFilename: \"" << s.mapName << "\"\n\t\tRelativeFilename: \""
      << s.mapName << "\"\n\t}\n";
}

// Links one object to another, child first. Parent 0 is the scene root.
void connectOO(TextOut & t, uint64_t child, uint64_t parent) { t << "\tC: \"OO\", " << child << ',' << parent << '\n'; }

// Links an object to a named property of the parent rather than to the parent as a whole.
void connectOP(TextOut & t, uint64_t child, uint64_t parent, char const * prop)
{
    t << "\tC: \"OP\", " << child << ',' << parent << ", \"" << prop << "\"\n";
}

}
}

void saveFbx(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    // The assertion and the vertex check come before any image is saved, so either failure leaves
    // no files behind.
    VY_ASSERT_M(!meshes.empty(), "FBX export of an empty mesh list");
    // The limit keeps each corner within a signed 32-bit number: with 0x7FFFFFFF vertices the
    // highest index is 0x7FFFFFFE, and its end marker -0x7FFFFFFF still fits.
    for (Mesh const & mesh : meshes)
        if (mesh.verts.size() > 0x7FFFFFFFu)
            throwFormatLimit("FBX", "at most 2,147,483,647 vertices per mesh (signed 32-bit indices)",
                             path + ": " + toStr(uint64_t(mesh.verts.size())) + " vertices");
    ExportPath const out = exportPath(path);
    String8 const stem = fileStemSafe(out.base);
    // Ids from one counter in writing order; 0 is the scene root.
    uint64_t nextId = 1;
    std::vector<VY_LOCAL::MeshIds> ids(meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
        Mesh const & mesh = meshes[i];
        // One mesh with one morph and one textured surface gets model 1, geometry 2, shape 3,
        // deformer 4 and channel 5; the loop below continues with material 6, texture 7 and video
        // 8.
        ids[i].model = nextId++;
        ids[i].geometry = nextId++;
        for (size_t k = 0; k < mesh.numMorphs(); ++k) {
            VY_LOCAL::MorphIds m;
            m.shape = nextId++;
            m.deformer = nextId++;
            m.channel = nextId++;
            ids[i].morphs.push_back(m);
        }
    }
    for (size_t i = 0; i < meshes.size(); ++i)
        for (size_t j = 0; j < meshes[i].surfaces.size(); ++j) {
            VY_LOCAL::SurfIds s;
            s.material = nextId++;
            std::shared_ptr<ImgRgba8> const & map = meshes[i].surfaces[j].material.albedoMap;
            // Each textured surface gets its own file, named by mesh and surface index, even when
            // several surfaces share one image object.
            if (map) {
                s.texture = nextId++;
                s.video = nextId++;
                s.mapName = stem + toStr(uint64_t(i)) + "_" + toStr(uint64_t(j)) + "." + imgFormat;
                saveImage(*map, out.dir + s.mapName);
            }
            ids[i].surfs.push_back(s);
        }
    saveFileAtomic(
        out.withExt("fbx"),
        [&](std::ostream & os) {
            TextOut t(os);
            t << "; FBX 7.4.0 project file\n; Created by Veyrane\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                 "\tFBXVersion: 7400\n}\nDefinitions:  {\n\tVersion: 100\n\tObjectType: \"Model\" {\n\t}\n"
                 "\tObjectType: \"Geometry\" {\n\t}\n\tObjectType: \"Material\" {\n\t}\n"
                 "\tObjectType: \"Texture\" {\n\t}\n\tObjectType: \"Video\" {\n\t}\n"
                 "\tObjectType: \"Deformer\" {\n\t}\n}\nObjects:  {\n";
            for (size_t i = 0; i < meshes.size(); ++i) {
                VY_LOCAL::writeModelAndGeometry(t, meshes[i], i, ids[i]);
                VY_LOCAL::writeMorphs(t, meshes[i], ids[i]);
            }
            // Materials, textures and videos follow the geometries of all meshes, in the order in
            // which their ids were given out.
            for (size_t i = 0; i < meshes.size(); ++i)
                for (size_t j = 0; j < meshes[i].surfaces.size(); ++j)
                    VY_LOCAL::writeSurfaceObjects(t, i, j, ids[i].surfs[j]);
            t << "}\nConnections: {\n";
            for (size_t i = 0; i < meshes.size(); ++i) {
                VY_LOCAL::connectOO(t, ids[i].model, 0);
                // Each line attaches one step of the morph to the next, up to the geometry it
                // deforms.
                for (VY_LOCAL::MorphIds const & m : ids[i].morphs) {
                    VY_LOCAL::connectOO(t, m.shape, m.channel);
                    VY_LOCAL::connectOO(t, m.channel, m.deformer);
                    VY_LOCAL::connectOO(t, m.deformer, ids[i].geometry);
                }
            }
            for (size_t i = 0; i < meshes.size(); ++i) {
                VY_LOCAL::connectOO(t, ids[i].geometry, ids[i].model);
                // The order matters: the material connected j-th to the model is the one that
                // entry j of the geometry's material list selects.
                for (size_t j = 0; j < meshes[i].surfaces.size(); ++j) {
                    VY_LOCAL::SurfIds const & s = ids[i].surfs[j];
                    VY_LOCAL::connectOO(t, s.material, ids[i].model);
                    if (s.texture == 0)
                        continue;
                    VY_LOCAL::connectOP(t, s.texture, s.material, "DiffuseColor");
                    VY_LOCAL::connectOO(t, s.video, s.texture);
                    // The same texture also drives transparency if any pixel's alpha is below 254,
                    // so an image with nothing but 254 and 255 counts as opaque. The map can be
                    // dereferenced here because a non-zero texture id was only given where one
                    // exists.
                    if (imgAnyAlphaBelow(*meshes[i].surfaces[j].material.albedoMap, 254))
                        VY_LOCAL::connectOP(t, s.texture, s.material, "TransparentColor");
                }
            }
            t << "}\n";
            t.flush();
        },
        "Error writing FBX file");
}

}
