/*
 * Builds a complete 3DS file in memory as nested, length-prefixed chunks and then writes it in one
 * atomic save. save3ds prepares the meshes and passes the converted form to vffSave3dsFile, which
 * checks the 16-bit counts first, because bytes3ds narrows them without looking again. bytes3ds
 * appends everything to one string: materials first, then the objects, whose faces refer to those
 * materials by name. A chunk's length is known only once its contents are there, so it is opened
 * with length 0 and patched at its end.
 */
#include "export/Vy3dMesh3ds.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "export/VyExportText.hpp"
#include "io/VyFile.hpp"

#include <algorithm>
#include <map>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Appends a 6-byte header (id, zero length) on construction; end() fills in the length. The start
// is kept as an offset, so it stays valid when the string reallocates. Call end() after the last
// byte of the contents, nested chunks included; without that call the length stays 0.
struct Chunk3ds
{
    std::string & out;
    size_t start;
    Chunk3ds(std::string & o, uint32_t id) : out(o), start(o.size())
    {
        putLe16(out, id);
        putLe32(out, 0);
    }
    void end()
    {
        // The length counts the header and the nested chunks: in putColour the inner chunk has 6 +
        // 3 = 9 bytes and the outer one 6 + 9 = 15.
        size_t const len = out.size() - start;
        if (len > 0xFFFFFFFFu)
            throwFormatLimit("3DS", "at most 4,294,967,295 bytes per chunk", toStr(uint64_t(len)) + " bytes");
        patchLe32(out, start + 2, uint32_t(len));
    }
};

void putName(std::string & out, std::string const & name)
{
    out += name;
    out.push_back(0);
}

void putColour(std::string & out, uint32_t id, unsigned char value)
{
    Chunk3ds c(out, id);
    Chunk3ds rgb(out, 0x0011);
    for (int k = 0; k < 3; ++k)
        out.push_back(char(value));
    rgb.end();
    c.end();
}

// The 8.3 name of an object's colour map.
std::string mapFileName(std::string const & textureFile)
{
    // Only the stem is cut, to 8 bytes, and the extension stays: "texture12_3.png" becomes
    // "texture1.png".
    size_t const dot = textureFile.find_last_of('.');
    std::string const base = dot == std::string::npos ? textureFile : textureFile.substr(0, dot);
    if (base.size() <= 8)
        return textureFile;
    return base.substr(0, 8) + (dot == std::string::npos ? std::string() : textureFile.substr(dot));
}

// A quad counts twice because bytes3ds writes it as two triangles.
uint64_t numFaces(VffObjectC const & o) { return o.tris.size() + 2 * o.quads.size(); }

void checkLimits3ds(VffMultiObjectC const & object, String8 const & path)
{
    for (size_t i = 0; i < object.objects.size(); ++i) {
        VffObjectC const & o = object.objects[i];
        String8 const what = path + ": object " + toStr(uint64_t(i)) + " (" + object.objectName(int32_t(i)) + ")";
        if (o.verts.size() > 0xFFFF)
            throwFormatLimit("3DS", "at most 65,535 vertices per object",
                             what + " has " + toStr(uint64_t(o.verts.size())) + " vertices");
        // 20,000 triangles and 25,000 quads make 70,000 faces and are refused, though the object
        // has only 45,000 facets.
        if (numFaces(o) > 0xFFFF)
            throwFormatLimit("3DS", "at most 65,535 triangles per object",
                             what + " has " + toStr(numFaces(o)) + " triangles");
    }
}

// Whether the object's UVs can be written as one per vertex, and says why not when it has
// UVs that cannot.
bool uvsPerVertex(VffObjectC const & o)
{
    if (o.uvs.size() == o.verts.size() && o.triUvInds.empty() && o.quadUvInds.empty())
        return !o.uvs.empty();
    // The comparison below reads both lists at the same f, so their sizes must agree first.
    if (o.triUvInds.size() != o.tris.size() || o.quadUvInds.size() != o.quads.size())
        return false;
    // A face record carries vertex indices only, so UV k has to belong to vertex k. One triangle
    // 0,1,2 with UV indices 0,1,3 rules out the whole object.
    bool same = o.uvs.size() == o.verts.size();
    for (size_t f = 0; same && f < o.tris.size(); ++f)
        same = o.tris[f] == o.triUvInds[f];
    for (size_t f = 0; same && f < o.quads.size(); ++f)
        same = o.quads[f] == o.quadUvInds[f];
    if (!same && !o.uvs.empty())
        outStreams << outEndl << "Skipping per-facet texture data";
    return same && !o.uvs.empty();
}

