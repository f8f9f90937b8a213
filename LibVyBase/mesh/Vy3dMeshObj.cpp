#include "mesh/Vy3dMeshObj.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "core/VyPath.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshFileCheck.hpp"
#include "mesh/Vy3dMeshNormals.hpp"
#include "mesh/Vy3dSurfaceSplit.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <locale>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool isStreamSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Blanks between tokens: spaces and tabs (other tools write either, and lead lines with them).
bool isObjBlank(char c) { return c == ' ' || c == '\t'; }
bool isObjDigit(char c) { return c >= '0' && c <= '9'; }

String8 toString8(std::string_view text) { return String8(std::string(text)); }

// Calls fn for each field between blanks, empty fields dropped; returns the field count.
template<class Fn>
size_t forEachField(std::string_view text, Fn && fn)
{
    size_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (isObjBlank(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isObjBlank(text[end]))
            ++end;
        fn(text.substr(i, end - i));
        ++count;
        i = end;
    }
    return count;
}

// Up to N fields between blanks, and the count of all of them.
template<size_t N>
size_t splitFields(std::string_view text, std::array<std::string_view, N> & fields)
{
    size_t n = 0;
    return forEachField(text, [&](std::string_view f) {
        if (n < N)
            fields[n++] = f;
    });
}

// The digits of a number as a text stream reads them: leading white space and one '+'
// skipped; what follows the number is ignored.
std::string_view numberText(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isStreamSpace(text[i]))
        ++i;
    if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-')
        ++i;
    return text.substr(i);
}

int32_t parseInt(std::string_view part)
{
    std::string_view const s = numberText(part);
    int32_t val = 0;
    auto const res = std::from_chars(s.data(), s.data() + s.size(), val);
    if (res.ec != std::errc())
        throwVyException("Not a valid integer", toString8(part));
    return val;
}

// A 1-based or negative (counting back from the last element so far) index into a list
// of 'count' elements, as a 0-based index.
uint32_t resolveIndex(std::string_view part, size_t count)
{
    int32_t const v = parseInt(part);
    if (v > 0) {
        if (uint64_t(v) - 1 >= count)
            throwVyException("index out of bounds", toString8(part));
        return static_cast<uint32_t>(v - 1);
    }
    int64_t const idx = int64_t(count) + v;
    if (v == 0 || idx < 0)
        throwVyException("index out of bounds", toString8(part));
    return static_cast<uint32_t>(idx);
}

