// Writers of small model files for the photo-fit model tests: a TRI file with labelled
// surface points and texture coordinates, and an uncompressed 24-bit BMP file.
#ifndef VY3_PF_TEST_FILES_HPP
#define VY3_PF_TEST_FILES_HPP

#include "core/VyString.hpp"
#include "io/VyFile.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Vy {

// Builds binary test files in memory as strings, which saveBytes then writes to a path. triBytes
// and bmpBytes each append their fields to a local TestBytes in file order and never go back, so
// sizes and counts are worked out before the data they describe. Numbers go out in the host's byte
// order.
struct TestTriPoint
{
    uint32_t tri;
    Vec3F weights;
    std::string label;
};

struct TestTri
{
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
    std::vector<TestTriPoint> points;
    std::vector<Vec2F> uvs; // per facet when uvTris is set, else per vertex
    std::vector<Vec3UI> uvTris;
};

class TestBytes
{
public:
    std::string bytes;
    // Copies the object's own bytes, so the type of v sets the field's width: the casts at the
    // calls are part of the file layout.
    template<class T>
    void put(T v)
    {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        bytes.append(buf, sizeof(T));
    }
    void putText(std::string const & s) { bytes += s; }
};

inline std::string triBytes(TestTri const & m)
{
    TestBytes b;
    b.putText("VRTRI003");
    // Nonzero just when the uvs have facets of their own; per-vertex uvs leave it 0 and are
    // announced by E alone.
    int32_t const X = m.uvTris.empty() ? 0 : int32_t(m.uvs.size());
    int32_t const E = m.uvs.empty() ? 0 : 1;
    int32_t const header[14] = {
        int32_t(m.verts.size()), int32_t(m.tris.size()), 0, 0, int32_t(m.points.size()), X, E, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t h : header)
        b.put(h);
    for (Vec3F const & v : m.verts)
        for (size_t k = 0; k < 3; ++k)
            b.put(v[k]);
    for (Vec3UI const & t : m.tris)
        for (size_t k = 0; k < 3; ++k)
            b.put(int32_t(t[k]));
    for (TestTriPoint const & p : m.points) {
        b.put(int32_t(p.tri));
        for (size_t k = 0; k < 3; ++k)
            b.put(p.weights[k]);
        // The length counts the closing zero byte: "ab" is written as 3, then a, b and 0.
        b.put(int32_t(p.label.size() + 1));
        b.putText(p.label);
        b.put(char(0));
    }
    for (Vec2F const & uv : m.uvs) {
        b.put(uv[0]);
        b.put(uv[1]);
    }
    for (Vec3UI const & t : m.uvTris)
        for (size_t k = 0; k < 3; ++k)
            b.put(int32_t(t[k]));
    return b.bytes;
}

inline void saveBytes(std::string const & bytes, String8 const & path) { saveRawString(String8(bytes), path, false); }

// A 24-bit bottom-up BMP whose pixel (x, y) (y from the top) has colour px(x, y).
inline std::string bmpBytes(int32_t w, int32_t h, std::function<Vec3UI(int, int)> const & px)
{
    TestBytes b;
    // Rows are padded to a multiple of 4 bytes: w = 3 gives (9 + 3) & ~3 = 12, so 3 zero bytes
    // follow 9 of colour.
    uint32_t const rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
    uint32_t const imageBytes = rowBytes * uint32_t(h);
    b.putText("BM");
    b.put(uint32_t(54 + imageBytes));
    b.put(uint32_t(0));
    // Pixels start after the 14-byte file header and the 40-byte info header.
    b.put(uint32_t(54));
    b.put(uint32_t(40));
    b.put(w);
    b.put(h);
    b.put(uint16_t(1));
    b.put(uint16_t(24));
    // These 24 bytes complete the info header; the first zero means no compression.
    for (int i = 0; i < 6; ++i)
        b.put(uint32_t(0));
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            Vec3UI const c = px(x, y);
            // BMP stores blue first, so the channels go out in reverse.
            b.put(uint8_t(c[2]));
            b.put(uint8_t(c[1]));
            b.put(uint8_t(c[0]));
        }
        for (uint32_t p = uint32_t(w) * 3; p < rowBytes; ++p)
            b.put(uint8_t(0));
    }
    return b.bytes;
}

}

#endif
