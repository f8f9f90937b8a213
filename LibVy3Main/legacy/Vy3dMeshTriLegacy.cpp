/*
 * Reads a TRI file section by section into a new structure, checks it, and replaces the caller's
 * data only when all of that has succeeded. The reads follow the layout of the file, so their
 * order is fixed. Counts from the header size the lists, and the file must prove to hold enough
 * bytes before a list is resized. Indices and numbers are checked at the end, when the lists they
 * refer to are complete.
 */
#include "legacy/Vy3dMeshTriLegacy.hpp"

#include "core/VyException.hpp"
#include "legacy/VyBinaryFile.hpp"
#include "mesh/Vy3dMeshFileCheck.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <exception>

namespace Vy {

namespace {
namespace VY_LOCAL {

// At most one of the two forms is filled, depending on the file's label flag; a label of length 0
// leaves both empty.
struct Label
{
    String8 label8;
    std::u16string label16;
};

// The sign is tested before widening, as -1 would otherwise turn into a huge unsigned count.
uint64_t checkedCount(int32_t value, char const * what)
{
    if (value < 0)
        throwVyException("Negative count in TRI file", String8(what) + ": " + toStr(value));
    return static_cast<uint64_t>(value);
}

Label readLabel(BinaryFile & file, bool wide)
{
    Label ret;
    uint64_t const len = checkedCount(file.readValue<int32_t>(), "label length");
    if (len == 0)
        return ret;
    if (wide) {
        // The stored length includes a last unit that is dropped: length 5 gives 4 characters. The
        // return for length 0 above makes end() - 1 valid.
        std::vector<char16_t> const units = file.readList<char16_t>(len);
        ret.label16.assign(units.begin(), units.end() - 1);
    } else {
        std::vector<char> const chars = file.readList<char>(len);
        ret.label8 = triLabelFromBytes(std::string_view(chars.data(), chars.size() - 1));
    }
    return ret;
}

template<class Facet>
void checkIndices(std::vector<Facet> const & list, uint64_t count, char const * what)
{
    for (Facet const & f : list)
        for (uint32_t i : f.m)
            if (i >= count)
                throwVyException(String8(what) + " index exceeds its list", toStr(i) + ">=" + toStr(count));
}

void checkIndex(uint32_t idx, uint64_t count, char const * what)
{
    if (idx >= count)
        throwVyException(String8(what) + " index exceeds its list", toStr(idx) + ">=" + toStr(count));
}

// Every number of the data finite (a morph's offsets as its scale makes them).
void checkFinite(TriLegacyData const & d)
{
    checkFiniteList(d.positions, "position");
    checkFiniteList(d.uvs, "texture coordinate");
    // The weights are gathered into a list of their own because the check takes a plain list of
    // vectors.
    std::vector<Vec3F> weights;
    for (TriLegacySurfPoint const & sp : d.labelledSurfPoints)
        weights.push_back(sp.weights);
    checkFiniteList(weights, "surface point");
    // Testing the scaled offsets also catches overflow: a finite scale of 1e35 times 32767 is
    // already infinite in float.
    for (size_t m = 0; m < d.deltaMorphs.size(); ++m)
        checkFiniteList(d.deltaMorphs[m].deltas, "delta morph " + toStr(m) + ", vertex");
}

TriLegacyData readTriLegacy(BinaryFile & file)
{
    int32_t header[14];
    file.read(header, sizeof(header), 1);
    uint64_t const V = checkedCount(header[0], "vertex count");
    uint64_t const T = checkedCount(header[1], "triangle count");
    uint64_t const Q = checkedCount(header[2], "quad count");
    uint64_t const LV = checkedCount(header[3], "labelled vertex count");
    uint64_t const LS = checkedCount(header[4], "surface point count");
    uint64_t const X = checkedCount(header[5], "texture coordinate count");
    // This word holds flags, not a count, so a negative value is allowed. Bit 0 announces texture
    // coordinates, bit 1 selects 16-bit labels.
    uint32_t const E = static_cast<uint32_t>(header[6]);
    uint64_t const Md = checkedCount(header[7], "delta morph count");
    uint64_t const Ms = checkedCount(header[8], "target morph count");
    uint64_t const K = checkedCount(header[9], "target morph vertex total");
    bool const wide = (E & 2) != 0;

    TriLegacyData d;
    // The K positions of the target morphs follow the V mesh vertices in the same list. Both
    // counts are below 2^31, so the 64-bit sum cannot overflow.
    d.positions = file.readList<Vec3F>(V + K);
    d.tris = file.readList<Vec3UI>(T);
    d.quads = file.readList<Vec4UI>(Q);
    // An entry takes at least 8 bytes, 4 for the index and 4 for the label length. Asking first
    // keeps a false count in a short file from causing a huge allocation.
    file.requireBytes(LV, 8);
    d.labelledVerts.resize(static_cast<size_t>(LV));
    for (TriLegacyLabelledVert & lv : d.labelledVerts) {
        lv.vertIdx = file.readValue<uint32_t>();
        Label label = readLabel(file, wide);
        lv.label8 = std::move(label.label8);
        lv.label16 = std::move(label.label16);
        lv.wide = wide;
    }
    // The smallest entry is 4 bytes of index, 12 of weights and 4 of label length.
    file.requireBytes(LS, 20);
    d.labelledSurfPoints.resize(static_cast<size_t>(LS));
    for (TriLegacySurfPoint & sp : d.labelledSurfPoints) {
        sp.triEquivIdx = file.readValue<uint32_t>();
        sp.weights = file.readValue<Vec3F>();
        Label label = readLabel(file, wide);
        sp.label8 = std::move(label.label8);
        sp.label16 = std::move(label.label16);
        sp.wide = wide;
    }
    if ((E & 1) != 0) {
        // With no separate count there is one coordinate per vertex and the facets need no index
        // lists of their own, which stay empty.
        if (X == 0)
            d.uvs = file.readList<Vec2F>(V);
        else {
            d.uvs = file.readList<Vec2F>(X);
            d.triUvInds = file.readList<Vec3UI>(T);
            d.quadUvInds = file.readList<Vec4UI>(Q);
        }
    }
    // Each morph needs a label length, a scale and three 16-bit values per vertex: 608 bytes for
    // 100 vertices.
    file.requireBytes(Md, 8 + 6 * V);
    d.deltaMorphs.resize(static_cast<size_t>(Md));
    for (TriLegacyDeltaMorph & dm : d.deltaMorphs) {
        Label label = readLabel(file, wide);
        dm.wide = wide;
        dm.label8 = std::move(label.label8);
        dm.label16 = std::move(label.label16);
        float const scale = file.readValue<float>();
        std::vector<int16_t> const quantised = file.readList<int16_t>(3 * V);
        dm.deltas.resize(static_cast<size_t>(V));
        // The stored values run x, y, z by vertex, so y of vertex 2 is value 7; a stored 200 at
        // scale 0.01 becomes about 2.
        for (size_t i = 0; i < dm.deltas.size(); ++i)
            for (size_t k = 0; k < 3; ++k)
                dm.deltas[i][k] = static_cast<float>(quantised[3 * i + k]) * scale;
    }
    file.requireBytes(Ms, 8);
    d.targetMorphs.resize(static_cast<size_t>(Ms));
    uint64_t used = 0;
    for (TriLegacyTargetMorph & tm : d.targetMorphs) {
        Label label = readLabel(file, wide);
        tm.wide = wide;
        tm.label8 = std::move(label.label8);
        tm.label16 = std::move(label.label16);
        // With V = 100, a first morph of 5 vertices starts at position 100 and the second at 105.
        tm.firstPosition = static_cast<uint32_t>(V + used);
        uint64_t const n = checkedCount(file.readValue<int32_t>(), "target morph vertex count");
        // Compared with what is left, not by adding; 'used' never exceeds K here, so the
        // subtraction cannot wrap.
        if (n > K - used)
            throwVyException("TRI target morph vertex counts exceed their total", toStr(K));
        tm.vertInds = file.readList<uint32_t>(n);
        used += n;
    }
    // A shortfall would leave positions that belong to no morph.
    if (used != K)
        throwVyException("TRI target morph vertex counts fall short of their total", toStr(used) + "!=" + toStr(K));

    // The limit is V, not the length of the position list, so a facet cannot point at a target
    // morph's position.
    checkIndices(d.tris, V, "triangle vertex");
    checkIndices(d.quads, V, "quad vertex");
    checkIndices(d.triUvInds, d.uvs.size(), "triangle texture coordinate");
    checkIndices(d.quadUvInds, d.uvs.size(), "quad texture coordinate");
    for (TriLegacyLabelledVert const & lv : d.labelledVerts)
        checkIndex(lv.vertIdx, V, "labelled vertex");
    // A quad counts as two triangles here: 10 triangles and 3 quads allow indices 0 to 15.
    for (TriLegacySurfPoint const & sp : d.labelledSurfPoints)
        checkIndex(sp.triEquivIdx, T + 2 * Q, "surface point facet");
    for (TriLegacyTargetMorph const & tm : d.targetMorphs)
        for (uint32_t i : tm.vertInds)
            checkIndex(i, V, "target morph vertex");
    checkFinite(d);
    return d;
}

}
}

void loadTriLegacy(String8 const & path, TriLegacyData & data)
{
    BinaryFile file("VRTRI003");
    // Opening is outside the try block, so its errors pass on without the context added below.
    file.openRead(path);
    try {
        // Reading into a local and closing before the move means that an error in either leaves
        // 'data' as it was.
        TriLegacyData read = VY_LOCAL::readTriLegacy(file);
        file.close();
        data = std::move(read);
    }
    catch (VyException & exc) {
        exc.addContext("Unable to load TRI file", path);
        throw;
    }
    catch (std::exception const & exc) {
        throwVyException("Unable to load TRI file", path + "," + exc.what());
    }
}

}
