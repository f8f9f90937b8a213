/*
 * Converts between the bytes of a TRI file and a Mesh. Loading gathers the whole input in one byte
 * vector, which parseTri walks front to back through a TriParser; the header counts it reads first
 * give the lengths of the lists that follow. Saving fills in UVs for facets that lack them while
 * others have some, merges the surfaces into one, checks the result and encodes it in memory
 * before anything is written. parseTri and encodeTri spell out the same field order separately, so
 * a change to one needs the matching change in the other.
 */
#include "mesh/Vy3dMeshTri.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "core/VyPath.hpp"
#include "io/VyByteReader.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshFileCheck.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const triMagic[] = "VRTRI003";
size_t const triMagicSize = 8;
char const loadFailMsg[] = "Unable to load TRI file";

using Bytes = std::vector<uint8_t>;

// Walks the bytes of a whole TRI file. Every read is checked against the bytes that
// remain, and so is every count before a list is sized by it.
class TriParser
{
public:
    // The parser keeps a reference and a pointer into 'bytes' and copies nothing, so the vector
    // must outlive it and must not be resized meanwhile. The lambda turns a failed read into a
    // VyException naming the item and its count.
    explicit TriParser(Bytes const & bytes)
        : m_bytes(bytes), m_reader(bytes.data(), bytes.size(), [](ByteReader::Failure const & f) {
              throwVyException("TRI file ends before its data", String8(f.what) + ": " + toStr(f.count));
          })
    {}

    uint64_t remaining() const { return m_reader.bytesLeft(); }

    // Raises unless 'count' items of 'itemBytes' bytes each remain.
    void require(uint64_t count, uint64_t itemBytes, char const * what) { m_reader.require(count, itemBytes, what); }

    template<class T>
    T get(char const * what)
    {
        return m_reader.value<T>(what);
    }

    template<class T>
    std::vector<T> getList(uint64_t count, char const * what)
    {
        return m_reader.list<T>(count, what);
    }

    // Refusing negative values before widening matters: -1 cast straight to uint64_t would become
    // a huge count.
    uint64_t count(char const * what)
    {
        int32_t const val = get<int32_t>(what);
        if (val < 0)
            throwVyException("Negative count in TRI file", String8(what) + ": " + toStr(val));
        return static_cast<uint64_t>(val);
    }

    String8 label(bool wide)
    {
        uint64_t const len = count("label length");
        if (len == 0)
            return String8();
        // The length includes the terminator, so the view leaves out the last unit. That unit is
        // dropped without being compared with zero. The early return for length 0 keeps the size
        // minus one from wrapping.
        if (wide) {
            std::vector<char16_t> const units = getList<char16_t>(len, "label");
            return triLabelFromWide(std::u16string_view(units.data(), units.size() - 1));
        }
        // The view points straight into m_bytes, so the bytes must be known to exist before it is
        // formed. The view is taken at the current position, and the skip then moves past the
        // terminator as well.
        require(len, 1, "label");
        std::string_view const chars(reinterpret_cast<char const *>(m_bytes.data() + m_reader.position()),
                                     static_cast<size_t>(len - 1));
        m_reader.skip(len, "label");
        return triLabelFromBytes(chars);
    }

private:
    Bytes const & m_bytes;
    ByteReader m_reader;
};

struct TriHeader
{
    // Held as 64-bit values although the file stores 32 bits, so that products such as 6 * V
    // cannot overflow: the largest V, 2147483647, gives about 12.9 thousand million.
    uint64_t V, T, Q, LV, LS, X, E, Md, Ms, K;
};

// Lists of these types are read and written as raw memory, so fill bytes in one of them would
// shift all the data after it.
static_assert(sizeof(Vec2F) == 8 && sizeof(Vec3F) == 12 && sizeof(Vec3UI) == 12 && sizeof(Vec4UI) == 16);

// The smallest label is its int32 length alone, with the value 0 and no characters.
uint64_t const labelMinBytes = 4;

