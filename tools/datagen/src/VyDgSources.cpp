/*
 * Turns the cached downloads into checked in-memory data. The face geometry is cut out of a packed
 * asset file at a fixed place and decoded by a small protobuf reader, while the landmark map,
 * contours and shape PCA come from one JSON file. Sizes are tested before elements are used, and a
 * mismatch raises an exception instead of yielding a partial result. The parsed JSON tree must
 * stay alive while loadDgSources runs, since the helpers hand out references into it.
 */
#include "VyDgSources.hpp"

#include "core/VyException.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "io/VyJson.hpp"

#include <cstring>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Where the face geometry protobuf sits inside the packed assets of
// @mediapipe/face_mesh 0.4.1657299874 (from its asset loader script).
constexpr size_t faceGeomOffset = 3737848;
// Offset and size belong to one exact build of the asset file and must change together with it.
constexpr size_t faceGeomSize = 19376;

// A cursor over borrowed bytes. Reads advance p and never go past end; the buffer and the file
// name must outlive the reader and the sub-readers made from it.
struct PbReader
{
    uint8_t const * p;
    uint8_t const * end;
    std::string const & file;

    [[noreturn]] void fail(char const * what) const
    {
        throwVyException(String8("Malformed face geometry: ") + what, file);
    }
    uint64_t varint()
    {
        // Seven bits per byte, lowest group first, with the top bit meaning that more follows. The
        // bytes 0xD4 0x03 give 84 + 3 * 128 = 468. The shift limit stops the loop after ten bytes.
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end)
                fail("truncated varint");
            uint8_t b = *p++;
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        fail("varint too long");
    }
    float fixed32()
    {
        if (end - p < 4)
            fail("truncated float");
        float f;
        // memcpy avoids a misaligned read, as floats can start at any byte. The bytes are taken in
        // host order, which matches the format on little-endian machines.
        std::memcpy(&f, p, 4);
        p += 4;
        return f;
    }
    PbReader sub()
    {
        uint64_t n = varint();
        // The length is compared with the bytes left before any pointer is moved, so a huge value
        // cannot wrap past the check.
        if (n > uint64_t(end - p))
            fail("truncated field");
        // The returned reader covers just the payload, and this one jumps behind it, so the caller
        // may leave the payload partly unread.
        PbReader r{p, p + n, file};
        p += n;
        return r;
    }
    void skip(unsigned wire)
    {
        // Unknown fields must still be consumed by their exact length, or the next key would be
        // read from the middle of a value.
        if (wire == 0)
            varint();
        else if (wire == 1) {
            if (end - p < 8)
                fail("truncated field");
            p += 8;
        } else if (wire == 2)
            sub();
        else if (wire == 5)
            fixed32();
        else
            fail("unknown wire type");
    }
};

DgCanonicalFace parseFaceGeometry(std::vector<uint8_t> const & data, std::string const & file)
{
    // Checked first because the reader's two pointers are formed from these constants without a
    // further test.
    if (data.size() < faceGeomOffset + faceGeomSize)
        throwVyException("Packed assets too short for the face geometry", file);
    PbReader top{data.data() + faceGeomOffset, data.data() + faceGeomOffset + faceGeomSize, file};
    std::vector<float> floats;
    std::vector<int> inds;
    while (top.p < top.end) {
        uint64_t key = top.varint();
        // A key holds the field number above its low three bits and the wire type in them, so
        // field 1 with wire type 2 is the key 10.
        if (key >> 3 == 1 && (key & 7) == 2) {
            PbReader mesh = top.sub();
            while (mesh.p < mesh.end) {
                uint64_t k = mesh.varint();
                unsigned field = unsigned(k >> 3), wire = unsigned(k & 7);
                // A nonzero type would mean another vertex layout or primitive, and the unpacking
                // into five floats and index triples below would misread it.
                if ((field == 1 || field == 2) && wire == 0) {
                    if (mesh.varint() != 0)
                        mesh.fail("unexpected vertex or primitive type");
                } else if (field == 3 && wire == 5)
                    floats.push_back(mesh.fixed32());
                else if (field == 3 && wire == 2) {
                    // Repeated numbers may come packed in one block or one by one under their own
                    // keys; both forms append to the same list.
                    PbReader packed = mesh.sub();
                    while (packed.p < packed.end)
                        floats.push_back(packed.fixed32());
                } else if (field == 4 && wire == 0)
                    inds.push_back(int(mesh.varint()));
                else if (field == 4 && wire == 2) {
                    PbReader packed = mesh.sub();
                    while (packed.p < packed.end)
                        inds.push_back(int(packed.varint()));
                } else
                    mesh.skip(wire);
            }
        } else
            top.skip(unsigned(key & 7));
    }
    DgCanonicalFace face;
    // Five floats per vertex, x, y, z, u, v, make 2340 in total; the index count must fill whole
    // triangles.
    if (floats.size() != 468 * 5 || inds.size() % 3 != 0 || inds.empty())
        throwVyException("Face geometry is not the 468-vertex canonical face", file);
    for (size_t i = 0; i < 468; ++i) {
        float const * f = &floats[i * 5];
        face.pos.emplace_back(f[0], f[1], f[2]);
        face.uv.emplace_back(f[3], f[4]);
    }
    for (size_t i = 0; i < inds.size(); i += 3) {
        // The lower bound matters too: an oversized varint can turn negative when cast to int.
        for (size_t c = 0; c < 3; ++c)
            if (inds[i + c] < 0 || inds[i + c] >= 468)
                throwVyException("Face geometry index out of range", file);
        face.tris.emplace_back(inds[i], inds[i + 1], inds[i + 2]);
    }
    return face;
}

