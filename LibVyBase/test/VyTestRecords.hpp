// Records shaped like the stored types of the image, rotation and face modules, for
// testing the encoding, signatures and reflection before those types exist here.
#ifndef VY_TEST_RECORDS_HPP
#define VY_TEST_RECORDS_HPP

#include "io/VyRecord.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace VyTest {

using Vy::Mat;
using Vy::String8;
using Vy::Vec2UI;
using Vy::Vec3D;

// An Rgba8 pixel: one fixed array of 4 channel bytes.
struct Rgba8Like
{
    std::array<uint8_t, 4> m_c{};
    bool operator==(Rgba8Like const &) const = default;
};
VY_RECORD(Rgba8Like, m_c)

// An ImgRgba8: width and height, then the pixels row by row.
struct ImgRgba8Like
{
    Vec2UI m_dims;
    std::vector<Rgba8Like> m_data;
    bool operator==(ImgRgba8Like const &) const = default;
};
VY_RECORD(ImgRgba8Like, m_dims, m_data)

inline void vyRecordCheck(ImgRgba8Like const & img)
{
    Vy::checkStoredCount(img.m_data.size(), uint64_t(img.m_dims[0]) * img.m_dims[1],
                         "image pixels against width x height");
}

// A Quaternion<double>: real part, then the imaginary part.
struct QuaternionLike
{
    double real = 1;
    Vec3D imag;
    bool operator==(QuaternionLike const &) const = default;
};
VY_RECORD(QuaternionLike, real, imag)

// The face coordinate: one member, a record holding a fixed array of 4 float lists.
struct Sam3CoordLike
{
    Mat<std::vector<float>, 2, 2> parts;
    bool operator==(Sam3CoordLike const &) const = default;
};
VY_RECORD(Sam3CoordLike, parts)

struct Face3Like
{
    Sam3CoordLike coord;
    std::vector<uint8_t> detail;
    bool operator==(Face3Like const &) const = default;
};
VY_RECORD(Face3Like, coord, detail)

struct UndoRedoLike
{
    std::array<Face3Like, 32> history;
    uint64_t first = 0;
    uint64_t next = 0;
    uint64_t validEub = 0;
    bool operator==(UndoRedoLike const &) const = default;
};
VY_RECORD(UndoRedoLike, history, first, next, validEub)

// The pose values of the expression panel.
struct NameVal
{
    String8 name;
    double val = 0;
    bool operator==(NameVal const &) const = default;
};
VY_RECORD(NameVal, name, val)

// A face coordinate with the usual list lengths (50, 30, 50, 0), values from 'seed'.
inline Sam3CoordLike makeCoord(float seed)
{
    Sam3CoordLike ret;
    size_t const lens[4] = {50, 30, 50, 0};
    for (size_t p = 0; p < 4; ++p)
        for (size_t i = 0; i < lens[p]; ++i)
            ret.parts.m[p].push_back(seed + float(p) + float(i) / 64.0f);
    return ret;
}

inline ImgRgba8Like makeImage(unsigned width, unsigned height)
{
    ImgRgba8Like img;
    img.m_dims = Vec2UI(width, height);
    for (unsigned i = 0; i < width * height; ++i)
        img.m_data.push_back({{uint8_t(i), uint8_t(3 * i), uint8_t(255 - i), 255}});
    return img;
}

}

#endif