// Whether a number field spells a value that is not finite as a float: infinity or NaN
// (in the spellings of from_chars, any case, either sign), or a number beyond the float
// range. A number too small for a float is not: it is as unreadable as any other text.
bool spellsNonFinite(std::string_view field)
{
    std::string_view s = numberText(field);
    if (!s.empty() && s[0] == '-')
        s.remove_prefix(1);
    auto const startsWith = [&](char const * word) {
        size_t const n = std::strlen(word);
        if (s.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if ((s[i] | 0x20) != word[i])
                return false;
        return true;
    };
    if (startsWith("inf") || startsWith("nan"))
        return true;
    float val = 0.0f;
    if (std::from_chars(s.data(), s.data() + s.size(), val).ec != std::errc::result_out_of_range)
        return false;
    // Out of range, too large or too small: a double tells them apart, and beyond the
    // double range the sign of the exponent does (or, without one, an integer part).
    double wide = 0.0;
    auto const res = std::from_chars(s.data(), s.data() + s.size(), wide);
    if (res.ec == std::errc())
        return std::abs(wide) > double(std::numeric_limits<float>::max());
    size_t const exp = s.find_first_of("eE");
    if (exp != std::string_view::npos)
        return exp + 1 < s.size() && s[exp + 1] != '-';
    return s.find_first_of("123456789") < s.find('.');
}

// Thrown past the per-line guard of the reader for a vertex or texture coordinate that is
// not finite: such a mesh is refused whole, naming the line.
struct NonFiniteCoordinate
{};

// Reused between facet lines so a large file does not allocate per line.
struct FacetScratch
{
    std::vector<std::string_view> corners;
    std::vector<uint32_t> verts;
    std::vector<uint32_t> uvs;
    std::vector<std::array<float, 2>> plane;
    std::vector<uint32_t> ring;
    std::vector<Vec3UI> corners3;
};

// Polygons of more corners than this are fanned even when concave: ear clipping takes
// time cubic in the corner count at worst, and a hostile file must not hang the reader.
constexpr size_t maxEarClipCorners = 256;

double uvCross2(std::array<float, 2> const & o, std::array<float, 2> const & a, std::array<float, 2> const & b)
{
    return (double(a[0]) - o[0]) * (double(b[1]) - o[1]) - (double(a[1]) - o[1]) * (double(b[0]) - o[0]);
}

// The triangles of a polygon, as corner numbers 0..n-1 in the polygon's own turning
// direction: the fan (0, i+1, i+2) when the polygon is convex (or degenerate, or too
// large), otherwise ear clipping in the polygon's plane, which keeps every triangle
// inside a concave outline.
void triangulate(std::vector<Vec3F> const & pts, FacetScratch & s)
{
    size_t const n = pts.size();
    s.corners3.clear();
    auto fan = [&] {
        for (uint32_t i = 0; i + 2 < n; ++i)
            s.corners3.emplace_back(0u, i + 1, i + 2);
    };
    // Newell's normal, then the two axes of the plane it is closest to, so that the
    // projected outline turns counter-clockwise.
    double nx = 0, ny = 0, nz = 0;
    for (size_t i = 0; i < n; ++i) {
        Vec3F const & a = pts[i];
        Vec3F const & b = pts[(i + 1) % n];
        nx += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        ny += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        nz += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    double const ax = std::abs(nx), ay = std::abs(ny), az = std::abs(nz);
    if (!(ax + ay + az > 0.0) || n > maxEarClipCorners) {
        fan();
        return;
    }
    size_t u = 0, v = 1;
    double sign = nz;
    if (ax >= ay && ax >= az) {
        u = 1, v = 2, sign = nx;
    } else if (ay >= az) {
        u = 2, v = 0, sign = ny;
    }
    s.plane.resize(n);
    for (size_t i = 0; i < n; ++i)
        s.plane[i] = {pts[i][u], sign < 0 ? -pts[i][v] : pts[i][v]};
    auto const & p = s.plane;
    bool convex = true;
    for (size_t i = 0; i < n && convex; ++i)
        convex = uvCross2(p[(i + n - 1) % n], p[i], p[(i + 1) % n]) >= 0.0;
    if (convex) {
        fan();
        return;
    }
    s.ring.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        s.ring[i] = i;
    auto inside = [&](std::array<float, 2> const & q, uint32_t a, uint32_t b, uint32_t c) {
        if (q == p[a] || q == p[b] || q == p[c])
            return false;
        return uvCross2(p[a], p[b], q) >= 0.0 && uvCross2(p[b], p[c], q) >= 0.0 && uvCross2(p[c], p[a], q) >= 0.0;
    };
    size_t i = 0;
    size_t misses = 0;
    while (s.ring.size() > 3) {
        size_t const m = s.ring.size();
        if (misses >= m) {
            // No ear left (a self-crossing or collinear outline): fan what remains.
            for (size_t k = 1; k + 1 < m; ++k)
                s.corners3.emplace_back(s.ring[0], s.ring[k], s.ring[k + 1]);
            return;
        }
        i %= m;
        uint32_t const a = s.ring[(i + m - 1) % m], b = s.ring[i], c = s.ring[(i + 1) % m];
        bool ear = uvCross2(p[a], p[b], p[c]) > 0.0;
        for (size_t k = 0; ear && k < m; ++k) {
            uint32_t const q = s.ring[k];
            if (q != a && q != b && q != c && inside(p[q], a, b, c))
                ear = false;
        }
        if (!ear) {
            ++i;
            ++misses;
            continue;
        }
        s.corners3.emplace_back(a, b, c);
        s.ring.erase(s.ring.begin() + static_cast<std::ptrdiff_t>(i));
        misses = 0;
    }
    s.corners3.emplace_back(s.ring[0], s.ring[1], s.ring[2]);
}

bool parseFacet(std::string_view text, std::vector<Vec3F> const & verts, size_t numUvs, TriFacets & tris,
                QuadFacets & quads, FacetScratch & s)
{
    s.corners.clear();
    s.verts.clear();
    s.uvs.clear();
    forEachField(text, [&](std::string_view f) { s.corners.push_back(f); });
    if (s.corners.size() < 3)
        throwVyExceptionMsg("facet definition must contain at least 3 vertices");
    for (std::string_view const corner : s.corners) {
        size_t const slash = corner.find('/');
        std::string_view const vertPart = corner.substr(0, slash);
        std::string_view uvPart;
        if (slash != std::string_view::npos) {
            size_t const slash2 = corner.find('/', slash + 1);
            uvPart = corner.substr(slash + 1,
                                   slash2 == std::string_view::npos ? std::string_view::npos : slash2 - slash - 1);
        }
        if (vertPart.empty())
            throwVyException("Facet corner without a vertex index", toString8(corner));
        s.verts.push_back(resolveIndex(vertPart, verts.size()));
        if (!uvPart.empty())
            s.uvs.push_back(resolveIndex(uvPart, numUvs));
        // A facet has texture coordinates at all its corners or at none.
        if (s.uvs.size() != 0 && s.uvs.size() != s.verts.size())
            throwVyException("Facet corners differ in their number of indices", toString8(corner));
    }
    if (s.uvs.size() != 0 && s.uvs.size() != s.verts.size())
        throwVyException("Facet corners differ in their number of indices", toString8(s.corners[0]));
    bool const hasUvs = !s.uvs.empty();
    std::vector<uint32_t> const & v = s.verts;
    std::vector<uint32_t> const & t = s.uvs;
    if (v.size() == 3) {
        tris.vertInds.emplace_back(v[0], v[1], v[2]);
        if (hasUvs)
            tris.uvInds.emplace_back(t[0], t[1], t[2]);
        return false;
    }
    if (v.size() == 4) {
        quads.vertInds.emplace_back(v[0], v[1], v[2], v[3]);
        if (hasUvs)
            quads.uvInds.emplace_back(t[0], t[1], t[2], t[3]);
        return false;
    }
    std::vector<Vec3F> pts;
    pts.reserve(v.size());
    for (uint32_t idx : v)
        pts.push_back(verts[idx]);
    triangulate(pts, s);
    for (Vec3UI const & c : s.corners3) {
        tris.vertInds.emplace_back(v[c[0]], v[c[1]], v[c[2]]);
        if (hasUvs)
            tris.uvInds.emplace_back(t[c[0]], t[c[1]], t[c[2]]);
    }
    return true;
}

// Fast paths for the lines that make up nearly all of a large file: a vertex of three
// numbers, a texture coordinate of two, a triangle or quad whose corners are plain
// indices. Each either reads its line exactly as the general parsers would, or returns
// false having changed nothing, and the general parser then reads the line (with all
// its warnings and errors).
namespace fast {

char const * skipBlanks(char const * p, char const * end)
{
    while (p != end && isObjBlank(*p))
        ++p;
    return p;
}

// A number that starts as the general parser requires and ends at a blank or the end.
bool number(char const *& p, char const * end, float & val)
{
    char const * q = p + (p != end && *p == '-' ? 1 : 0);
    if (q == end || !(isObjDigit(*q) || *q == '.'))
        return false;
    auto const res = std::from_chars(p, end, val);
    if (res.ec != std::errc() || (res.ptr != end && !isObjBlank(*res.ptr)))
        return false;
    p = res.ptr;
    return true;
}

template<size_t N>
bool floats(std::string_view text, float (&vals)[N])
{
    char const * p = text.data();
    char const * const end = p + text.size();
    for (size_t k = 0; k < N; ++k) {
        p = skipBlanks(p, end);
        if (!number(p, end, vals[k]))
            return false;
    }
    return skipBlanks(p, end) == end;
}

// A 1-based or negative index as resolveIndex takes it; false when it would fail.
bool index(char const *& p, char const * end, size_t count, uint32_t & idx)
{
    if (p == end || !(isObjDigit(*p) || *p == '-'))
        return false;
    int32_t v = 0;
    auto const res = std::from_chars(p, end, v);
    if (res.ec != std::errc())
        return false;
    p = res.ptr;
    if (v > 0) {
        if (uint64_t(v) - 1 >= count)
            return false;
        idx = static_cast<uint32_t>(v - 1);
        return true;
    }
    int64_t const i = int64_t(count) + v;
    if (v == 0 || i < 0)
        return false;
    idx = static_cast<uint32_t>(i);
    return true;
}

bool facet(std::string_view text, size_t numVerts, size_t numUvs, TriFacets & tris, QuadFacets & quads)
{
    char const * p = text.data();
    char const * const end = p + text.size();
    uint32_t v[4], t[4];
    size_t n = 0, numT = 0;
    for (p = skipBlanks(p, end); p != end; p = skipBlanks(p, end)) {
        if (n == 4 || !index(p, end, numVerts, v[n]))
            return false;
        if (p != end && *p == '/') {
            ++p;
            if (p != end && *p != '/' && !isObjBlank(*p)) {
                if (!index(p, end, numUvs, t[numT++]))
                    return false;
                if (p != end && *p != '/' && !isObjBlank(*p))
                    return false;
            }
            // The normal index, or anything after a second '/', is not used.
            while (p != end && !isObjBlank(*p))
                ++p;
        } else if (p != end && !isObjBlank(*p))
            return false;
        ++n;
        if (numT != 0 && numT != n)
            return false;
    }
    if (n < 3)
        return false;
    if (n == 3) {
        tris.vertInds.emplace_back(v[0], v[1], v[2]);
        if (numT)
            tris.uvInds.emplace_back(t[0], t[1], t[2]);
    } else {
        quads.vertInds.emplace_back(v[0], v[1], v[2], v[3]);
        if (numT)
            quads.uvInds.emplace_back(t[0], t[1], t[2], t[3]);
    }
    return true;
}

}

std::string_view objText(std::string_view s, String8 const & path, std::string & converted);

// The state of the reader between lines.
struct ObjReader
{
    explicit ObjReader(String8 const & filePath) : path(filePath) {}

    String8 const & path;
    Mesh mesh;
    Surf pending;
    String8 currentName;
    uint64_t unnamedCount = 0;
    std::map<String8, Surf> surfs;
    uint64_t splitFacets = 0;
    uint64_t placeholders = 0;
    bool homogeneous = false;
    bool colours = false;
    bool lineElements = false;
    FacetScratch scratch;

    // Files the pending facets under the current name. Before the end of the file an
    // unnamed surface gets a generated name, which then stays current.
    void flushSurf(bool atEnd)
    {
        if (!pending.hasFacets())
            return;
        if (currentName.empty() && !atEnd)
            currentName = "Unnamed" + toStr(unnamedCount++);
        shrinkFacets(pending.tris);
        shrinkFacets(pending.quads);
        auto const it = surfs.find(currentName);
        if (it == surfs.end())
            surfs.emplace(currentName, std::move(pending));
        else
            it->second.append(pending);
        pending = Surf{};
    }

    template<size_t N>
    static void shrinkFacets(Facets<N> & facets)
    {
        if (facets.vertInds.capacity() > facets.vertInds.size() + facets.vertInds.size() / 4) {
            facets.vertInds.shrink_to_fit();
            facets.uvInds.shrink_to_fit();
        }
    }

    static std::string_view trimLeadingBlanks(std::string_view text)
    {
        size_t i = 0;
        while (i < text.size() && static_cast<signed char>(text[i]) < 33)
            ++i;
        return text.substr(i);
    }

    // A vertex or texture coordinate that cannot be read still takes its place in its
    // list (as zeros), so the indices of every later facet keep pointing where the file
    // meant; the line is reported as an error all the same. One of its first 'coords'
    // numbers that is not finite refuses the whole file instead.
    template<class T, class Parse>
    void readElement(std::vector<T> & list, std::string_view args, size_t coords, Parse && parse)
    {
        try {
            list.push_back(parse());
        }
        catch (VyException const &) {
            size_t field = 0;
            forEachField(args, [&](std::string_view f) {
                if (field++ < coords && spellsNonFinite(f))
                    throw NonFiniteCoordinate{};
            });
            list.push_back(T{});
            ++placeholders;
            throw;
        }
    }

    // A line is a keyword and its arguments, separated by blanks (spaces or tabs), with
    // any blanks before the keyword ignored.
    void readLine(std::string_view line)
    {
        line = trimLeadingBlanks(line);
        if (line.empty() || line[0] == '#')
            return;
        size_t kwEnd = 0;
        while (kwEnd < line.size() && !isObjBlank(line[kwEnd]))
            ++kwEnd;
        if (kwEnd == line.size())
            return; // a keyword without arguments: nothing this reader uses
        std::string_view const kw = line.substr(0, kwEnd);
        std::string_view const args = line.substr(kwEnd + 1);
        if (kwEnd == 1 && kw[0] == 'v') {
            float xyz[3];
            if (fast::floats(args, xyz)) {
                mesh.verts.emplace_back(xyz[0], xyz[1], xyz[2]);
                return;
            }
        } else if (kwEnd == 2 && kw[0] == 'v' && kw[1] == 't') {
            float uv[2];
            if (fast::floats(args, uv)) {
                mesh.uvs.emplace_back(uv[0], uv[1]);
                return;
            }
        } else if (kwEnd == 1 && kw[0] == 'f') {
            if (fast::facet(args, mesh.verts.size(), mesh.uvs.size(), pending.tris, pending.quads)) {
                reservePending();
                return;
            }
        }
        if (kw == "v")
            readElement(mesh.verts, args, 3, [&] { return objParseVert(args, homogeneous, colours); });
        else if (kw == "vt")
            readElement(mesh.uvs, args, 2, [&] { return objParseUv(args); });
        else if (kw == "f") {
            if (parseFacet(args, mesh.verts, mesh.uvs.size(), pending.tris, pending.quads, scratch))
                ++splitFacets;
            reservePending();
        } else if (kw == "g") {
            flushSurf(false);
            String8 name = toString8(trimLeadingBlanks(args));
            if (!name.empty())
                currentName = std::move(name);
        } else if (kw == "usemtl" || kw == "s" || kw == "o") {
            flushSurf(false);
            if (currentName.empty())
                currentName = toString8(trimLeadingBlanks(args));
        } else if (kw == "l")
            lineElements = true;
    }

    void warnLine(uint64_t lineNum, std::string_view line, VyException const & exc)
    {
        outStreams << outEndl << "WARNING: Error in line " << lineNum << " of " << path << ": " << exc.englishMessage()
                   << outPush << outEndl << line << outPop;
    }

    // Lines end at a line feed, a carriage return and line feed, or a lone carriage
    // return; line numbers count every line, blank ones too, as an editor shows them.
    uint64_t lineNum = 0;

    // Calls onLine(line number, line) for each non-empty line of the text and returns the
    // bytes it used. Unless atEnd, a last line without its end, or one ending in a carriage
    // return that may be the first half of a CR LF, is left unread for the next call (with
    // more text after it).
    template<class OnLine>
    static size_t forEachLine(std::string_view text, bool atEnd, uint64_t & lineNum, OnLine && onLine)
    {
        size_t i = 0;
        char const * const base = text.data();
        constexpr size_t unsearched = std::string_view::npos;
        size_t nextLf = unsearched; // the first line feed at or after i, or the end
        while (i < text.size()) {
            if (nextLf == unsearched || nextLf < i) {
                void const * lf = std::memchr(base + i, '\n', text.size() - i);
                nextLf = lf ? size_t(static_cast<char const *>(lf) - base) : text.size();
            }
            void const * cr = std::memchr(base + i, '\r', nextLf - i);
            size_t j = cr ? size_t(static_cast<char const *>(cr) - base) : nextLf;
            if (!atEnd && (j == text.size() || (j + 1 == text.size() && text[j] == '\r')))
                return i;
            ++lineNum;
            if (j > i)
                onLine(lineNum, text.substr(i, j - i));
            if (j + 1 < text.size() && text[j] == '\r' && text[j + 1] == '\n')
                ++j;
            i = j + 1;
        }
        return text.size();
    }

    size_t readLines(std::string_view text, bool atEnd)
    {
        return forEachLine(text, atEnd, lineNum, [&](uint64_t num, std::string_view line) {
            try {
                readLine(line);
            }
            catch (NonFiniteCoordinate const &) {
                throwVyException("OBJ coordinate is not a finite number", "line " + toStr(num));
            }
            catch (VyException const & exc) {
                warnLine(num, line, exc);
            }
        });
    }

    // Calls onText(text, atEnd) for the file's text in pieces through one buffer that stays
    // in the cache (the text of a large file is never held whole); onText returns the bytes
    // it used, and the rest comes again at the start of the next piece. A line longer than
    // the buffer doubles it, so the buffer is bounded by the longest line read. A UTF-8
    // byte-order mark is dropped. UTF-16 text goes to onUtf16 with the stream instead.
    // A small file gets a buffer of its own size: a buffer of the full piece size would be
    // cleared, page by page, for every small file read.
    template<class OnText, class OnUtf16>
    void readPieces(OnText && onText, OnUtf16 && onUtf16)
    {
        Ifstream in{path, true};
        constexpr size_t pieceBytes = size_t(1) << 18;
        in.seekg(0, std::ios::end);
        std::streamoff const fileBytes = in.tellg();
        in.seekg(0, std::ios::beg);
        if (!in)
            throw VyException("Error reading file", path);
        // One byte more than the file, so that its first read already finds the end.
        std::vector<char> buf(fileBytes >= 0 && uint64_t(fileBytes) < pieceBytes ? size_t(fileBytes) + 1 : pieceBytes);
        size_t have = 0;
        bool first = true;
        bool atEnd = false;
        while (!atEnd) {
            if (have == buf.size())
                buf.resize(buf.size() * 2);
            in.read(buf.data() + have, static_cast<std::streamsize>(buf.size() - have));
            size_t const got = static_cast<size_t>(in.gcount());
            if (in.bad())
                throw VyException("Error reading file", path);
            atEnd = have + got < buf.size();
            have += got;
            std::string_view text(buf.data(), have);
            if (first) {
                first = false;
                std::string_view const start = text.substr(0, 3);
                if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
                    onUtf16(in, text);
                    return;
                }
                if (start == "\xEF\xBB\xBF") {
                    std::memmove(buf.data(), buf.data() + 3, have - 3);
                    have -= 3;
                    text = std::string_view(buf.data(), have);
                }
            }
            size_t const used = onText(text, atEnd);
            std::memmove(buf.data(), buf.data() + used, have - used);
            have -= used;
        }
    }

    // The lines of the kinds that make up nearly all of a file, counted in a first pass so
    // that their lists are allocated once at their final size: growing them step by step
    // copies each list and touches about twice its memory, which in a new process (every
    // page mapped afresh) costs more than reading the text twice. The counts are bounded
    // by the file's bytes, not taken from anything the file states.
    struct LineCounts
    {
        size_t verts = 0;
        size_t uvs = 0;
        size_t facets = 0;
    };

    LineCounts countLines()
    {
        LineCounts counts;
        uint64_t lines = 0;
        readPieces(
            [&](std::string_view text, bool atEnd) {
                return forEachLine(text, atEnd, lines, [&](uint64_t, std::string_view line) {
                    line = trimLeadingBlanks(line);
                    if (line.size() >= 2 && isObjBlank(line[1])) {
                        if (line[0] == 'v')
                            ++counts.verts;
                        else if (line[0] == 'f')
                            ++counts.facets;
                    } else if (line.size() >= 3 && line[0] == 'v' && line[1] == 't' && isObjBlank(line[2]))
                        ++counts.uvs;
                });
            },
            [](Ifstream &, std::string_view) {});
        return counts;
    }

    // Facet lines not yet allocated for: the first surface to take facets allocates for
    // all of them, in the list of the kind its first facet is (tris or quads); when other
    // surfaces follow, it gives back what it did not use as it is filed (flushSurf).
    size_t facetsToReserve = 0;

    template<size_t N>
    void reserveFacets(Facets<N> & facets)
    {
        facets.vertInds.reserve(facetsToReserve);
        if (!facets.uvInds.empty())
            facets.uvInds.reserve(facetsToReserve);
        facetsToReserve = 0;
    }

    // After each facet line read into the pending surface.
    void reservePending()
    {
        if (facetsToReserve == 0 || !pending.hasFacets())
            return;
        if (!pending.tris.empty())
            reserveFacets(pending.tris);
        else
            reserveFacets(pending.quads);
    }

    void readFile()
    {
        LineCounts const counts = countLines();
        mesh.verts.reserve(counts.verts);
        mesh.uvs.reserve(counts.uvs);
        facetsToReserve = counts.facets;
        readPieces([&](std::string_view text, bool atEnd) { return readLines(text, atEnd); },
                   [&](Ifstream & in, std::string_view start) { readUtf16(in, start); });
    }

    void readUtf16(Ifstream & in, std::string_view start)
    {
        std::string bytes(start);
        constexpr size_t readChunk = 1 << 16;
        for (;;) {
            size_t const old = bytes.size();
            bytes.resize(old + readChunk);
            in.read(bytes.data() + old, static_cast<std::streamsize>(readChunk));
            size_t const got = static_cast<size_t>(in.gcount());
            if (got < readChunk) {
                bytes.resize(old + got);
                break;
            }
        }
        if (in.bad())
            throw VyException("Error reading file", path);
        std::string converted;
        readLines(objText(bytes, path, converted), true);
    }

    void finish()
    {
        if (splitFacets > 0)
            outStreams << outEndl << "WARNING: OBJ " << splitFacets << " N-gons broken into tris in " << path;
        if (homogeneous)
            outStreams << outEndl << "WARNING: OBJ vertex homogeneous coordinates ignored.";
        if (colours)
            outStreams << outEndl << "WARNING: OBJ vertex color values ignored.";
        if (lineElements)
            outStreams << outEndl << "WARNING: OBJ line elements ignored.";
        if (placeholders > 0)
            outStreams << outEndl << "WARNING: OBJ " << placeholders
                       << " unreadable vertex or texture coordinate lines kept as zeros in " << path;
        flushSurf(true);
        if (mesh.verts.empty())
            outStreams << outEndl << "WARNING: OBJ file has no vertices: " << path;
        else if (surfs.empty())
            outStreams << outEndl << "WARNING: OBJ file has no facets: " << path;
        mesh.name = pathToBase(path);
        for (auto & [name, surf] : surfs) {
            if (!surf.tris.uvsConsistent() || !surf.quads.uvsConsistent()) {
                surf.tris.uvInds.clear();
                surf.quads.uvInds.clear();
                outStreams << outEndl << "WARNING: Partial UV indices ignored in " << path << " surface " << name;
            }
            surf.name = name;
        }
        for (auto & entry : surfs)
            for (Surf & piece : splitUvDomains(std::move(entry.second), mesh.uvs))
                mesh.surfaces.push_back(std::move(piece));
    }
};

// The text of an OBJ file as UTF-8: a UTF-8 byte-order mark is dropped, and UTF-16 text
// (which some editors save) is recognised by its byte-order mark and converted into
// 'converted'. The result views the bytes or 'converted'.
std::string_view objText(std::string_view s, String8 const & path, std::string & converted)
{
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        return s.substr(3);
    bool const le = s.substr(0, 2) == "\xFF\xFE";
    bool const be = s.substr(0, 2) == "\xFE\xFF";
    if (!le && !be)
        return s;
    std::u16string units((s.size() - 2) / 2, u'\0');
    for (size_t k = 0; k < units.size(); ++k) {
        auto const b0 = static_cast<unsigned char>(s[2 + 2 * k]);
        auto const b1 = static_cast<unsigned char>(s[3 + 2 * k]);
        units[k] = static_cast<char16_t>(le ? b0 | (b1 << 8) : (b0 << 8) | b1);
    }
    try {
        converted = wideToUtf8(units).m_str;
    }
    catch (std::range_error const &) {
        throwVyException("OBJ file is UTF-16 text with invalid characters", path);
    }
    return converted;
}

// Nine significant digits: enough for every float to read back exactly. Written with
// to_chars, so neither the stream's nor the C library's locale changes the text.
void writeFloat(std::ostream & os, float value)
{
    char buf[32];
    auto const res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, 9);
    os.write(buf, res.ptr - buf);
}

