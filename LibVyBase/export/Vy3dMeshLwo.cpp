/*
 * Writes a LightWave object file (LWO2, big-endian chunks) and a scene file (LWS, text) that loads
 * it. saveLwo turns the meshes into one object per surface and makes the names unique;
 * saveLwoLwsFile checks the format limits, lets lwoBytes build the whole object file in memory,
 * saves it and then writes the scene. All objects share one point list and one polygon list, so
 * local indices are shifted by running totals. The bounds found while the points are written set
 * the grid size of the scene.
 */
#include "export/Vy3dMeshLwo.hpp"

#include "core/VyException.hpp"
#include "export/VyExportText.hpp"
#include "io/VyFile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// This is the highest index; checkLimitsLwo therefore allows one more than this as a count.
constexpr uint32_t maxVx = 0xFFFFFF; // a VX holds 24 bits of index in its long form

void putId(std::string & out, char const * id) { out.append(id, 4); }

// The pad looks at the size of the whole buffer, so the string must start at an even offset. "UV"
// takes four bytes (two letters, terminator, pad), "abc" also four (three letters, terminator).
void putS0(std::string & out, std::string const & s)
{
    out += s;
    out.push_back(0);
    if (out.size() % 2 != 0)
        out.push_back(0);
}

// A first byte of 0xFF tells a reader that the long form follows, so the short form has to stop
// below 0xFF00: 65,279 is written as FE FF, 65,280 as FF 00 FF 00. An index above maxVx would run
// into the marker byte; checkLimitsLwo rules that out for points and polygons.
void putVx(std::string & out, uint32_t index)
{
    if (index < 0xFF00)
        putBe16(out, index);
    else
        putBe32(out, index | 0xFF000000u);
}

// LightWave's axes are left-handed, so points, and the morph offsets that are added to them, are
// written with z mirrored. Colours, sizes and other plain triples pass false.
void putVec(std::string & out, Vec3F const & v, bool negateZ)
{
    putBeF32(out, v[0]);
    putBeF32(out, v[1]);
    putBeF32(out, negateZ ? -v[2] : v[2]);
}

// A chunk: its id, a length patched when it ends, its data.
struct ChunkLwo
{
    std::string & out;
    // An offset and not a pointer, because the string may move its memory while the chunk's data
    // is appended.
    size_t lenAt;
    bool small; // a sub-chunk with a U2 length
    ChunkLwo(std::string & o, char const * id, bool subChunk) : out(o), small(subChunk)
    {
        putId(out, id);
        lenAt = out.size();
        if (small)
            putBe16(out, 0);
        else
            putBe32(out, 0);
    }
    // Must be called by hand, inner chunks before the outer one, or the length stays 0. It
    // excludes the id and the length field: a COLR of three floats and a short VX gets 14. No pad
    // byte is added here, so the data itself has to be of even size.
    void end()
    {
        size_t const len = out.size() - lenAt - (small ? 2 : 4);
        if (small) {
            VY_ASSERT_M(len <= 0xFFFF, "LWO sub-chunk too long");
            patchBe16(out, lenAt, uint32_t(len));
        } else {
            if (len > 0xFFFFFFFFu)
                throwFormatLimit("LightWave", "at most 4,294,967,295 bytes per chunk", toStr(uint64_t(len)) + " bytes");
            patchBe32(out, lenAt, uint32_t(len));
        }
    }
};

// The UV map's VMAP and VMAD chunks and the surface's VMAP sub-chunk find each other by this name
// alone, so with several objects each needs its own.
String8 uvMapName(size_t numObjects, size_t i)
{
    if (numObjects == 1)
        return "UV Texture";
    return "UV Texture " + toStrDigits(i, 2);
}

struct UvEntry
{
    uint32_t vert; // global
    Vec2F uv;
};

