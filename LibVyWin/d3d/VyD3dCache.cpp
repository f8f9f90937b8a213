// The GPU caches of render meshes and surfaces and the frame's cache refresh.

#include "d3d/VyD3dCache.hpp"

#include "image/VyImageResample.hpp"
#include "math/VyMath.hpp"
#include "view3d/VySurfPointMarkers.hpp"

#include <cmath>

namespace Vy {

namespace {

D3dVertex point(Vec3F const & pos) { return {pos, Vec3F(0.0f, 0.0f, 1.0f), Vec2F(0.0f, 0.0f)}; }

bool isPowerOfTwo(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }

}

D3dMesh & d3dMeshOf(RendMesh const & rendMesh)
{
    Any & slot = *rendMesh.gpuCache;
    if (slot.empty()) {
        D3dMesh rec;
        rec.dirty = makeDirtyFlag(rendMesh.posedVerts.node);
        slot = Any(std::move(rec));
    }
    return slot.ref<D3dMesh>();
}

D3dSurf & d3dSurfOf(RendSurf const & rendSurf)
{
    Any & slot = *rendSurf.gpuCache;
    if (slot.empty()) {
        D3dSurf rec;
        rec.albedoDirty = makeDirtyFlag(rendSurf.albedoMap.node);
        rec.detailDirty = makeDirtyFlag(rendSurf.detailMap.node);
        rec.materialDirty = makeDirtyFlag(rendSurf.materialMap.node);
        slot = Any(std::move(rec));
    }
    return slot.ref<D3dSurf>();
}

std::vector<ImgRgba8> textureMipChain(ImgRgba8 const & image)
{
    VY_ASSERT_M(!image.empty(), "textureMipChain: empty image");
    std::vector<ImgRgba8> levels;
    if (isPowerOfTwo(image.width()) && isPowerOfTwo(image.height()))
        levels.push_back(image);
    else
        levels.push_back(resampleImg(image, Vec2UI(1u << log2Ceil(image.width()), 1u << log2Ceil(image.height()))));
    while (std::min(levels.back().width(), levels.back().height()) > 1)
        levels.push_back(imgShrink2(levels.back()));
    return levels;
}

void updateMapTexture(D3d const & d3d, DirtyFlag & flag, NPT<ImgRgba8> const & node, TexturePair & pair)
{
    if (!flag.checkUpdate())
        return;
    pair.reset();
    if (!node.node)
        return;
    ImgRgba8 const & img = node.cref();
    if (!img.empty())
        pair = d3d.makeTexture(img);
}

std::vector<D3dVertex> buildTriangleVerts(std::vector<Vec3F> const & posedVerts, MeshNormals const & normals,
                                          Mesh const & mesh, size_t surfIdx, bool flat)
{
    Surf const & surf = mesh.surfaces[surfIdx];
    bool const hasUvs = surf.tris.hasUvs() || surf.quads.hasUvs();
    FacetNormals const * facetNormals = surfIdx < normals.surfs.size() ? &normals.surfs[surfIdx] : nullptr;
    uint32_t const numTris = static_cast<uint32_t>(surf.numTris());
    uint32_t const numFacets = surf.numTriEquivs();
    std::vector<D3dVertex> verts;
    verts.reserve(size_t(numFacets) * 3);
    for (uint32_t t = 0; t < numFacets; ++t) {
        Vec3UI const vi = surf.triEquivVertInds(t);
        Vec3UI ui;
        if (hasUvs) {
            if (t < numTris)
                ui = surf.tris.uvInds.at(t);
            else {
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
            D3dVertex v;
            v.pos = posedVerts.at(vi[c]);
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

std::vector<D3dVertex> buildLineVerts(std::vector<Vec3F> const & posedVerts, Surf const & surf)
{
    std::vector<D3dVertex> verts;
    verts.reserve(surf.numTris() * 6 + surf.numQuads() * 8);
    for (Vec3UI const & t : surf.tris.vertInds)
        for (size_t c = 0; c < 3; ++c) {
            verts.push_back(point(posedVerts.at(t[c])));
            verts.push_back(point(posedVerts.at(t[(c + 1) % 3])));
        }
    for (auto const & q : surf.quads.vertInds)
        for (size_t c = 0; c < 4; ++c) {
            verts.push_back(point(posedVerts.at(q[c])));
            verts.push_back(point(posedVerts.at(q[(c + 1) % 4])));
        }
    return verts;
}

std::vector<D3dVertex> buildAllVertPoints(std::vector<Vec3F> const & posedVerts)
{
    std::vector<D3dVertex> verts;
    verts.reserve(posedVerts.size());
    for (Vec3F const & p : posedVerts)
        verts.push_back(point(p));
    return verts;
}

std::vector<D3dVertex> buildMarkedVertPoints(std::vector<Vec3F> const & posedVerts, Mesh const & mesh)
{
    std::vector<D3dVertex> verts;
    verts.reserve(mesh.markedVerts.size());
    for (MarkedVert const & mv : mesh.markedVerts)
        verts.push_back(point(posedVerts.at(mv.idx)));
    return verts;
}

std::vector<D3dVertex> buildSurfPointMarkers(std::vector<Vec3F> const & posedVerts, Mesh const & mesh,
                                             MarkerMesh const & marker, float radius)
{
    std::vector<D3dVertex> verts;
    verts.reserve(mesh.numSurfPoints() * marker.tris.size() * 3);
    for (Surf const & surf : mesh.surfaces)
        for (SurfPoint const & sp : surf.surfPoints) {
            Vec3F const c = surf.surfPointPos(posedVerts, sp);
            for (Vec3UI const & tri : marker.tris)
                for (size_t k = 0; k < 3; ++k) {
                    Vec3F const & v = marker.verts.at(tri[k]);
                    verts.push_back({c + v * radius, v, Vec2F(0.0f, 0.0f)});
                }
        }
    return verts;
}

void checkMeshForUpload(Mesh const & mesh, size_t numPosedVerts)
{
    try {
        mesh.validate();
        if (numPosedVerts < mesh.verts.size())
            throw VyException("Posed vertex list shorter than the mesh's vertices",
                              toStr(numPosedVerts) + " < " + toStr(mesh.verts.size()));
    }
    catch (VyException & e) {
        e.addContext("Mesh cannot be drawn", mesh.name);
        throw;
    }
}

void D3d::updateCaches(RendOptions const & options)
{
    bool const scaleChanged = m_scaleDirty->checkUpdate();
    bool const flatChanged = options.flatShaded != m_lastFlatShaded;
    for (RendMesh const & rm : m_rendMeshes.cref()) {
        Mesh const & mesh = rm.mesh.cref();
        bool const hasVerts = !mesh.verts.empty();
        D3dMesh & dm = d3dMeshOf(rm);
        bool const vertsChanged = dm.dirty->checkUpdate();
        bool const rebuildSurfs = vertsChanged || flatChanged;
        if (vertsChanged && hasVerts) {
            try {
                checkMeshForUpload(mesh, rm.posedVerts.cref().size());
            }
            catch (...) {
                dm.dirty->dirty = true; // seen again next frame, never drawn half-built
                throw;
            }
        }
        if (vertsChanged) {
            dm.allVertPoints.reset();
            dm.markedVertPoints.reset();
            if (hasVerts) {
                std::vector<Vec3F> const & posed = rm.posedVerts.cref();
                dm.allVertPoints = makeVertexBuffer(buildAllVertPoints(posed));
                dm.markedVertPoints = makeVertexBuffer(buildMarkedVertPoints(posed, mesh));
            }
        }
        if (vertsChanged || scaleChanged) {
            dm.surfPointMarkers.reset();
            if (hasVerts) {
                float const radius = surfPointMarkerRadius(meshExtents(), m_logRelScale.cref());
                dm.surfPointMarkers =
                    makeVertexBuffer(buildSurfPointMarkers(rm.posedVerts.cref(), mesh, m_markerMesh, radius));
            }
        }
        size_t const numSurfs = std::min(mesh.surfaces.size(), rm.surfs.size());
        for (size_t i = 0; i < numSurfs; ++i) {
            RendSurf const & rs = rm.surfs[i];
            D3dSurf & ds = d3dSurfOf(rs);
            updateMapTexture(*this, *ds.albedoDirty, rs.albedoMap, ds.albedoTexture);
            updateMapTexture(*this, *ds.detailDirty, rs.detailMap, ds.detailTexture);
            updateMapTexture(*this, *ds.materialDirty, rs.materialMap, ds.materialTexture);
            if (rebuildSurfs) {
                ds.triangleVerts.reset();
                ds.lineVerts.reset();
                if (hasVerts)
                    ds.triangleVerts = makeVertexBuffer(
                        buildTriangleVerts(rm.posedVerts.cref(), rm.normals.cref(), mesh, i, options.flatShaded));
            }
        }
    }
    m_lastFlatShaded = options.flatShaded;
}

}
