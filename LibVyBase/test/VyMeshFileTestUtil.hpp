// Helpers of the mesh file tests: a mesh using every part of the data model, raw file
// bytes, and damaged copies of a valid file for the hostile-input tests.
#ifndef VY_MESH_FILE_TEST_UTIL_HPP
#define VY_MESH_FILE_TEST_UTIL_HPP

#include "io/VyFile.hpp"
#include "mesh/Vy3dMesh.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace VyTest {

using Bytes = std::vector<uint8_t>;

// Two surfaces (tris and quads with UV indices and points; tris alone), both kinds of
// morph, marked vertices and a joint.
inline Vy::Mesh richMesh()
{
    using namespace Vy;
    Mesh m;
    m.name = "rich";
    m.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}, {2, 0, 0}};
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    Surf a;
    a.name = "face";
    a.tris.vertInds = {{0, 1, 4}, {1, 2, 4}};
    a.tris.uvInds = {{0, 1, 4}, {1, 2, 4}};
    a.quads.vertInds = {{0, 1, 2, 3}};
    a.quads.uvInds = {{0, 1, 2, 3}};
    a.surfPoints = {{0, {0.2f, 0.3f, 0.5f}, "nose"}, {3, {1, 0, 0}, "chin"}};
    Surf b;
    b.name = "ear";
    b.tris.vertInds = {{1, 5, 2}};
    b.surfPoints = {{0, {0.5f, 0.5f, 0}, "lobe"}};
    m.surfaces = {a, b};
    m.deltaMorphs = {
        {"smile", {{0, 0, 0}, {0.1f, 0, 0}, {0, -0.2f, 0}, {0, 0, 0.3f}, {0.05f, 0.05f, 0.05f}, {-1, 0, 0}}}};
    m.targetMorphs = {{"raise", {{4, {0.5f, 0.5f, 2}}, {2, {1, 1, 0.5f}}}}, {"shift", {{0, {-1, 0, 0}}}}};
    m.markedVerts = {{4, "tip"}, {0, ""}};
    m.joints = {{"neck", 7, {0, 0, -1}, {{0, 0.5f}, {1, 0.25f}}}};
    return m;
}

inline void writeBytes(Vy::String8 const & path, Bytes const & bytes) { Vy::saveRaw(bytes, path, false); }

inline void putU32(Bytes & bytes, size_t pos, uint32_t value)
{
    ASSERT_LE(pos + 4, bytes.size());
    std::memcpy(bytes.data() + pos, &value, 4);
}

inline uint32_t getU32(Bytes const & bytes, size_t pos)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + pos, 4);
    return value;
}

// Copies of a valid file cut short (at every length for short files, at about 300
// lengths otherwise) and with single bytes damaged (0x00, 0xFF, 0x80 and the bits
// flipped) at about 300 positions spread over the file.
inline std::vector<Bytes> damagedCopies(Bytes const & good)
{
    std::vector<Bytes> ret;
    size_t const step = good.size() / 300 + 1;
    for (size_t len = 0; len < good.size(); len += step)
        ret.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
    uint8_t const values[] = {0x00, 0xFF, 0x80};
    for (size_t pos = 0; pos < good.size(); pos += step)
        for (size_t k = 0; k < 4; ++k) {
            Bytes bad = good;
            bad[pos] = k < 3 ? values[k] : static_cast<uint8_t>(~bad[pos]);
            if (bad != good)
                ret.push_back(std::move(bad));
        }
    return ret;
}

}

#endif