// clip is the number of a CLIP chunk, with 0 for no image, and an empty uvName means no UV map.
// With neither, the surface gets no texture block at all. name must equal the object's entry in
// TAGS, through which the polygons refer to the surface.
void writeSurf(std::string & out, std::string const & name, uint32_t clip, std::string const & uvName)
{
    ChunkLwo surf(out, "SURF", false);
    putS0(out, name);
    putS0(out, "");
    {
        ChunkLwo c(out, "COLR", true);
        putVec(out, Vec3F(1, 1, 1), false);
        // The VX after a value that can be animated is the number of its envelope; 0 stands for
        // none. The same holds for the other values below that end in such a VX.
        putVx(out, 0);
        c.end();
    }
    {
        ChunkLwo c(out, "SMAN", true);
        putBeF32(out, 1.5f);
        c.end();
    }
    {
        ChunkLwo c(out, "SIDE", true);
        putBe16(out, 1);
        c.end();
    }
    if (clip != 0 || !uvName.empty()) {
        ChunkLwo blok(out, "BLOK", true);
        {
            // IMAP is the header of the block and has to come first in it. Its own sub-chunks are
            // nested, so each of them ends before imap does.
            ChunkLwo imap(out, "IMAP", true);
            out.push_back(char(0x80));
            out.push_back(0);
            ChunkLwo chan(out, "CHAN", true);
            putId(out, "COLR");
            chan.end();
            ChunkLwo opac(out, "OPAC", true);
            putBe16(out, 0);
            putBeF32(out, 1.0f);
            putVx(out, 0);
            opac.end();
            ChunkLwo enab(out, "ENAB", true);
            putBe16(out, 1);
            enab.end();
            ChunkLwo nega(out, "NEGA", true);
            putBe16(out, 0);
            nega.end();
            imap.end();
        }
        {
            ChunkLwo tmap(out, "TMAP", true);
            for (char const * id : {"CNTR", "SIZE", "ROTA"}) {
                ChunkLwo c(out, id, true);
                putVec(out, std::string(id) == "SIZE" ? Vec3F(1, 1, 1) : Vec3F(0, 0, 0), false);
                putVx(out, 0);
                c.end();
            }
            ChunkLwo fall(out, "FALL", true);
            putBe16(out, 0);
            putVec(out, Vec3F(0, 0, 0), false);
            putVx(out, 0);
            fall.end();
            ChunkLwo oref(out, "OREF", true);
            putS0(out, "(none)");
            oref.end();
            ChunkLwo csys(out, "CSYS", true);
            putBe16(out, 0);
            csys.end();
            tmap.end();
        }
        // PROJ depends on the UV map and so does the VMAP sub-chunk further down, which names the
        // map; both are written under the same condition.
        if (!uvName.empty()) {
            ChunkLwo c(out, "PROJ", true);
            putBe16(out, 5);
            c.end();
        }
        {
            ChunkLwo c(out, "AXIS", true);
            putBe16(out, 2);
            c.end();
        }
        if (clip != 0) {
            ChunkLwo c(out, "IMAG", true);
            putVx(out, clip);
            c.end();
        }
        {
            ChunkLwo c(out, "WRAP", true);
            putBe16(out, 1);
            putBe16(out, 1);
            c.end();
        }
        for (char const * id : {"WRPW", "WRPH"}) {
            ChunkLwo c(out, id, true);
            putBeF32(out, 1.0f);
            putVx(out, 0);
            c.end();
        }
        if (!uvName.empty()) {
            ChunkLwo c(out, "VMAP", true);
            putS0(out, uvName);
            c.end();
        }
        {
            ChunkLwo c(out, "AAST", true);
            putBe16(out, 1);
            putBeF32(out, 1.0f);
            c.end();
        }
        {
            ChunkLwo c(out, "PIXB", true);
            putBe16(out, 1);
            c.end();
        }
        blok.end();
    }
    surf.end();
}