void writeVec(std::ostream & os, char const * keyword, float const * values, size_t count)
{
    os << keyword;
    for (size_t k = 0; k < count; ++k) {
        os << ' ';
        writeFloat(os, values[k]);
    }
    os << '\n';
}

// A name on an "o" or "g" line with control bytes as '_': a line break would end the line
// and spill the rest of the name as a line of its own.
String8 objLineName(String8 const & name)
{
    std::string s = name.m_str;
    for (char & c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return String8(std::move(s));
}

void writeMtlBlock(std::ostream & os, uint64_t number, String8 const & mapName)
{
    os << "newmtl Texture" << number << "\n    illum 0\n    Kd 0.7 0.7 0.7\n    Ks 0 0 0\n    Ka 0 0 0\n";
    if (!mapName.empty())
        os << "    map_Kd " << mapName << "\n";
}

template<size_t N>
void writeFacets(std::ostream & os, Facets<N> const & facets, uint64_t vertBase, uint64_t uvBase)
{
    VY_ASSERT_M(facets.uvsConsistent(), "UV index count differs from facet count");
    for (size_t f = 0; f < facets.size(); ++f) {
        os << "f ";
        for (size_t k = 0; k < N; ++k) {
            uint64_t const v = vertBase + facets.vertInds[f][k];
            if (facets.hasUvs())
                os << v << '/' << uvBase + facets.uvInds[f][k] << '/' << v << ' ';
            else
                os << v << "//" << v << ' ';
        }
        os << '\n';
    }
}

struct ObjWriter
{
    String8 dir;      // of the OBJ file
    String8 fileBase; // its base name with blanks as '_'
    bool materials = false;
    String8 imgFormat;
    std::ostringstream mtl; // imbued with the classic locale by saveWObj
    uint64_t vertBase = 1;
    uint64_t uvBase = 1;
    uint64_t materialBase = 1;

    void writeBody(std::ostream & os, Mesh const & mesh)
    {
        if (!mesh.deltaMorphs.empty() || !mesh.targetMorphs.empty())
            outStreams << "\nWARNING: OBJ format does not support morphs\n";
        for (Vec3F const & v : mesh.verts)
            writeVec(os, "v", v.m.data(), 3);
        for (Vec2F const & t : mesh.uvs)
            writeVec(os, "vt", t.m.data(), 2);
        for (Vec3F const & n : cVertNormals(mesh.surfaces, mesh.verts).vertNormals)
            writeVec(os, "vn", n.m.data(), 3);
        // Once any surface is textured every surface names a material, so each gets a
        // block: with its map when it has one, plain otherwise.
        for (size_t i = 0; materials && i < mesh.surfaces.size(); ++i) {
            std::shared_ptr<ImgRgba8> const & map = mesh.surfaces[i].material.albedoMap;
            String8 imgName;
            if (map) {
                imgName = fileBase + toStr(materialBase + i) + "." + imgFormat;
                saveImage(*map, dir + imgName);
            }
            writeMtlBlock(mtl, materialBase + i, imgName);
        }
        for (size_t j = 0; j < mesh.surfaces.size(); ++j) {
            Surf const & surf = mesh.surfaces[j];
            os << "g " << objLineName(surf.name.empty() ? "Surf" + toStr(j) : surf.name) << '\n';
            if (materials)
                os << "usemtl Texture" << materialBase + j << '\n';
            writeFacets(os, surf.tris, vertBase, uvBase);
            writeFacets(os, surf.quads, vertBase, uvBase);
        }
    }
};

}
}

