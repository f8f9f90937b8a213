#include "mesh/Vy3dMeshFileCheck.hpp"

#include "core/VyException.hpp"

namespace Vy {

void checkMeshIndices(Mesh const & mesh)
{
    for (MarkedVert const & mv : mesh.markedVerts)
        if (mv.idx >= mesh.verts.size())
            throwVyException("marked vertex index exceeds vertex count",
                             toStr(mv.idx) + ">=" + toStr(mesh.verts.size()));
    for (Joint const & joint : mesh.joints)
        for (JointWeight const & jw : joint.vertWeights)
            if (jw.vertIdx >= mesh.verts.size())
                throwVyException("joint weight vertex index exceeds vertex count",
                                 joint.name + ": " + toStr(jw.vertIdx) + ">=" + toStr(mesh.verts.size()));
    mesh.validate();
}

}