// The chunk order matters: vertex maps and polygons refer to the points before them, and PTAG and
// VMAD to the polygons before them. lo and hi return the bounds with z not mirrored.
// checkLimitsLwo has to run first, since the totals here are 32-bit and the indices 24-bit.
std::string lwoBytes(VffMultiObjectC const & object, std::vector<VffMultiObjectC> const * morphTargets,
                     std::vector<std::string> const * morphNames, Vec3F & lo, Vec3F & hi)
{
    size_t const numObjects = object.objects.size();
    // Running totals with one extra entry for the sum. Objects of 8 and 4 vertices give vertBase
    // 0, 8, 12, so vertex 2 of object 1 becomes point 10.
    std::vector<uint32_t> vertBase(numObjects + 1, 0), polyBase(numObjects + 1, 0);
    for (size_t i = 0; i < numObjects; ++i) {
        VffObjectC const & o = object.objects[i];
        vertBase[i + 1] = vertBase[i] + uint32_t(o.verts.size());
        polyBase[i + 1] = polyBase[i] + uint32_t(o.tris.size() + o.quads.size());
    }
    std::string out;
    putId(out, "FORM");
    // Holds the place of the file length, which is known only at the end.
    putBe32(out, 0);
    putId(out, "LWO2");
    {
        // One tag per object in object order, because PTAG below uses the object's index as the
        // tag number.
        ChunkLwo c(out, "TAGS", false);
        for (size_t i = 0; i < numObjects; ++i)
            putS0(out, object.objectName(int32_t(i)));
        c.end();
    }
    {
        ChunkLwo c(out, "LAYR", false);
        putBe16(out, 0);
        putBe16(out, 0);
        putVec(out, Vec3F(0, 0, 0), true);
        putS0(out, "Layer");
        c.end();
    }
    float const big = std::numeric_limits<float>::max();
    // Starts inverted, so that the first real bounds replace it. If it is still inverted after the
    // loop, there was no vertex: lo and hi become 0 and no BBOX is written.
    Mat<float, 3, 2> box(big, -big, big, -big, big, -big);
    {
        ChunkLwo c(out, "PNTS", false);
        out.reserve(out.size() + 12 * size_t(vertBase[numObjects]));
        for (VffObjectC const & o : object.objects) {
            for (Vec3F const & v : o.verts)
                putVec(out, v, true);
            box = boundsUnion(box, pointBounds(o.verts));
        }
        c.end();
    }
    bool const anyVert = box.rc(0, 0) <= box.rc(0, 1);
    lo = anyVert ? Vec3F(box.rc(0, 0), box.rc(1, 0), box.rc(2, 0)) : Vec3F(0, 0, 0);
    hi = anyVert ? Vec3F(box.rc(0, 1), box.rc(1, 1), box.rc(2, 1)) : Vec3F(0, 0, 0);
    if (anyVert) {
        ChunkLwo c(out, "BBOX", false);
        // Mirroring swaps the ends of the z range: 1 to 4 becomes -4 to -1, hence -hi[2] in the
        // lower corner and -lo[2] in the upper one.
        putVec(out, Vec3F(lo[0], lo[1], -hi[2]), false);
        putVec(out, Vec3F(hi[0], hi[1], -lo[2]), false);
        c.end();
    }
    if (morphTargets && morphNames && morphTargets->size() == morphNames->size())
        for (size_t m = 0; m < morphTargets->size(); ++m) {
            VffMultiObjectC const & target = (*morphTargets)[m];
            if (target.objects.size() != numObjects)
                continue;
            // Collected apart from out, so that a morph without entries leaves no empty chunk
            // behind.
            std::string entries;
            for (size_t k = 0; k < numObjects; ++k) {
                VffObjectC const & b = object.objects[k];
                VffObjectC const & t = target.objects[k];
                // Offsets pair vertices by index, so an object whose vertex count differs from the
                // base is left out of this morph.
                if (t.verts.size() != b.verts.size())
                    continue;
                for (size_t j = 0; j < b.verts.size(); ++j) {
                    putVx(entries, vertBase[k] + uint32_t(j));
                    // A morph map holds offsets from the base, not positions. A z going from 1 to
                    // 3 is written as -2, which moves the mirrored point from -1 to -3.
                    putVec(entries, t.verts[j] - b.verts[j], true);
                }
            }
            if (entries.empty())
                continue;
            ChunkLwo c(out, "VMAP", false);
            putId(out, "MORF");
            putBe16(out, 3);
            putS0(out, (*morphNames)[m]);
            out += entries;
            c.end();
        }
    // UV maps: per vertex the UV of its last corner; the corners that differ go to a VMAD.
    std::vector<std::string> uvNames(numObjects);
    std::vector<std::vector<UvEntry>> uvMaps(numObjects);
    for (size_t i = 0; i < numObjects; ++i) {
        VffObjectC const & o = object.objects[i];
        std::vector<Vec2F> uv(o.verts.size(), Vec2F(0, 0));
        std::vector<bool> used(o.verts.size(), false);
        bool const perVertex =
            !o.uvs.empty() && o.uvs.size() == o.verts.size() && o.triUvInds.empty() && o.quadUvInds.empty();
        bool const indexed = o.triUvInds.size() == o.tris.size() && o.quadUvInds.size() == o.quads.size();
        // An object that fits neither case marks no vertex as used. Its map and its name then stay
        // empty, which also keeps it out of the VMAD loop and leaves the UV parts out of its
        // surface.
        if (perVertex) {
            uv = o.uvs;
            used.assign(o.verts.size(), true);
        } else if (indexed) {
            for (size_t f = 0; f < o.tris.size(); ++f)
                for (size_t k = 0; k < 3; ++k) {
                    uv[o.tris[f][k]] = o.uvs[o.triUvInds[f][k]];
                    used[o.tris[f][k]] = true;
                }
            for (size_t f = 0; f < o.quads.size(); ++f)
                for (size_t k = 0; k < 4; ++k) {
                    uv[o.quads[f][k]] = o.uvs[o.quadUvInds[f][k]];
                    used[o.quads[f][k]] = true;
                }
        }
        // Vertices that no corner uses get no entry. Going up in v keeps the list sorted by point
        // number, which the binary search for the VMAD relies on.
        for (size_t v = 0; v < o.verts.size(); ++v)
            if (used[v])
                uvMaps[i].push_back({vertBase[i] + uint32_t(v), uv[v]});
        if (uvMaps[i].empty())
            continue;
        uvNames[i] = uvMapName(numObjects, i).m_str;
        ChunkLwo c(out, "VMAP", false);
        putId(out, "TXUV");
        putBe16(out, 2);
        putS0(out, uvNames[i]);
        for (UvEntry const & e : uvMaps[i]) {
            putVx(out, e.vert);
            putBeF32(out, e.uv[0]);
            putBeF32(out, e.uv[1]);
        }
        c.end();
    }
    {
        ChunkLwo c(out, "POLS", false);
        putId(out, "FACE");
        for (size_t i = 0; i < numObjects; ++i) {
            VffObjectC const & o = object.objects[i];
            for (Vec3UI const & f : o.tris) {
                putBe16(out, 3);
                // Corners go out last to first, (a, b, c) as c, b, a, which reverses the winding.
                // The UV chunks name a point and a polygon, not a position within the polygon, so
                // they need no such reversal.
                for (size_t k = 3; k-- > 0;)
                    putVx(out, vertBase[i] + f[k]);
            }
            for (Vec4UI const & f : o.quads) {
                putBe16(out, 4);
                for (size_t k = 4; k-- > 0;)
                    putVx(out, vertBase[i] + f[k]);
            }
        }
        c.end();
    }
    {
        ChunkLwo c(out, "PTAG", false);
        putId(out, "SURF");
        // The polygon numbers follow the order in which POLS was written: object by object,
        // triangles before quads. Changing one loop without the other would give polygons the
        // wrong surface.
        for (size_t i = 0; i < numObjects; ++i)
            for (uint32_t p = polyBase[i]; p < polyBase[i + 1]; ++p) {
                putVx(out, p);
                putBe16(out, uint32_t(i));
            }
        c.end();
    }
    for (size_t i = 0; i < numObjects; ++i) {
        VffObjectC const & o = object.objects[i];
        // Objects with facets and one UV per vertex have empty index lists and are skipped here:
        // their VMAP already says everything.
        if (uvMaps[i].empty() || o.uvs.empty() || o.triUvInds.size() != o.tris.size() ||
            o.quadUvInds.size() != o.quads.size())
            continue;
        std::string entries;
        // Writes an entry only where the corner's UV differs from the one in the map. If vertex 5
        // has (0,0) in triangle 0 and (1,0) in triangle 3, the map holds (1,0) from the later
        // corner, and triangle 0 gets a VMAD entry with (0,0).
        auto corner = [&](uint32_t v, uint32_t t, uint32_t poly) {
            uint32_t const global = vertBase[i] + v;
            auto const it = std::lower_bound(uvMaps[i].begin(), uvMaps[i].end(), global,
                                             [](UvEntry const & e, uint32_t g) { return e.vert < g; });
            Vec2F const & uv = o.uvs[t];
            if (it != uvMaps[i].end() && it->vert == global && it->uv[0] == uv[0] && it->uv[1] == uv[1])
                return;
            putVx(entries, global);
            putVx(entries, poly);
            putBeF32(entries, uv[0]);
            putBeF32(entries, uv[1]);
        };
        for (size_t f = 0; f < o.tris.size(); ++f)
            for (size_t k = 0; k < 3; ++k)
                corner(o.tris[f][k], o.triUvInds[f][k], polyBase[i] + uint32_t(f));
        for (size_t f = 0; f < o.quads.size(); ++f)
            for (size_t k = 0; k < 4; ++k)
                corner(o.quads[f][k], o.quadUvInds[f][k], polyBase[i] + uint32_t(o.tris.size() + f));
        if (entries.empty())
            continue;
        ChunkLwo c(out, "VMAD", false);
        putId(out, "TXUV");
        putBe16(out, 2);
        putS0(out, uvNames[i]);
        out += entries;
        c.end();
    }
    for (size_t i = 0; i < numObjects; ++i)
        if (!object.objects[i].textureFile.empty()) {
            ChunkLwo c(out, "CLIP", false);
            // Clips are numbered from 1, since 0 tells writeSurf that there is no image. The calls
            // of writeSurf below must use the same i + 1.
            putBe32(out, uint32_t(i + 1));
            ChunkLwo stil(out, "STIL", true);
            putS0(out, object.objects[i].textureFile);
            stil.end();
            c.end();
        }
    for (size_t i = 0; i < numObjects; ++i)
        writeSurf(out, object.objectName(int32_t(i)), object.objects[i].textureFile.empty() ? 0 : uint32_t(i + 1),
                  uvNames[i]);
    if (out.size() - 8 > 0xFFFFFFFFu)
        throwFormatLimit("LightWave", "at most 4,294,967,295 bytes per file", toStr(uint64_t(out.size())) + " bytes");
    // The length counts everything after the FORM id and the length field itself, including the
    // LWO2 id.
    patchBe32(out, 4, uint32_t(out.size() - 8));
    return out;
}

