// The vertex lists and texture levels the 3D view's renderers upload.

#include "view3d/VyRendVerts.hpp"

#include "image/VyImageResample.hpp"
#include "math/VyMath.hpp"

#include <algorithm>

namespace Vy {

namespace {
namespace VY_LOCAL {

RendVertex point(Vec3F const & pos) { return {pos, Vec3F(0.0f, 0.0f, 1.0f), Vec2F(0.0f, 0.0f)}; }

// Clearing the lowest set bit leaves zero only for a single-bit number: 64 & 63 is 0, while 96 &
// 95 is 64. Zero needs its own test because it would pass the second one.
bool isPowerOfTwo(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }

}
}

std::vector<ImgRgba8> textureMipChain(ImgRgba8 const & image)
{
    VY_ASSERT_M(!image.empty(), "textureMipChain: empty image");
    std::vector<ImgRgba8> levels;
    if (VY_LOCAL::isPowerOfTwo(image.width()) && VY_LOCAL::isPowerOfTwo(image.height()))
        levels.push_back(image);
    else
        levels.push_back(resampleImg(image, Vec2UI(1u << log2Ceil(image.width()), 1u << log2Ceil(image.height()))));
    // Testing the smaller side ends the chain before that side would be halved below 1: an 8 x 2
    // level is followed by 4 x 1 and nothing more, so an oblong texture does not reach 1 x 1.
    while (std::min(levels.back().width(), levels.back().height()) > 1)
        levels.push_back(imgShrink2(levels.back()));
    return levels;
}

std::vector<RendVertex> buildTriangleVerts(std::vector<Vec3F> const & posedVerts, MeshNormals const & normals,
                                           Mesh const & mesh, size_t surfIdx, bool flat)
{
    Surf const & surf = mesh.surfaces[surfIdx];
    bool const hasUvs = surf.tris.hasUvs() || surf.quads.hasUvs();
    // Null when the normals hold no entry for this surface; flat shading then keeps the default
    // (0, 0, 1) below.
    FacetNormals const * facetNormals = surfIdx < normals.surfs.size() ? &normals.surfs[surfIdx] : nullptr;
    uint32_t const numTris = static_cast<uint32_t>(surf.numTris());
    uint32_t const numFacets = surf.numTriEquivs();
    std::vector<RendVertex> verts;
    verts.reserve(size_t(numFacets) * 3);
    for (uint32_t t = 0; t < numFacets; ++t) {
        Vec3UI const vi = surf.triEquivVertInds(t);
        Vec3UI ui;
        if (hasUvs) {
            if (t < numTris)
                ui = surf.tris.uvInds.at(t);
            else {
                // Facets past the triangles come in pairs, two per quad: with numTris 10, t = 13
                // is the second half of quad 1 and takes corners 2, 3, 0. This split must match
                // the one in triEquivVertInds, or texture coordinates land on the wrong corners.
                auto const & q = surf.quads.uvInds.at((t - numTris) / 2);
                ui = ((t - numTris) % 2 == 0) ? Vec3UI(q[0], q[1], q[2]) : Vec3UI(q[2], q[3], q[0]);
            }
        }
        Vec3F facetNormal(0.0f, 0.0f, 1.0f);
        if (flat && facetNormals) {
            if (t < numTris)
                facetNormal = facetNormals->tris.at(t);
            else
                facetNormal = facetNormals->quads.at((t - numTris) / 2);
        }
        for (int c = 2; c >= 0; --c) {
            RendVertex v;
            v.pos = posedVerts.at(vi[c]);
            // Flat shading gives the three corners one shared normal and does not read the vertex
            // normals.
            v.normal = flat ? facetNormal : normals.vertNormals.at(vi[c]);
            if (hasUvs) {
                Vec2F const uv = mesh.uvs.at(ui[c]);
                v.uv = Vec2F(uv[0], 1.0f - uv[1]);
            }
            verts.push_back(v);
        }
    }
    return verts;
}

std::vector<RendVertex> buildLineVerts(std::vector<Vec3F> const & posedVerts, Surf const & surf)
{
    std::vector<RendVertex> verts;
    verts.reserve(surf.numTris() * 6 + surf.numQuads() * 8);
    for (Vec3UI const & t : surf.tris.vertInds)
        for (size_t c = 0; c < 3; ++c) {
            verts.push_back(VY_LOCAL::point(posedVerts.at(t[c])));
            // The modulo closes the outline: for c = 2 the edge runs from corner 2 back to corner
            // 0. An edge shared by two facets is emitted once for each.
            verts.push_back(VY_LOCAL::point(posedVerts.at(t[(c + 1) % 3])));
        }
    for (auto const & q : surf.quads.vertInds)
        for (size_t c = 0; c < 4; ++c) {
            verts.push_back(VY_LOCAL::point(posedVerts.at(q[c])));
            verts.push_back(VY_LOCAL::point(posedVerts.at(q[(c + 1) % 4])));
        }
    return verts;
}

std::vector<RendVertex> buildAllVertPoints(std::vector<Vec3F> const & posedVerts)
{
    std::vector<RendVertex> verts;
    verts.reserve(posedVerts.size());
    // One point per vertex in the same order, so the position in the result equals the vertex
    // index.
    for (Vec3F const & p : posedVerts)
        verts.push_back(VY_LOCAL::point(p));
    return verts;
}

std::vector<RendVertex> buildMarkedVertPoints(std::vector<Vec3F> const & posedVerts, Mesh const & mesh)
{
    std::vector<RendVertex> verts;
    verts.reserve(mesh.markedVerts.size());
    for (MarkedVert const & mv : mesh.markedVerts)
        verts.push_back(VY_LOCAL::point(posedVerts.at(mv.idx)));
    return verts;
}

std::vector<RendVertex> buildSurfPointMarkers(std::vector<Vec3F> const & posedVerts, Mesh const & mesh,
                                              std::vector<Vec3F> const & markerVerts,
                                              std::vector<Vec3UI> const & markerTris, float radius)
{
    std::vector<RendVertex> verts;
    verts.reserve(mesh.numSurfPoints() * markerTris.size() * 3);
    for (Surf const & surf : mesh.surfaces)
        for (SurfPoint const & sp : surf.surfPoints) {
            Vec3F const c = surf.surfPointPos(posedVerts, sp);
            for (Vec3UI const & tri : markerTris)
                for (size_t k = 0; k < 3; ++k) {
                    Vec3F const & v = markerVerts.at(tri[k]);
                    // The marker vertex serves both as offset and as normal, so the normal has
                    // unit length only if the marker mesh has its vertices at distance 1 from the
                    // origin.
                    verts.push_back({c + v * radius, v, Vec2F(0.0f, 0.0f)});
                }
        }
    return verts;
}

}
