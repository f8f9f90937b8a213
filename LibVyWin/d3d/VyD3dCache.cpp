// The GPU caches of render meshes and surfaces and the frame's cache refresh.

#include "d3d/VyD3dCache.hpp"

#include "image/VyImageResample.hpp"
#include "math/VyMath.hpp"
#include "view3d/VySurfPointMarkers.hpp"

#include <cmath>

namespace Vy {

D3dMesh & d3dMeshOf(RendMesh const & rendMesh)
{
    // The slot is reached through a pointer, so even a const RendMesh can have its cache filled.
    // The returned reference points into the slot and must not be kept once the slot is emptied or
    // reassigned.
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
        // One flag per map node, so a change to one image uploads that image and leaves the other
        // two textures alone.
        rec.albedoDirty = makeDirtyFlag(rendSurf.albedoMap.node);
        rec.detailDirty = makeDirtyFlag(rendSurf.detailMap.node);
        rec.materialDirty = makeDirtyFlag(rendSurf.materialMap.node);
        slot = Any(std::move(rec));
    }
    return slot.ref<D3dSurf>();
}

void updateMapTexture(D3d const & d3d, DirtyFlag & flag, NPT<ImgRgba8> const & node, TexturePair & pair)
{
    if (!flag.checkUpdate())
        return;
    // The old pair goes first, so a node that has become null or holds an empty image leaves no
    // stale texture behind.
    pair.reset();
    if (!node.node)
        return;
    ImgRgba8 const & img = node.cref();
    if (!img.empty())
        pair = d3d.makeTexture(img);
}

void checkMeshForUpload(Mesh const & mesh, size_t numPosedVerts)
{
    try {
        mesh.validate();
        // A longer posed list is accepted; a shorter one would let vertex indices run past its
        // end. With 8 mesh vertices, 6 posed ones raise "6 < 8" while 10 pass.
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
    // Read once before the loop because every mesh shares this flag; checked inside, the first
    // mesh would use up the change and the others would keep markers of the old size.
    bool const scaleChanged = m_scaleDirty->checkUpdate();
    bool const flatChanged = options.flatShaded != m_lastFlatShaded;
    for (RendMesh const & rm : m_rendMeshes.cref()) {
        Mesh const & mesh = rm.mesh.cref();
        bool const hasVerts = !mesh.verts.empty();
        D3dMesh & dm = d3dMeshOf(rm);
        bool const vertsChanged = dm.dirty->checkUpdate();
        bool const rebuildSurfs = vertsChanged || flatChanged;
        // The check comes before any buffer is released. A mesh without vertices skips it but
        // still goes on to drop its old buffers.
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
        // The marker radius depends on the relative scale as well as on the mesh extents, so a
        // scale change alone rebuilds the markers and nothing else.
        if (vertsChanged || scaleChanged) {
            dm.surfPointMarkers.reset();
            if (hasVerts) {
                float const radius = surfPointMarkerRadius(meshExtents(), m_logRelScale.cref());
                dm.surfPointMarkers = makeVertexBuffer(
                    buildSurfPointMarkers(rm.posedVerts.cref(), mesh, m_markerMesh.verts, m_markerMesh.tris, radius));
            }
        }
        // The two lists may differ in length: with 3 mesh surfaces and 2 render surfaces, only the
        // first 2 are handled.
        size_t const numSurfs = std::min(mesh.surfaces.size(), rm.surfs.size());
        for (size_t i = 0; i < numSurfs; ++i) {
            RendSurf const & rs = rm.surfs[i];
            D3dSurf & ds = d3dSurfOf(rs);
            updateMapTexture(*this, *ds.albedoDirty, rs.albedoMap, ds.albedoTexture);
            updateMapTexture(*this, *ds.detailDirty, rs.detailMap, ds.detailTexture);
            updateMapTexture(*this, *ds.materialDirty, rs.materialMap, ds.materialTexture);
            if (rebuildSurfs) {
                // Edge lines are only dropped here; render() makes them again the next time the
                // wireframe is shown.
                ds.triangleVerts.reset();
                ds.lineVerts.reset();
                if (hasVerts)
                    ds.triangleVerts = makeVertexBuffer(
                        buildTriangleVerts(rm.posedVerts.cref(), rm.normals.cref(), mesh, i, options.flatShaded));
            }
        }
    }
    // Reached only when no mesh threw, so after a failure a flat-shading change still counts as
    // pending on the next frame.
    m_lastFlatShaded = options.flatShaded;
}

}