// Counts in 64 bits over all objects, as they share one point list and one polygon list: several
// objects can break the limit together though each is within it.
void checkLimitsLwo(VffMultiObjectC const & object, String8 const & path)
{
    uint64_t verts = 0, polys = 0;
    for (VffObjectC const & o : object.objects) {
        verts += o.verts.size();
        polys += o.tris.size() + o.quads.size();
    }
    if (verts > maxVx + uint64_t(1) || polys > maxVx + uint64_t(1))
        throwFormatLimit("LightWave", "at most 16,777,216 points and 16,777,216 polygons (24-bit VX indices)",
                         path + ": " + toStr(verts) + " points, " + toStr(polys) + " polygons");
    if (object.objects.size() > 0xFFFF)
        throwFormatLimit("LightWave", "at most 65,535 surfaces (16-bit tag indices)",
                         path + ": " + toStr(uint64_t(object.objects.size())) + " surfaces");
}

}
}

uint64_t lwsGridSize(double a)
{
    uint64_t g = 1;
    while (a >= 10.0 && g < (uint64_t(1) << 60)) {
        a *= 0.1;
        g *= 10;
    }
    if (std::floor(a) >= 5.0)
        g *= 5;
    else if (std::floor(a) >= 2.0)
        g *= 2;
    return g;
}