Mesh parseTri(Bytes const & bytes)
{
    // Tested on the raw bytes before a parser exists, so that a file shorter than the magic is
    // reported as a wrong format and not as one that ends early.
    if (bytes.size() < triMagicSize || std::memcmp(bytes.data(), triMagic, triMagicSize) != 0)
        throwVyExceptionMsg("File not in TRI format");
    TriParser in{bytes};
    in.getList<char>(triMagicSize, "magic");
    TriHeader h{};
    h.V = in.count("vertex count");
    h.T = in.count("triangle count");
    h.Q = in.count("quad count");
    h.LV = in.count("labelled vertex count");
    h.LS = in.count("surface point count");
    h.X = in.count("texture coordinate count");
    // These are bits and not a count, so they bypass count(), which would refuse a value with the
    // top bit set.
    h.E = static_cast<uint32_t>(in.get<int32_t>("extension flags"));
    h.Md = in.count("delta morph count");
    h.Ms = in.count("target morph count");
    h.K = in.count("target morph vertex total");
    // Read to move past them; their values are ignored.
    in.getList<int32_t>(4, "reserved header values");
    bool const wide = (h.E & 2) != 0;
    if (h.V == 0)
        throwVyExceptionMsg("TRI file has no vertices");

    Mesh mesh;
    mesh.verts = in.getList<Vec3F>(h.V, "vertices");
    // One pool holds the positions of the target morphs in morph order. The matching vertex
    // indices come at the end of the file, so the pool is kept until then.
    std::vector<Vec3F> const targetPositions = in.getList<Vec3F>(h.K, "target morph positions");

    Surf surf;
    surf.tris.vertInds = in.getList<Vec3UI>(h.T, "triangles");
    surf.quads.vertInds = in.getList<Vec4UI>(h.Q, "quads");

    // A record takes at least 8 bytes, the index and an empty label, so 1000 labelled vertices
    // need 8000 remaining bytes before the list is sized.
    in.require(h.LV, 4 + labelMinBytes, "labelled vertices");
    mesh.markedVerts.resize(static_cast<size_t>(h.LV));
    for (MarkedVert & mv : mesh.markedVerts) {
        mv.idx = in.get<uint32_t>("labelled vertex");
        mv.label = in.label(wide);
    }
    // The 16 bytes are the index (4) and three float weights (12).
    in.require(h.LS, 16 + labelMinBytes, "surface points");
    surf.surfPoints.resize(static_cast<size_t>(h.LS));
    for (SurfPoint & sp : surf.surfPoints) {
        sp.triEquivIdx = in.get<uint32_t>("surface point");
        sp.weights = in.get<Vec3F>("surface point");
        sp.label = in.label(wide);
    }

    // X takes precedence over bit 0 of E: with X above zero the UVs have index records of their
    // own. Otherwise, if the bit is set, there is one UV per vertex, and the vertex indices serve
    // as UV indices too.
    if (h.X > 0) {
        mesh.uvs = in.getList<Vec2F>(h.X, "texture coordinates");
        surf.tris.uvInds = in.getList<Vec3UI>(h.T, "triangle texture coordinate indices");
        surf.quads.uvInds = in.getList<Vec4UI>(h.Q, "quad texture coordinate indices");
    } else if ((h.E & 1) != 0) {
        mesh.uvs = in.getList<Vec2F>(h.V, "texture coordinates");
        surf.tris.uvInds = surf.tris.vertInds;
        surf.quads.uvInds = surf.quads.vertInds;
    }

    // The two 4-byte parts are the label length and the float scale, and a vertex adds three int16
    // values. With V = 1000 a morph takes at least 6008 bytes.
    in.require(h.Md, 2 * labelMinBytes + 6 * h.V, "delta morphs");
    mesh.deltaMorphs.resize(static_cast<size_t>(h.Md));
    for (DeltaMorph & morph : mesh.deltaMorphs) {
        morph.name = in.label(wide);
        float const scale = in.get<float>("delta morph scale");
        // The values are stored as x, y, z for one vertex after another, so component k of vertex
        // i is at 3 * i + k. Multiplying by the morph's scale restores the offset.
        std::vector<int16_t> const quantised = in.getList<int16_t>(3 * h.V, "delta morph");
        morph.verts.resize(static_cast<size_t>(h.V));
        for (size_t i = 0; i < morph.verts.size(); ++i)
            for (size_t k = 0; k < 3; ++k)
                morph.verts[i][k] = static_cast<float>(quantised[3 * i + k]) * scale;
    }

    in.require(h.Ms, labelMinBytes + 4, "target morphs");
    // Index of the first pool position not yet handed to a morph. It never exceeds K, so the
    // subtraction below cannot wrap. With K = 5, a morph of 3 takes positions 0 to 2, and a
    // following count of 3 is refused because 2 remain.
    uint64_t positionsUsed = 0;
    for (uint64_t m = 0; m < h.Ms; ++m) {
        TargetMorph morph;
        morph.name = in.label(wide);
        uint64_t const n = in.count("target morph vertex count");
        if (n > h.K - positionsUsed)
            throwVyException("TRI target morph vertex counts exceed their total", morph.name + ": " + toStr(h.K));
        std::vector<uint32_t> const inds = in.getList<uint32_t>(n, "target morph vertex indices");
        // The label and count have been consumed by now, so dropping the morph leaves the reader
        // at the start of the next one.
        if (n == 0)
            continue;
        morph.targetVerts.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < inds.size(); ++i)
            morph.targetVerts[i] = IdxVec3F{inds[i], targetPositions[static_cast<size_t>(positionsUsed) + i]};
        positionsUsed += n;
        mesh.targetMorphs.push_back(std::move(morph));
    }
    // Positions left over mean that the header and the morphs disagree, so the file is refused
    // even though every read succeeded.
    if (positionsUsed != h.K)
        throwVyException("TRI target morph vertex counts fall short of their total",
                         toStr(positionsUsed) + "!=" + toStr(h.K));

    if (surf.hasFacets())
        mesh.surfaces.push_back(std::move(surf));
    // Checked last, when the lists that the indices refer to and the scaled offsets are complete.
    checkMeshIndices(mesh);
    checkMeshFinite(mesh);
    return mesh;
}

