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
#include <exception>
#include <map>
#include <ostream>
#include <sstream>

namespace Vy {

namespace {

char const productAddress[] = "https://veyrane.example/";

bool isStreamSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

String8 toString8(std::string_view text) { return String8(std::string(text)); }

// Calls fn for each field between blanks, empty fields dropped; returns the field count.
template<class Fn>
size_t forEachField(std::string_view text, Fn && fn)
{
    size_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t const end = std::min(text.find(' ', i), text.size());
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
        VY_ASSERT_M(uint64_t(v) - 1 < count, toString8(part));
        return static_cast<uint32_t>(v - 1);
    }
    int64_t const idx = int64_t(count) + v;
    if (v == 0 || idx < 0)
        throwVyException("index out of bounds", toString8(part));
    return static_cast<uint32_t>(idx);
}

// Reused between facet lines so a large file does not allocate per line.
struct FacetScratch
{
    std::vector<std::string_view> corners;
    std::vector<uint32_t> verts;
    std::vector<uint32_t> uvs;
};

bool parseFacet(std::string_view text, size_t numVerts, size_t numUvs, TriFacets & tris, QuadFacets & quads,
                FacetScratch & s)
{
    s.corners.clear();
    s.verts.clear();
    s.uvs.clear();
    forEachField(text, [&](std::string_view f) { s.corners.push_back(f); });
    if (s.corners.size() < 3)
        throwVyExceptionMsg("facet definition must contain at least 3 vertices");
    size_t prevCount = 0;
    for (size_t c = 0; c < s.corners.size(); ++c) {
        std::string_view const corner = s.corners[c];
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
        s.verts.push_back(resolveIndex(vertPart, numVerts));
        if (!uvPart.empty())
            s.uvs.push_back(resolveIndex(uvPart, numUvs));
        size_t const count = uvPart.empty() ? 1 : 2;
        VY_ASSERT_M(c == 0 || count == prevCount, "facet corners differ in their number of indices");
        prevCount = count;
    }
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
    for (size_t i = 0; i + 2 < v.size(); ++i) {
        tris.vertInds.emplace_back(v[0], v[i + 1], v[i + 2]);
        if (hasUvs)
            tris.uvInds.emplace_back(t[0], t[i + 1], t[i + 2]);
    }
    return true;
}

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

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
        auto const it = surfs.find(currentName);
        if (it == surfs.end())
            surfs.emplace(currentName, std::move(pending));
        else
            it->second.append(pending);
        pending = Surf{};
    }

    // The text after a keyword, leading blanks dropped.
    static String8 nameAfter(std::string_view line, size_t keywordSize)
    {
        return trimLeadingSpaceView(line.substr(keywordSize));
    }

    static String8 trimLeadingSpaceView(std::string_view text)
    {
        size_t i = 0;
        while (i < text.size() && static_cast<signed char>(text[i]) < 33)
            ++i;
        return toString8(text.substr(i));
    }

    void readLine(std::string_view line)
    {
        if (line[0] == '#')
            return;
        if (startsWith(line, "v "))
            mesh.verts.push_back(objParseVert(line.substr(2), homogeneous, colours));
        else if (startsWith(line, "vt "))
            mesh.uvs.push_back(objParseUv(line.substr(3)));
        else if (startsWith(line, "f ")) {
            if (parseFacet(line.substr(2), mesh.verts.size(), mesh.uvs.size(), pending.tris, pending.quads, scratch))
                ++splitFacets;
        } else if (startsWith(line, "g ")) {
            flushSurf(false);
            String8 name = nameAfter(line, 2);
            if (!name.empty())
                currentName = std::move(name);
        } else if (startsWith(line, "usemtl ") || startsWith(line, "s ") || startsWith(line, "o ")) {
            flushSurf(false);
            if (currentName.empty())
                currentName = nameAfter(line, line.find(' ') + 1);
        } else if (startsWith(line, "l "))
            lineElements = true;
    }

    void warnLine(uint64_t lineNum, std::string_view line, VyException const & exc)
    {
        outStreams << outEndl << "WARNING: Error in line " << lineNum << " of " << path << ": " << exc.englishMessage()
                   << outPush << outEndl << line << outPop;
    }

    void readText(std::string_view text)
    {
        uint64_t lineNum = 0;
        size_t i = 0;
        while (i < text.size()) {
            size_t j = i;
            while (j < text.size() && text[j] != '\n' && text[j] != '\r')
                ++j;
            if (j > i) {
                std::string_view const line = text.substr(i, j - i);
                ++lineNum;
                try {
                    readLine(line);
                }
                catch (VyException const & exc) {
                    warnLine(lineNum, line, exc);
                }
            }
            i = j + 1;
        }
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
        flushSurf(true);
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
            for (Surf & piece : splitUvDomains(entry.second, mesh.uvs))
                mesh.surfaces.push_back(std::move(piece));
    }
};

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
    std::ostringstream mtl;
    uint64_t vertBase = 1;
    uint64_t uvBase = 1;
    uint64_t materialBase = 1;

    void writeBody(std::ostream & os, Mesh const & mesh)
    {
        if (!mesh.deltaMorphs.empty())
            outStreams << "\n"
                       << "WARNING: OBJ format does not support morphs";
        for (Vec3F const & v : mesh.verts)
            os << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
        for (Vec2F const & t : mesh.uvs)
            os << "vt " << t[0] << ' ' << t[1] << '\n';
        for (Vec3F const & n : cVertNormals(mesh.surfaces, mesh.verts).vertNormals)
            os << "vn " << n[0] << ' ' << n[1] << ' ' << n[2] << '\n';
        for (size_t i = 0; i < mesh.surfaces.size(); ++i) {
            std::shared_ptr<ImgRgba8> const & map = mesh.surfaces[i].material.albedoMap;
            if (!map)
                continue;
            String8 const imgName = fileBase + toStr(materialBase + i) + "." + imgFormat;
            saveImage(*map, dir + imgName);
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

float objParseFloat(std::string_view text)
{
    std::string_view const s = numberText(text);
    size_t const first = !s.empty() && s[0] == '-' ? 1 : 0;
    float val = 0.0f;
    // A stream takes no "inf" or "nan", only digits or a point after the sign.
    if (first < s.size() && (isDigit(s[first]) || s[first] == '.')) {
        auto const res = std::from_chars(s.data(), s.data() + s.size(), val);
        if (res.ec == std::errc())
            return val;
    }
    throwVyException("Not a valid floating point number", toString8(text));
}

Vec3F objParseVert(std::string_view text, bool & homogeneous, bool & colours)
{
    std::array<std::string_view, 3> f;
    size_t const n = splitFields(text, f);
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
    size_t const n = splitFields(text, f);
    VY_ASSERT_M(n == 2 || n == 3, "texture coordinate of " + toStr(n) + " values");
    return Vec2F(objParseFloat(f[0]), objParseFloat(f[1]));
}

bool objParseFacet(std::string_view text, size_t numVerts, size_t numUvs, TriFacets & tris, QuadFacets & quads)
{
    FacetScratch scratch;
    return parseFacet(text, numVerts, numUvs, tris, quads, scratch);
}

Mesh loadWObj(String8 const & path)
{
    String8 const text = loadRawString(path);
    ObjReader reader(path);
    try {
        reader.readText(text.m_str);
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
    ObjWriter w;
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
            os.precision(7);
            os << "# Wavefront OBJ format.\n"
               << "# Generated by Veyrane, for more information visit " << productAddress << "\n";
            if (w.materials) {
                os << "mtllib " << mtlName << "\n";
                writeMtlBlock(w.mtl, 0, String8());
            }
            for (Mesh const & mesh : meshes) {
                String8 const name =
                    objLineName(replaceChar(mesh.name.empty() ? pathToBase(path) : mesh.name, ' ', '_'));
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