// The two corners only supply the largest absolute coordinate, so their order and the sign of z
// make no difference. morphCount must equal the size of morphNames, because the count is written
// first and then every name. The names are put between quotes as they are and must already suit
// that.
void saveLws(String8 const & scenePath, String8 const & objectFileName, Vec3F cornerA, Vec3F cornerB,
             uint32_t layerCount, uint32_t morphCount, std::vector<std::string> const * morphNames)
{
    double maxAbs = 0.0;
    for (size_t k = 0; k < 3; ++k)
        maxAbs = std::max({maxAbs, std::abs(double(cornerA[k])), std::abs(double(cornerB[k]))});
    saveFileAtomic(
        scenePath,
        [&](std::ostream & os) {
            TextOut t(os);
            t << "LWSC\n3\n\nFirstFrame 1\nLastFrame 60\nFrameStep 1\nPreviewFirstFrame 0\nPreviewLastFrame 60\n"
                 "PreviewFrameStep 1\nCurrentFrame 0\nFramesPerSecond 30\n\n";
            for (uint32_t layer = 1; layer <= layerCount; ++layer) {
                t << "LoadObjectLayer " << layer << ' ' << quotedTextSafe(objectFileName)
                  << "\nShowObject 6 3\nObjectMotion\nNumChannels 9\n";
                // Nine channels with one key each: position and rotation (0 to 5) at 0, scale (6
                // to 8) at 1, so the object stands unchanged at the origin.
                for (uint32_t c = 0; c < 9; ++c)
                    t << "Channel " << c << "\n{ Envelope\n  1\n  Key " << (c < 6 ? "0" : "1")
                      << " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
                t << '\n';
                if (morphCount != 0 && morphNames) {
                    t << "Plugin DisplacementHandler 1 LW_MorphMixer\n"
                      << morphCount << "\n1\n{ Group\n  " << morphCount << "\n  \"Miscellaneous\"\n}\n";
                    for (std::string const & name : *morphNames)
                        t << "{ MorfForm\n  \"" << name
                          << "\"\n  0\n  { Envelope\n    1\n    Key 0 0 0 0 0 0 0 0 0\n    Behaviors 1 1\n  }\n}\n";
                    t << "EndPlugin\n";
                }
                t << "ShadowOptions 7\n\n";
            }
            t << "GridSize " << lwsGridSize(maxAbs) << '\n';
            t.flush();
        },
        "Error writing LightWave scene file");
}