// The rest of the stream, read in bounded steps so nothing is allocated ahead of data.
Bytes readRest(std::istream & stream)
{
    Bytes ret;
    char buf[1 << 16];
    // The final read usually fails because it comes up short, yet gcount still reports the bytes
    // it got. For 100000 bytes the steps are 65536, then 34464 with a failed read, then 0, which
    // ends the loop.
    while (stream.read(buf, sizeof(buf)) || stream.gcount() > 0)
        ret.insert(ret.end(), buf, buf + stream.gcount());
    return ret;
}

// --- Writing ---

template<class T>
void put(Bytes & out, T const & val)
{
    // The object's memory is copied as it is, so the byte order in the file is that of the
    // machine.
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t const * p = reinterpret_cast<uint8_t const *>(&val);
    out.insert(out.end(), p, p + sizeof(T));
}

template<class T>
void putList(Bytes & out, std::vector<T> const & list)
{
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t const * p = reinterpret_cast<uint8_t const *>(list.data());
    out.insert(out.end(), p, p + list.size() * sizeof(T));
}

// Counts are stored as int32, and the reader refuses negative ones.
int32_t const maxCount = std::numeric_limits<int32_t>::max();

// The cast does not test the range; checkWritable compares the mesh's list sizes with maxCount
// beforehand.
void putCount(Bytes & out, uint64_t count) { put(out, static_cast<int32_t>(count)); }

// Code points of a name to write; text that is not valid UTF-8 is taken as Latin-1.
std::u32string codePointsOf(String8 const & text)
{
    try {
        return utf8ToUtf32(text);
    }
    catch (std::range_error const &) {
        std::u32string ret;
        // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes U+00E9 and is
        // not sign-extended where char is signed.
        for (char c : text.m_str)
            ret.push_back(static_cast<unsigned char>(c));
        return ret;
    }
}