float objParseFloat(std::string_view text)
{
    std::string_view const s = VY_LOCAL::numberText(text);
    size_t const first = !s.empty() && s[0] == '-' ? 1 : 0;
    float val = 0.0f;
    // A stream takes no "inf" or "nan", only digits or a point after the sign.
    if (first < s.size() && (VY_LOCAL::isObjDigit(s[first]) || s[first] == '.')) {
        auto const res = std::from_chars(s.data(), s.data() + s.size(), val);
        if (res.ec == std::errc())
            return val;
    }
    throwVyException("Not a valid floating point number", VY_LOCAL::toString8(text));
}

Vec3F objParseVert(std::string_view text, bool & homogeneous, bool & colours)
{
    std::array<std::string_view, 3> f;
    size_t const n = VY_LOCAL::splitFields(text, f);
    if (n < 3)
        throwVyExceptionMsg("Too few values specifying vertex");
    if (n == 4)
        homogeneous = true;
    if (n == 6)
        colours = true;
    if (n != 3 && n != 4 && n != 6)
        throwVyExceptionMsg("Invalid number of arguments for vertex");
    return Vec3F(objParseFloat(f[0]), objParseFloat(f[1]), objParseFloat(f[2]));
}

Vec2F objParseUv(std::string_view text)
{
    std::array<std::string_view, 2> f;
    size_t const n = VY_LOCAL::splitFields(text, f);
    if (n < 1 || n > 3)
        throwVyException("Invalid number of values for texture coordinate", toStr(n));
    return Vec2F(objParseFloat(f[0]), n > 1 ? objParseFloat(f[1]) : 0.0f);
}

