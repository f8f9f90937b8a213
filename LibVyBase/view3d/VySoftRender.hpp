// The software renderer: meshes ray-cast on the CPU into an 8-bit RGBA image with the
// 3D view's camera and kind of lighting, back-to-front compositing of up to 8 layers per
// point, albedo maps and a simple highlight; labelled surface points projected into the
// image with their visibility, and optionally marked. renderSoftThumbnail wraps it for small
// preview images.
//
// The ray caster projects every vertex to unit image coordinates and bins the triangles in
// front of the camera into a uniform grid over the unit square; the colour at a point is
// found from the triangles of its cell that contain it. Barycentric weights are those of the
// projected triangle (no perspective correction) and serve normals and texture positions.
//
// Single-threaded: the caller's thread does all the work. The ray caster keeps shared
// pointers to the meshes' images while it exists.
#ifndef VY_SOFT_RENDER_HPP
#define VY_SOFT_RENDER_HPP

#include "image/VyImage.hpp"
#include "math/VySimilarity.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "mesh/Vy3dMeshNormals.hpp"
#include "view3d/VyLighting.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vy {

struct RenderedPoint
{
    String8 label;
    Vec2F position;       // unit image coordinates (0..1, y down)
    bool visible = false; // faces the camera, in front of it and not hidden

    bool operator==(RenderedPoint const &) const = default;
};

struct SoftRendOptions
{
    Lighting lighting;                                     // directions in camera space
    RgbaF background{0, 0, 0, 0};                          // 0..255 per channel
    uint32_t pointMode = 0;                                // surface points drawn: 0 none, 1 the visible ones, 2 all
    RgbaF pointColour{0, 1, 0, 1};                         // 0..1 per channel
    std::shared_ptr<std::vector<RenderedPoint>> pointsOut; // when set, receives every surface point
    bool useMaps = true;                                   // sample the surfaces' albedo maps
    bool shiny = false;                                    // give every surface the highlight

    // Ambient 0.4 grey and one light of 0.6 grey from the viewer's direction (0, 0, 1).
    SoftRendOptions();
};

// The colour function of the renderer. Built once per render, then read-only.
class RayCaster
{
public:
    // A triangle of the grid: its tri-equivalent index, surface and mesh.
    struct TriKey
    {
        uint32_t tri = 0;
        uint32_t surf = 0;
        uint32_t mesh = 0;

        bool operator==(TriKey const &) const = default;
    };

    struct Hit
    {
        TriKey key;
        Vec3D weights;      // barycentric weights of the point in the projected triangle
        double depth = 0.0; // interpolated -1/z: larger is nearer
    };

    static constexpr size_t maxHits = 8;

    struct HitList
    {
        std::array<Hit, maxHits> hits; // nearest first
        size_t count = 0;
    };

    // The background is on the 0..1 scale here. A facet corner beyond a mesh's vertex list is
    // an internal error.
    RayCaster(std::vector<Mesh> const & meshes, Similarity const & modelview, AxisAffine const & imageMap,
              Vec2UI imageSize, Lighting const & lighting, RgbaF const & background01, bool useMaps, bool shiny);

    // The hits at a unit image point, at most 8, nearest first (on equal depth the triangle
    // met first in mesh, surface, facet order stays first). Empty outside the unit square.
    HitList hits(Vec2D unit) const;

    // The colour at a point in pixel coordinates (0..width, 0..height), on the 0..1 scale
    // (highlights may exceed 1): the hits composited from the farthest to the nearest over
    // the background. A zero interpolated normal takes the facet's own normal.
    RgbaF operator()(Vec2F pixel) const;

    // Camera-space data of each mesh, for the surface points.
    std::vector<Vec3F> const & cameraVerts(size_t mesh) const { return m_meshes[mesh].camVerts; }
    MeshNormals const & cameraNormals(size_t mesh) const { return m_meshes[mesh].normals; }
    Vec2D unitPos(Vec3D const & cameraPoint) const;

    Vec2UI gridDims() const { return Vec2UI(m_cells, m_cells); }

private:
    struct ProjTri
    {
        std::array<Vec2F, 3> uv; // unit image positions of the corners
        std::array<float, 3> a;  // -1/z of the corners
        TriKey key;
    };

    struct SurfData
    {
        std::vector<Vec3UI> vertTris; // tri-equivalents
        std::vector<Vec3UI> uvTris;   // tri-equivalents, or empty
        std::shared_ptr<ImgRgba8 const> albedoMap;
        std::shared_ptr<ImgRgba8 const> secondMap;
        bool shinyFlag = false;
        uint32_t numTris = 0; // of the surface, before its quads
    };

    struct MeshData
    {
        std::vector<Vec3F> camVerts;
        MeshNormals normals;
        std::vector<Vec2F> const * uvs = nullptr;
        std::vector<SurfData> surfs;
    };

    Vec3F facetNormal(TriKey const & key) const;
    RgbaF shade(Hit const & hit, RgbaF const & behind) const;

    std::vector<MeshData> m_meshes;
    AxisAffine m_imageMap;
    Lighting m_lighting;
    RgbaF m_background;
    Vec2UI m_size;
    bool m_useMaps;
    bool m_shiny;
    // The grid: m_cells x m_cells cells over the unit square; cell (i, j) lists the indices
    // into m_tris from m_cellStart[j * m_cells + i] to the next start.
    uint32_t m_cells = 1;
    std::vector<uint32_t> m_cellStart;
    std::vector<uint32_t> m_cellTris;
    std::vector<ProjTri> m_tris;
};

// Renders the meshes (their unposed vertices) seen through the camera's modelview and image
// map. A background channel outside 0..255 is an internal error. Fills options.pointsOut
// when set and draws the surface points as 5 x 5 squares when pointMode asks for them.
ImgRgba8 softRender(Vec2UI size, std::vector<Mesh> const & meshes, Similarity const & modelview,
                    AxisAffine const & imageMap, SoftRendOptions const & options);

// A preview of the meshes framed by the default camera (lens 17 degrees, log relative scale
// -0.1) with the default lighting over a background given on the 0..1 scale (opaque black is
// (0, 0, 0, 1)). An empty mesh list is an internal error.
ImgRgba8 renderSoftThumbnail(Vec2UI size, std::vector<Mesh> const & meshes, RgbaF const & background);

}

#endif