// Returns a reference into the given value, so the result is valid only as long as that value is.
std::vector<Any> const & jsonArray(Any const & a, std::string const & what, std::string const & file)
{
    if (!a.is<std::vector<Any>>())
        throwVyException("Expected a JSON array for " + what, file);
    return a.as<std::vector<Any>>();
}

double jsonNum(Any const & a, std::string const & file)
{
    if (!a.is<double>())
        throwVyException("Expected a JSON number", file);
    return a.as<double>();
}

// Fractions are cut off by the cast to int; entries that are not numbers raise.
std::vector<int> jsonInts(Any const & a, std::string const & what, std::string const & file)
{
    std::vector<int> r;
    for (Any const & x : jsonArray(a, what, file))
        r.push_back(int(jsonNum(x, file)));
    return r;
}

ImgRgba8 loadPhoto(std::string const & path)
{
    ImgRgba8 img = loadImage(path);
    if (img.empty())
        throwVyException("Photo is empty", path);
    return img;
}

}
}

DgSources loadDgSources(std::string const & cacheDir)
{
    DgSources s;
    std::string const assets = cacheDir + "files/face_mesh_solution_packed_assets.data";
    s.face = VY_LOCAL::parseFaceGeometry(loadRaw(assets), assets);

    std::string const jsonPath = cacheDir + "sources.json";
    Any root = parseJson(loadRawString(jsonPath));
    if (!root.is<std::vector<JsonPair>>())
        throwVyException("Expected a JSON object", jsonPath);
    auto const & obj = root.as<std::vector<JsonPair>>();
    // Looks up a required member; a missing one raises with its name, so the callers need no null
    // test.
    auto field = [&](char const * name) -> Any const & {
        Any const * f = findJsonField(obj, name);
        if (!f)
            throwVyException(String8("Missing JSON member ") + name, jsonPath);
        return *f;
    };
    s.vtx68 = VY_LOCAL::jsonInts(field("vtx68"), "vtx68", jsonPath);
    if (s.vtx68.size() != 68)
        throwVyException("vtx68 must have 68 entries", jsonPath);
    Any const & ann = field("annotations");
    if (!ann.is<std::vector<JsonPair>>())
        throwVyException("annotations must be an object", jsonPath);
    for (JsonPair const & p : ann.as<std::vector<JsonPair>>())
        s.contours[p.name] = VY_LOCAL::jsonInts(p.value, p.name, jsonPath);
    // These numbers later index the canonical vertex list, which has 468 entries.
    for (int v : s.vtx68)
        if (v < 0 || v >= 468)
            throwVyException("vtx68 index out of range", jsonPath);

    auto const & mean = VY_LOCAL::jsonArray(field("clmMean"), "clmMean", jsonPath);
    auto const & vecs = VY_LOCAL::jsonArray(field("clmEigenVectors"), "clmEigenVectors", jsonPath);
    auto const & vals = VY_LOCAL::jsonArray(field("clmEigenValues"), "clmEigenValues", jsonPath);
    // 71 points with two coordinates each need 142 eigenvector rows; the number of modes is left
    // to the file, but must not be zero.
    if (mean.size() != 71 || vecs.size() != 142 || vals.empty())
        throwVyException("Unexpected shape PCA size", jsonPath);
    for (Any const & m : mean) {
        auto const & xy = VY_LOCAL::jsonArray(m, "clmMean", jsonPath);
        if (xy.size() != 2)
            throwVyException("clmMean entries must be pairs", jsonPath);
        s.pca.mean.emplace_back(VY_LOCAL::jsonNum(xy[0], jsonPath), VY_LOCAL::jsonNum(xy[1], jsonPath));
    }
    s.pca.vals.resize(Eigen::Index(vals.size()));
    for (size_t k = 0; k < vals.size(); ++k)
        s.pca.vals[Eigen::Index(k)] = VY_LOCAL::jsonNum(vals[k], jsonPath);
    s.pca.vecs.resize(142, Eigen::Index(vals.size()));
    for (size_t r = 0; r < 142; ++r) {
        auto const & row = VY_LOCAL::jsonArray(vecs[r], "clmEigenVectors", jsonPath);
        // Each row must have one entry per eigenvalue: a longer one would write outside the matrix
        // and a shorter one would leave entries unset.
        if (row.size() != vals.size())
            throwVyException("clmEigenVectors rows must match the eigenvalues", jsonPath);
        for (size_t k = 0; k < row.size(); ++k)
            s.pca.vecs(Eigen::Index(r), Eigen::Index(k)) = VY_LOCAL::jsonNum(row[k], jsonPath);
    }

    s.astronaut = VY_LOCAL::loadPhoto(cacheDir + "files/astronaut.png");
    s.graceHopper = VY_LOCAL::loadPhoto(cacheDir + "files/grace_hopper.jpg");
    // Only the path is kept; the predictor is not opened here.
    s.localizerPath = cacheDir + "files/shape_predictor_68_face_landmarks.dat";
    return s;
}

}