bool objParseFacet(std::string_view text, std::vector<Vec3F> const & verts, size_t numUvs, TriFacets & tris,
                   QuadFacets & quads)
{
    VY_LOCAL::FacetScratch scratch;
    return VY_LOCAL::parseFacet(text, verts, numUvs, tris, quads, scratch);
}

Mesh loadWObj(String8 const & path)
{
    VY_LOCAL::ObjReader reader(path);
    try {
        reader.readFile();
        reader.finish();
        checkMeshIndices(reader.mesh);
    }
    catch (VyException & exc) {
        exc.addContext("Unable to load OBJ file", path);
        throw;
    }
    catch (std::exception const & exc) {
        throwVyException("Unable to load OBJ file", path + "," + exc.what());
    }
    return std::move(reader.mesh);
}

void saveWObj(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    VY_LOCAL::ObjWriter w;
    w.mtl.imbue(std::locale::classic());
    for (Mesh const & mesh : meshes) {
        try {
            checkMeshIndices(mesh);
        }
        catch (VyException & exc) {
            exc.addContext("Unable to save invalid mesh as OBJ file", path);
            throw;
        }
        for (Surf const & surf : mesh.surfaces)
            w.materials = w.materials || surf.material.albedoMap != nullptr;
    }
    // The directory as the path gives it (not reprinted), so the companion files go exactly
    // where the OBJ file goes.
    size_t const lastSep = path.m_str.find_last_of("/\\");
    w.dir = String8(lastSep == std::string::npos ? std::string() : path.m_str.substr(0, lastSep + 1));
    w.fileBase = replaceChar(pathToBase(path), ' ', '_');
    w.imgFormat = imgFormat;
    String8 const mtlName = w.fileBase + ".mtl";
    saveFileAtomic(
        path,
        [&](std::ostream & os) {
            os.imbue(std::locale::classic());
            os << "# Wavefront OBJ format.\n"
               << "# Generated by Veyrane\n";
            if (w.materials) {
                os << "mtllib " << mtlName << "\n";
                VY_LOCAL::writeMtlBlock(w.mtl, 0, String8());
            }
            for (Mesh const & mesh : meshes) {
                String8 const name =
                    VY_LOCAL::objLineName(replaceChar(mesh.name.empty() ? pathToBase(path) : mesh.name, ' ', '_'));
                os << "o " << name << "\n"
                   << "s 1"
                   << "\n";
                w.writeBody(os, mesh);
                w.vertBase += mesh.verts.size();
                w.uvBase += mesh.uvs.size();
                w.materialBase += mesh.surfaces.size();
            }
        },
        "Error writing OBJ file");
    if (w.materials)
        saveRawString(String8(w.mtl.str()), w.dir + mtlName, false);
}

}