// Writes the length with the terminator counted, so "abc" is stored as 4 followed by four
// characters. An empty label is written as length 1 and a terminator, which label() reads back as
// empty. 'wide' must agree with bit 1 of E in the header, since the label itself does not record
// its width.
void putLabel(Bytes & out, String8 const & label, bool wide)
{
    if (!wide) {
        putCount(out, label.m_str.size() + 1);
        out.insert(out.end(), label.m_str.begin(), label.m_str.end());
        out.push_back(0);
        return;
    }
    std::u16string units;
    for (char32_t cp : codePointsOf(label)) {
        if (cp < 0x10000)
            units.push_back(static_cast<char16_t>(cp));
        else {
            // Code points above 0xFFFF become a surrogate pair. For U+1F600 the remainder is
            // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. The count
            // written afterwards is in units, so such a character counts twice.
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    putCount(out, units.size() + 1);
    for (char16_t u : units)
        put(out, u);
    put(out, char16_t{0});
}

// Stores the offsets as int16 multiples of one scale, chosen so that the largest absolute
// component maps to 32766. With a largest component of 2, f is 16383: an offset of 1 is stored as
// 16383 and -2 as -32766. Smaller offsets are rounded to the nearest step, so the round trip is
// not exact.
void putDeltaMorph(Bytes & out, DeltaMorph const & morph)
{
    Mat<float, 3, 2> const box = pointBounds(morph.verts);
    float m = 0.0f;
    for (size_t k = 0; k < 3; ++k)
        m = std::max({m, std::abs(box.rc(k, 0)), std::abs(box.rc(k, 1))});
    // Without this case f would divide by zero. A scale of 0 and zeroed triples read back as zero
    // offsets, and the record keeps its full length.
    if (m == 0.0f) {
        put(out, 0.0f);
        out.insert(out.end(), morph.verts.size() * 3 * sizeof(int16_t), 0);
        return;
    }
    double const f = 32766.0 / m;
    float const scale = static_cast<float>(m / 32766.0);
    put(out, scale);
    for (Vec3F const & d : morph.verts)
        for (size_t k = 0; k < 3; ++k) {
            // The clamp keeps q within int16_t for the cast below. The loop after it ends at q = 0
            // at the latest, because checkWritable has refused offsets that are not finite and the
            // scale is therefore finite.
            long q = std::clamp(std::lround(d[k] * f), -32767L, 32767L);
            // The reader's offset is q times the float scale: for offsets near the largest
            // float, rounding could make it infinite, so q steps towards zero until it is not.
            while (!std::isfinite(static_cast<float>(q) * scale))
                q += q > 0 ? -1 : 1;
            put(out, static_cast<int16_t>(q));
        }
}

// The label width is one flag for the whole file, so the first non-ASCII text found decides it for
// every label. Surface points are taken from the merged surface because those are the ones
// encodeTri writes.
bool anyNonAscii(Mesh const & mesh, Surf const & merged)
{
    for (MarkedVert const & mv : mesh.markedVerts)
        if (!mv.label.isAscii())
            return true;
    for (SurfPoint const & sp : merged.surfPoints)
        if (!sp.label.isAscii())
            return true;
    for (DeltaMorph const & dm : mesh.deltaMorphs)
        if (!dm.name.isAscii())
            return true;
    for (TargetMorph const & tm : mesh.targetMorphs)
        if (!tm.name.isAscii())
            return true;
    return false;
}

// Everything the format cannot hold is refused here, before any file is opened.
void checkWritable(Mesh const & mesh, Surf const & merged)
{
    checkMeshIndices(mesh);
    // Facets and surface points are counted after the merge, since surfaces that fit one by one
    // could exceed the limit together. The last entry is the total that becomes K.
    uint64_t const counts[] = {mesh.verts.size(),       merged.tris.size(),       merged.quads.size(),
                               mesh.markedVerts.size(), merged.surfPoints.size(), mesh.uvs.size(),
                               mesh.deltaMorphs.size(), mesh.targetMorphs.size(), mesh.numTargetMorphVerts()};
    for (uint64_t c : counts)
        if (c > uint64_t(maxCount))
            throwVyException("Mesh too large for TRI file", toStr(c));
    for (DeltaMorph const & dm : mesh.deltaMorphs) {
        VY_ASSERT_M(!dm.verts.empty(), "empty delta morph " + dm.name);
        // A NaN or infinity has no usable int16 value, and putDeltaMorph depends on a finite
        // largest component.
        for (Vec3F const & d : dm.verts)
            if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]))
                throwVyException("Delta morph offsets must be finite to be stored in a TRI file", dm.name);
    }
}

