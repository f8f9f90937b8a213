// The renderer's per-mesh and per-surface GPU caches, kept in the cache slots of RendMesh
// and RendSurf (view3d/VyRendMesh.hpp). Each record watches the nodes it was built from
// with dirty flags, so a frame rebuilds only what changed: posed vertices rebuild a mesh's
// buffers, a changed map re-uploads one texture. The vertex-list builders are plain CPU
// code; D3d turns their results into buffers.
//
// GUI thread only. A record lives as long as its slot; D3d's destructor empties the slots.
#ifndef VY_D3D_CACHE_HPP
#define VY_D3D_CACHE_HPP

#include "d3d/VyDirect3D.hpp"
#include "view3d/VyRendVerts.hpp"

#include <memory>
#include <vector>

namespace Vy {

struct D3dMesh
{
    std::shared_ptr<DirtyFlag> dirty;      // over posedVerts; starts set
    ComRef<ID3D11Buffer> surfPointMarkers; // one icosahedron per surface point
    ComRef<ID3D11Buffer> markedVertPoints; // one point per marked vertex
    ComRef<ID3D11Buffer> allVertPoints;    // one point per posed vertex
};

struct D3dSurf
{
    ComRef<ID3D11Buffer> triangleVerts; // three vertices per tri-equivalent
    ComRef<ID3D11Buffer> lineVerts;     // two per facet edge; made when the wireframe needs it
    TexturePair albedoTexture;
    TexturePair detailTexture;
    TexturePair materialTexture;
    std::shared_ptr<DirtyFlag> albedoDirty;
    std::shared_ptr<DirtyFlag> detailDirty;
    std::shared_ptr<DirtyFlag> materialDirty;
};

// The record in the slot, made (with set dirty flags and no buffers) when the slot is empty.
// A slot holding another type is the Any's incompatible-type failure.
D3dMesh & d3dMeshOf(RendMesh const & rendMesh);
D3dSurf & d3dSurfOf(RendSurf const & rendSurf);

// Re-uploads a map when its flag is set: an empty image (or a null node) leaves the pair
// absent, so the default texture is drawn.
void updateMapTexture(D3d const & d3d, DirtyFlag & flag, NPT<ImgRgba8> const & node, TexturePair & pair);

// Indices of the mesh checked against the posed vertex list before anything is uploaded:
// facet corners and marked vertices inside it, UV indices inside the UV list, surface points
// on existing facets. Raises a VyException naming the mesh otherwise.
void checkMeshForUpload(Mesh const & mesh, size_t numPosedVerts);

}

#endif
