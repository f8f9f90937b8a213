// VanSurface: the fit mesh of the photo fit, read from a TRI file and moved into the
// face model's display pose, with its texture-coordinate triangles and its labelled
// surface points (the model landmarks), and the point queries the fit makes on it.
//
// Positions are in display units; texture coordinates have v measured from the top.
// A loaded mesh is immutable in use and may be read from any number of threads.
#ifndef VAN_SURFACE_HPP
#define VAN_SURFACE_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"
#include "model/VutGeom.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

struct VanSurface
{
    struct SurfPoint
    {
        uint32_t tri = 0; // index into VanSurface::tris
        Vec3F weights;    // barycentric weights of the triangle's corners, in its index order
        String8 label;
        bool operator==(SurfPoint const &) const = default;
    };

    std::vector<Vec3F> verts;   // every vertex of the file, morph vertices included
    std::vector<Vec3UI> tris;   // vertex-index triangles (the file's quads are dropped)
    std::vector<Vec2F> uvs;     // texture coordinates, v from the top
    std::vector<Vec3UI> uvTris; // parallel to tris; empty when the file has no coordinates
    std::vector<SurfPoint> points;

    // Reads the TRI file at 'path'. False when the file cannot be read or holds a mesh the
    // fit cannot use (indices outside their lists, coordinate lists that do not match the
    // triangles, surface points on missing triangles or with weights that are not finite
    // numbers); then 'reason', when given, receives why and the mesh is left unchanged.
    // Logs one summary line of the mesh.
    bool load(String8 const & path, String8 * reason = nullptr);

    // w0 V[a] + w1 V[b] + w2 V[c] of point i's triangle (a, b, c); V has one entry per
    // vertex. An index out of range is an internal error.
    Vec3F surfacePointPos(size_t i, std::vector<Vec3F> const & V) const;
    // The same for triangle t at the weights w.
    Vec3F triPointPos(std::vector<Vec3F> const & V, size_t t, Vec3F w) const;
    // The texture coordinates of triangle t's corners (v from the top).
    Tri2F uvTriCorners(size_t t) const;
    // The labels of the surface points in order.
    void pointLabels(std::vector<String8> & labels) const;
    // Raises "The fit mesh has no landmark named" with the name and 'path' for the first
    // of 'names' that no surface point carries.
    void requireLabels(std::vector<String8> const & names, String8 const & path) const;

    bool operator==(VanSurface const &) const = default;
};

}

#endif