Bytes encodeTri(Mesh const & mesh, Surf const & merged)
{
    // UVs are written only when every facet has them, as the format has one index record
    // per facet.
    bool const uvs = !mesh.uvs.empty() && (merged.tris.hasUvs() || merged.quads.hasUvs()) &&
                     (merged.tris.empty() || merged.tris.hasUvs()) && (merged.quads.empty() || merged.quads.hasUvs());
    bool const wide = anyNonAscii(mesh, merged);
    // The explicit size leaves out the string literal's terminating zero, which is not part of the
    // magic.
    Bytes out(triMagic, triMagic + triMagicSize);
    // The order is that in which parseTri reads the header. The seventh value is E and goes
    // through putCount like the counts, being at most 3 here.
    uint64_t const header[14] = {mesh.verts.size(),
                                 merged.tris.size(),
                                 merged.quads.size(),
                                 mesh.markedVerts.size(),
                                 merged.surfPoints.size(),
                                 uvs ? mesh.uvs.size() : 0,
                                 (uvs ? 1u : 0u) | (wide ? 2u : 0u),
                                 mesh.deltaMorphs.size(),
                                 mesh.targetMorphs.size(),
                                 mesh.numTargetMorphVerts(),
                                 0,
                                 0,
                                 0,
                                 0};
    for (uint64_t v : header)
        putCount(out, v);
    putList(out, mesh.verts);
    // Positions of the target morphs follow the base vertices directly. The loop at the end writes
    // the indices in the same morph order, which is how the reader pairs the two.
    for (TargetMorph const & tm : mesh.targetMorphs)
        for (IdxVec3F const & e : tm.targetVerts)
            put(out, e.vec);
    putList(out, merged.tris.vertInds);
    putList(out, merged.quads.vertInds);
    for (MarkedVert const & mv : mesh.markedVerts) {
        put(out, mv.idx);
        putLabel(out, mv.label, wide);
    }
    for (SurfPoint const & sp : merged.surfPoints) {
        put(out, sp.triEquivIdx);
        put(out, sp.weights);
        putLabel(out, sp.label, wide);
    }
    // A facet kind that is absent contributes an empty list here, matching its zero count in the
    // header.
    if (uvs) {
        putList(out, mesh.uvs);
        putList(out, merged.tris.uvInds);
        putList(out, merged.quads.uvInds);
    }
    for (DeltaMorph const & dm : mesh.deltaMorphs) {
        putLabel(out, wide ? dm.name : toAscii(dm.name), wide);
        putDeltaMorph(out, dm);
    }
    for (TargetMorph const & tm : mesh.targetMorphs) {
        putLabel(out, wide ? tm.name : toAscii(tm.name), wide);
        putCount(out, tm.targetVerts.size());
        for (IdxVec3F const & e : tm.targetVerts)
            put(out, e.idx);
    }
    return out;
}

}
}

String8 triLabelFromBytes(std::string_view bytes)
{
    String8 ret{std::string(bytes)};
    try {
        // The conversion serves as a validity test and its result is discarded. If it raises, the
        // bytes are re-encoded one by one as Latin-1, so a lone 0xE9 becomes the two bytes C3 A9.
        utf8ToUtf32(ret);
        return ret;
    }
    catch (std::range_error const &) {
        std::string latin1;
        for (char c : bytes)
            latin1 += char32ToUtf8(static_cast<unsigned char>(c)).m_str;
        return String8(std::move(latin1));
    }
}

String8 triLabelFromWide(std::u16string_view units)
{
    std::string ret;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        bool const high = cp >= 0xD800 && cp < 0xDC00;
        bool const low = cp >= 0xDC00 && cp < 0xE000;
        // A high surrogate followed by a low one is joined, and the increment consumes the second
        // unit: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The bounds test comes first so
        // that a high surrogate at the very end counts as unpaired.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (high || low)
            cp = 0xFFFD;
        ret += char32ToUtf8(cp).m_str;
    }
    return String8(std::move(ret));
}

// Stream counterpart of TriParser::label with the same layout and conversions. It consumes exactly
// one label, leaving the stream at whatever follows it.
String8 readTriLabel(std::istream & stream, bool wide)
{
    int32_t len = 0;
    if (!stream.read(reinterpret_cast<char *>(&len), sizeof(len)))
        throwVyExceptionMsg("TRI file ends before its data");
    if (len < 0)
        throwVyException("Negative count in TRI file", "label length: " + toStr(len));
    if (len == 0)
        return String8();
    // Read in bounded steps: the characters are allocated only as they arrive.
    uint64_t const numBytes = uint64_t(len) * (wide ? 2 : 1);
    std::string chars;
    char buf[4096];
    while (chars.size() < numBytes) {
        std::streamsize const step =
            static_cast<std::streamsize>(std::min<uint64_t>(sizeof(buf), numBytes - chars.size()));
        if (!stream.read(buf, step))
            throwVyExceptionMsg("TRI file ends before its data");
        chars.append(buf, static_cast<size_t>(step));
    }
    if (!wide)
        return triLabelFromBytes(std::string_view(chars).substr(0, chars.size() - 1));
    // The copy stops one unit short and so drops the terminator. memcpy is used because the
    // character buffer need not be aligned for char16_t.
    std::u16string units(static_cast<size_t>(len - 1), u'\0');
    std::memcpy(units.data(), chars.data(), units.size() * 2);
    return triLabelFromWide(units);
}

