/*
 * Splits meshes into one object per surface, each with its own copy of the vertices and UVs.
 * toVffMultiObjects builds this set, saves the colour maps on the way, then clones the set once
 * per morph name and exchanges only the vertices. perVertexUvs is a separate step for writers that
 * hold one UV per vertex; makeUvsPerVertex runs it over a set in place. Base and morph targets are
 * matched by object index alone, so both must keep the same order.
 */
#include "export/Vy3dMeshLegacy.hpp"

#include "core/VyException.hpp"
#include "export/VyExportText.hpp"
#include "image/VyImageIoStb.hpp"

#include <cstring>
#include <unordered_map>

namespace Vy {

VffObjectC const & VffMultiObjectC::obj(int32_t i) const
{
    if (i < 0 || size_t(i) >= objects.size())
        failAssertion(__FILE__, __LINE__, "object index " + toStr(i));
    return objects[size_t(i)];
}

std::string VffMultiObjectC::objectName(int32_t i) const
{
    VffObjectC const & o = obj(i);
    return o.name.empty() ? "Object" + std::to_string(i) : o.name;
}

// An object with facets whose UVs are already per vertex has empty index lists, fails the size
// test and stays as it is. The same holds for a second call.
void VffMultiObjectC::makeUvsPerVertex()
{
    for (VffObjectC & o : objects)
        if (o.triUvInds.size() == o.tris.size() && o.quadUvInds.size() == o.quads.size())
            o = perVertexUvs(o);
}

namespace {
namespace VY_LOCAL {

struct UvKey
{
    uint32_t vert, u, v; // float bits
    bool operator==(UvKey const &) const = default;
};

struct UvKeyHash
{
    size_t operator()(UvKey const & k) const
    {
        // u fills the upper half, so the shift folds it into the low bits as well. A collision
        // costs only time, since equality compares all three fields.
        uint64_t const h = (uint64_t(k.vert) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.u) << 32 | k.v);
        return size_t(h ^ (h >> 29));
    }
};

uint32_t floatKey(float f)
{
    if (f == 0.0f)
        return 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

}
}

// Only indices and UVs steer the splitting, not positions, so a base object and its morph target
// split alike and their vertex numbers still match. Each facet needs its UV indices;
// makeUvsPerVertex tests for them before it calls.
VffObjectC perVertexUvs(VffObjectC const & object)
{
    VffObjectC ret;
    ret.verts = object.verts;
    ret.tris = object.tris;
    ret.quads = object.quads;
    ret.textureFile = object.textureFile;
    ret.name = object.name;
    ret.uvs.assign(object.verts.size(), Vec2F(0.0f, 0.0f));
    std::vector<bool> used(object.verts.size(), false);
    // Keys compare the floats as floats: two UVs are one only when both values are equal
    // (0 and -0 alike, so the key takes 0 for both).
    std::unordered_map<VY_LOCAL::UvKey, uint32_t, VY_LOCAL::UvKeyHash> table;
    table.reserve(object.verts.size());
    // The first UV met stays with the vertex, further ones get a copy at the end: with 8 vertices,
    // vertex 5 met with (0,0), (1,0) and (1,0) again becomes 5, 8, 8. Each corner is visited once,
    // so v is still the original number when the key is made.
    auto visit = [&](uint32_t & v, uint32_t t) {
        Vec2F const uv = object.uvs[t];
        VY_LOCAL::UvKey const key{v, VY_LOCAL::floatKey(uv[0]), VY_LOCAL::floatKey(uv[1])};
        if (!used[v]) {
            ret.uvs[v] = uv;
            used[v] = true;
            table[key] = v;
            return;
        }
        auto const it = table.find(key);
        if (it != table.end()) {
            v = it->second;
            return;
        }
        uint32_t const added = uint32_t(ret.verts.size());
        ret.verts.push_back(object.verts[v]);
        ret.uvs.push_back(uv);
        table[key] = added;
        v = added;
    };
    for (size_t f = 0; f < ret.tris.size(); ++f)
        for (size_t k = 0; k < 3; ++k)
            visit(ret.tris[f][k], object.triUvInds[f][k]);
    for (size_t f = 0; f < ret.quads.size(); ++f)
        for (size_t k = 0; k < 4; ++k)
            visit(ret.quads[f][k], object.quadUvInds[f][k]);
    return ret;
}

namespace {
namespace VY_LOCAL {

String8 textureName(String8 const & stem, uint32_t maxBaseLen, uint64_t counter, String8 const & imgFormat)
{
    String8 const num = toStr(counter);
    std::string s = stem.m_str;
    if (maxBaseLen != 0) {
        // Stem and counter within maxBaseLen + 1 characters: "portrai0" ... "portrai9",
        // then "portra10", so names never collide when a later step shortens them.
        size_t const room = maxBaseLen + 1 > num.size() ? maxBaseLen + 1 - num.size() : 0;
        if (s.size() > room)
            s.resize(room);
    }
    return String8(s) + num + "." + imgFormat;
}

}
}

VffExportC toVffMultiObjects(std::vector<Mesh> const & meshes, String8 const & path, String8 const & imgFormat,
                             uint32_t maxBaseLen)
{
    ExportPath const out = exportPath(path);
    String8 const stem = fileStemSafe(out.base);
    uint64_t counter = 0;
    VffExportC ret;
    // Runs parallel to ret.base.objects: a mesh with two surfaces followed by one with none gives
    // 0, 0, 1. The morph loop finds an object's mesh through it.
    std::vector<size_t> meshOfObject;
    for (size_t m = 0; m < meshes.size(); ++m) {
        Mesh const & mesh = meshes[m];
        VffObjectC o;
        o.verts = mesh.verts;
        o.uvs = mesh.uvs;
        o.name = toAscii(mesh.name).m_str;
        if (mesh.surfaces.empty()) {
            ret.base.objects.push_back(std::move(o));
            meshOfObject.push_back(m);
            continue;
        }
        for (Surf const & surf : mesh.surfaces) {
            o.tris = surf.tris.vertInds;
            o.triUvInds = surf.tris.uvInds;
            o.quads = surf.quads.vertInds;
            o.quadUvInds = surf.quads.uvInds;
            o.textureFile.clear();
            if (surf.material.albedoMap) {
                String8 const name = VY_LOCAL::textureName(stem, maxBaseLen, counter++, imgFormat);
                saveImage(*surf.material.albedoMap, out.dir + name);
                o.textureFile = name.m_str;
            }
            ret.base.objects.push_back(o);
            meshOfObject.push_back(m);
        }
    }
    for (String8 const & name : morphNameSet(meshes)) {
        // A mesh without this morph keeps its base vertices, so the target has as many objects as
        // the base, in the same order.
        VffMultiObjectC target = ret.base;
        for (size_t k = 0; k < target.objects.size(); ++k) {
            Mesh const & mesh = meshes[meshOfObject[k]];
            Valid<size_t> const idx = mesh.findMorph(name);
            if (idx.valid())
                target.objects[k].verts = mesh.morphSingle(idx.val(), 1.0f);
        }
        ret.morphTargets.push_back(std::move(target));
        ret.morphNames.push_back(name.m_str);
    }
    return ret;
}

}
