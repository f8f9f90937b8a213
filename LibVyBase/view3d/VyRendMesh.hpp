// A mesh as the renderers see it: dataflow handles of the source mesh, its posed vertices,
// its normals and the maps of each surface, with cache slots in which a renderer keeps its
// own objects (the Direct3D renderer: vertex buffers and textures).
//
// Copying a RendMesh or RendSurf copies the handles and the slot pointers: a copy shares
// the nodes and the cache objects with its source, so lists of RendMesh passed by value
// between dataflow nodes keep their caches. A slot lives as long as any copy.
//
// GUI thread only, like the dataflow graph the handles belong to.
#ifndef VY_REND_MESH_HPP
#define VY_REND_MESH_HPP

#include "dataflow/VyDataflow.hpp"
#include "image/VyImage.hpp"
#include "io/VyAny.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <memory>
#include <vector>

namespace Vy {

struct RendSurf
{
    NPT<ImgRgba8> albedoMap;                                 // colour map; an empty image: the surface has none
    NPT<bool> albedoHasTransparency;                         // some albedo pixel has alpha below 254
    NPT<ImgRgba8> detailMap;                                 // modulates the albedo (64 is neutral); may be empty
    NPT<ImgRgba8> materialMap;                               // the material's second map; may be empty
    std::shared_ptr<Any> gpuCache = std::make_shared<Any>(); // renderer's per-surface objects
};

struct RendMesh
{
    NPT<Mesh> mesh;                                          // the source mesh; an input in editable views
    NPT<std::vector<Vec3F>> posedVerts;                      // the vertices drawn: posed by the current pose values
    NPT<MeshNormals> normals;                                // facet and vertex normals of the posed vertices
    std::shared_ptr<Any> gpuCache = std::make_shared<Any>(); // renderer's per-mesh objects
    std::vector<RendSurf> surfs;                             // one per surface of the mesh, in surface order
};

// True when some pixel's alpha is below 254 (254 and 255 count as opaque); an empty image
// gives false.
bool albedoHasTransparency(ImgRgba8 const & albedo);

}

#endif