Mesh loadTri(std::istream & stream)
{
    try {
        return VY_LOCAL::parseTri(VY_LOCAL::readRest(stream));
    }
    catch (VyException &) {
        // Passed on unchanged, so that the specific message survives; the handler below wraps
        // other failures, such as running out of memory.
        throw;
    }
    catch (std::exception const & exc) {
        throwVyException(VY_LOCAL::loadFailMsg, exc.what());
    }
}

Mesh loadTri(String8 const & path)
{
    // Outside the try, so a failure to read the file keeps loadRaw's own error and gets no further
    // context here.
    VY_LOCAL::Bytes const bytes = loadRaw(path);
    try {
        Mesh mesh = VY_LOCAL::parseTri(bytes);
        mesh.name = pathToBase(path);
        return mesh;
    }
    catch (VyException & exc) {
        exc.addContext(VY_LOCAL::loadFailMsg, path);
        throw;
    }
    catch (std::exception const & exc) {
        throwVyException(VY_LOCAL::loadFailMsg, path + "," + exc.what());
    }
}

namespace {
namespace VY_LOCAL {

// The format holds UVs for every facet or for none. When some facets have UVs and others
// do not, the others get one added UV at (0,0) (with a warning) rather than every UV of
// the mesh being dropped.
Mesh withUvsOnEveryFacet(Mesh const & mesh, String8 const & path)
{
    bool any = false;
    bool missing = false;
    for (Surf const & s : mesh.surfaces) {
        any = any || s.tris.hasUvs() || s.quads.hasUvs();
        missing = missing || (!s.tris.empty() && !s.tris.hasUvs()) || (!s.quads.empty() && !s.quads.hasUvs());
    }
    // The mesh is returned as it is when no facet has UVs, when none lacks them, or when there are
    // no coordinates to refer to.
    if (!any || !missing || mesh.uvs.empty())
        return mesh;
    Mesh ret = mesh;
    // Index the added UV is about to get: with 100 UVs present it is 100. The filled-in facets
    // share this one entry, and existing indices stay valid because it goes at the end.
    uint32_t const zero = static_cast<uint32_t>(ret.uvs.size());
    ret.uvs.emplace_back(0.0f, 0.0f);
    uint64_t count = 0;
    for (Surf & s : ret.surfaces) {
        // An empty facet list may pass through here too; it gets no records and adds nothing to
        // the count.
        if (!s.tris.hasUvs()) {
            s.tris.uvInds.assign(s.tris.size(), Vec3UI(zero));
            count += s.tris.size();
        }
        if (!s.quads.hasUvs()) {
            s.quads.uvInds.assign(s.quads.size(), Vec4UI(zero));
            count += s.quads.size();
        }
    }
    outStreams << outEndl << "WARNING: " << count << " facets without UVs saved with the UV (0,0) in TRI file " << path;
    return ret;
}

}
}

void saveTri(String8 const & path, Mesh const & meshIn)
{
    // The throw sits inside its own try so that it gains the same context with the path as the
    // later checks.
    try {
        // loadTri refuses a file without vertices, so none is written.
        if (meshIn.verts.empty())
            throwVyExceptionMsg("TRI file has no vertices");
    }
    catch (VyException & exc) {
        exc.addContext("Unable to save mesh as TRI file", path);
        throw;
    }
    // UVs are filled in surface by surface before the merge, because the missing ones are
    // recognised per surface. This works on a copy, so the caller's mesh is unchanged.
    Mesh const mesh = VY_LOCAL::withUvsOnEveryFacet(meshIn, path);
    Surf const merged = Surf::merge(mesh.surfaces);
    try {
        VY_LOCAL::checkWritable(mesh, merged);
    }
    catch (VyException & exc) {
        exc.addContext("Unable to save mesh as TRI file", path);
        throw;
    }
    // The encoding is complete in memory before saveRaw is called, so an exception while encoding
    // leaves the file untouched.
    saveRaw(VY_LOCAL::encodeTri(mesh, merged), path, false);
}

}