std::string bytes3ds(VffMultiObjectC const & object)
{
    std::string out;
    Chunk3ds main(out, 0x4D4D);
    {
        Chunk3ds version(out, 0x0002);
        putLe32(out, 3);
        version.end();
    }
    Chunk3ds editor(out, 0x3D3D);
    // Materials keyed by the map file name; the faces look their material up by the same
    // key, so what is written and what is referenced always agree.
    std::map<std::string, std::string> materials;
    std::vector<std::string> usedMaterialNames, usedObjectNames;
    for (size_t i = 0; i < object.objects.size(); ++i) {
        std::string const & tex = object.objects[i].textureFile;
        if (tex.empty())
            continue;
        std::string const key = mapFileName(tex);
        // The first object with a given map names its material. The test has to come before the
        // call, because unique3dsName also records the name as used.
        if (!materials.count(key))
            materials[key] = unique3dsName(object.objectName(int32_t(i)), usedMaterialNames);
    }
    for (auto const & [file, name] : materials) {
        Chunk3ds mat(out, 0xAFFF);
        Chunk3ds nameChunk(out, 0xA000);
        putName(out, name);
        nameChunk.end();
        putColour(out, 0xA010, 0);
        putColour(out, 0xA020, 255);
        putColour(out, 0xA030, 0);
        Chunk3ds map(out, 0xA200);
        Chunk3ds mapName(out, 0xA300);
        putName(out, file);
        mapName.end();
        map.end();
        mat.end();
    }
    for (size_t i = 0; i < object.objects.size(); ++i) {
        VffObjectC const & o = object.objects[i];
        Chunk3ds named(out, 0x4000);
        putName(out, unique3dsName(object.objectName(int32_t(i)), usedObjectNames));
        Chunk3ds mesh(out, 0x4100);
        uint32_t const n = uint32_t(o.verts.size());
        if (n != 0) {
            Chunk3ds verts(out, 0x4110);
            putLe16(out, n);
            for (Vec3F const & v : o.verts)
                for (size_t k = 0; k < 3; ++k)
                    putLeF32(out, v[k]);
            verts.end();
        }
        if (uvsPerVertex(o)) {
            Chunk3ds uvs(out, 0x4140);
            putLe16(out, uint32_t(o.uvs.size()));
            for (Vec2F const & uv : o.uvs) {
                putLeF32(out, uv[0]);
                putLeF32(out, uv[1]);
            }
            uvs.end();
        }
        uint32_t const f = uint32_t(numFaces(o));
        if (f != 0) {
            Chunk3ds faces(out, 0x4120);
            putLe16(out, f);
            auto face = [&](uint32_t a, uint32_t b, uint32_t c) {
                putLe16(out, a);
                putLe16(out, b);
                putLe16(out, c);
                putLe16(out, 7);
            };
            for (Vec3UI const & t : o.tris)
                face(t[0], t[1], t[2]);
            // Each quad is split along the diagonal from corner 0 to corner 2 with its winding
            // kept: 4,5,6,7 gives 4,5,6 and 4,6,7.
            for (Vec4UI const & q : o.quads) {
                face(q[0], q[1], q[2]);
                face(q[0], q[2], q[3]);
            }
            // This chunk and the material list lie inside the faces chunk, so faces.end() comes
            // after both.
            Chunk3ds smooth(out, 0x4150);
            for (uint32_t k = 0; k < f; ++k)
                putLe32(out, uint32_t(i + 1));
            smooth.end();
            if (!o.textureFile.empty()) {
                Chunk3ds faceMat(out, 0x4130);
                // at() finds the key because the first loop entered one for each non-empty
                // textureFile, using the same mapFileName.
                putName(out, materials.at(mapFileName(o.textureFile)));
                putLe16(out, f);
                for (uint32_t k = 0; k < f; ++k)
                    putLe16(out, k);
                faceMat.end();
            }
            faces.end();
        }
        mesh.end();
        named.end();
    }
    editor.end();
    main.end();
    return out;
}

}
}

std::string unique3dsName(std::string const & rawName, std::vector<std::string> & used)
{
    std::string name = quotedTextSafe(String8(rawName)).m_str;
    if (name.empty())
        name = "Object";
    auto isUsed = [&](std::string const & s) { return std::find(used.begin(), used.end(), s) != used.end(); };
    std::string candidate = name.substr(0, 10);
    // The counter replaces the tail of a long name: "LeftEyelash" is tried as "LeftEyelas", then
    // "LeftEyela1", and with a two-digit counter "LeftEyel10". A short "Head" just grows to
    // "Head1".
    for (uint64_t k = 1; isUsed(candidate); ++k) {
        std::string const num = std::to_string(k);
        candidate = name.substr(0, 10 - std::min<size_t>(num.size(), 10)) + num;
    }
    used.push_back(candidate);
    return candidate;
}

void vffSave3dsFile(String8 const & path, VffMultiObjectC const & object)
{
    VY_LOCAL::checkLimits3ds(object, path);
    std::string const bytes = VY_LOCAL::bytes3ds(object);
    saveFileAtomic(
        exportPath(path).withExt("3ds"),
        [&](std::ostream & os) { os.write(bytes.data(), std::streamsize(bytes.size())); },
        "Error while writing to 3DS file");
}

void save3ds(String8 const & path, std::vector<Mesh> meshes, String8 const & imgFormat)
{
    // The vector was taken by value, so the caller's meshes keep their morphs.
    for (Mesh & mesh : meshes) {
        mesh.deltaMorphs.clear();
        mesh.targetMorphs.clear();
    }
    VffExportC form = toVffMultiObjects(meshes, path, imgFormat, 7);
    // Has to precede the save: it can add vertices along UV seams, which the limit check must
    // count, and it provides the one-to-one layout that uvsPerVertex looks for.
    form.base.makeUvsPerVertex();
    vffSave3dsFile(path, form.base);
}

}
