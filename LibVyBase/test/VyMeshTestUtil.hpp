// Helpers of the mesh tests: log capture, failure checks and generated meshes.
#ifndef VY_MESH_TEST_UTIL_HPP
#define VY_MESH_TEST_UTIL_HPP

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "mesh/Vy3dSurface.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace VyTest {

// Sends the log broadcast to a string for the lifetime of the object.
class LogCapture
{
public:
    LogCapture() : m_saved(Vy::outStreams.swapEntries({Vy::OutStreamEntry{&m_text, 0}})) {}
    ~LogCapture() { Vy::outStreams.swapEntries(m_saved); }
    LogCapture(LogCapture const &) = delete;
    LogCapture & operator=(LogCapture const &) = delete;

    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::vector<Vy::OutStreamEntry> m_saved;
};

// The first context's message of the VyException that fn raises; "" when none is raised.
template<class Fn>
std::string thrownMessage(Fn && fn)
{
    try {
        fn();
    }
    catch (Vy::VyException const & e) {
        return e.contexts.empty() ? std::string("<no context>") : e.contexts[0].msg.m_str;
    }
    return "";
}

// The first context's data of the VyException that fn raises.
template<class Fn>
std::string thrownData(Fn && fn)
{
    try {
        fn();
    }
    catch (Vy::VyException const & e) {
        return e.contexts.empty() ? std::string("<no context>") : e.contexts[0].data.m_str;
    }
    return "";
}

inline constexpr char const * internalError = "Internal program error";

// A flat grid of n x n cells in the z = 0 plane (vertex (i, j) at index j*(n+1)+i), each
// cell two triangles [a, b, c] and [c, d, a] wound to face +z, placed at the offset.
inline void appendGrid(uint32_t n, Vy::Vec3F offset, std::vector<Vy::Vec3F> & verts, std::vector<Vy::Vec3UI> & tris)
{
    uint32_t const base = static_cast<uint32_t>(verts.size());
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            verts.push_back(offset + Vy::Vec3F(float(i), float(j), 0.0f));
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t const a = base + j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            tris.emplace_back(a, b, c);
            tris.emplace_back(c, d, a);
        }
}

inline Vy::Surf triSurf(std::vector<Vy::Vec3UI> tris)
{
    Vy::Surf s;
    s.tris.vertInds = std::move(tris);
    return s;
}

}

#endif