// The limits are checked and the bytes built before a file is opened, so a limit error leaves
// neither an object file nor a scene file from this call. The scene names the object file without
// a directory, as both are saved side by side.
void saveLwoLwsFile(String8 const & path, VffMultiObjectC const & object,
                    std::vector<VffMultiObjectC> const * morphTargets, std::vector<std::string> const * morphNames)
{
    VY_LOCAL::checkLimitsLwo(object, path);
    ExportPath const out = exportPath(path);
    Vec3F lo, hi;
    std::string const bytes = VY_LOCAL::lwoBytes(object, morphTargets, morphNames, lo, hi);
    saveFileAtomic(
        out.withExt("lwo"), [&](std::ostream & os) { os.write(bytes.data(), std::streamsize(bytes.size())); },
        "Error while writing LWO file");
    uint32_t const morphCount = morphNames ? uint32_t(morphNames->size()) : 0;
    saveLws(out.withExt("lws"), out.base + ".lwo", lo, hi, 1, morphCount, morphNames);
}

void saveLwo(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    // With 0 as the length limit the texture names keep the full stem. The colour maps are saved
    // by this call, before the LightWave limits are checked.
    VffExportC form = toVffMultiObjects(meshes, path, imgFormat, 0);
    // Surface names are what the polygon tags refer to: two surfaces of one name would
    // share one surface description, so each gets a unique, string-safe name.
    UniqueNames surfNames(" ");
    for (size_t i = 0; i < form.base.objects.size(); ++i) {
        std::string const name = surfNames.take(quotedTextSafe(form.base.objectName(int32_t(i)))).m_str;
        form.base.objects[i].name = name;
        for (VffMultiObjectC & target : form.morphTargets)
            target.objects[i].name = name;
    }
    if (form.morphTargets.empty()) {
        saveLwoLwsFile(path, form.base, nullptr, nullptr);
        return;
    }
    UniqueNames morphNames(" ");
    std::vector<std::string> names;
    for (std::string name : form.morphNames) {
        // Only the first ": " becomes a dot: "Mouth: Open" is written as "Mouth.Open".
        size_t const at = name.find(": ");
        if (at != std::string::npos)
            name = name.substr(0, at) + "." + name.substr(at + 2); // (replace() trips GCC 12's -Wrestrict)
        // Made unique after the change above, since "A: B" and "A.B" end up the same. One name is
        // added per morph, because lwoBytes writes no morphs when names and targets differ in
        // number.
        names.push_back(morphNames.take(quotedTextSafe(String8(name))).m_str);
    }
    saveLwoLwsFile(path, form.base, &form.morphTargets, &names);
}

}
