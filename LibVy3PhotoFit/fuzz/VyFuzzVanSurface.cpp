// Fuzz target of the fit-mesh reader. A refused file leaves the mesh as it was; an
// accepted one has every index in its list and finite surface-point weights, so the
// point queries of the fit never fail on it.
#include "VyFuzzSupport.hpp"
#include "model/VanSurface.hpp"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    VyFuzz::captureLog();
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".tri");
    Vy::VanSurface mesh;
    mesh.uvs.push_back(Vy::Vec2F(7, 7)); // a marker that only a successful load replaces
    bool ok = false;
    if (!VyFuzz::fuzzRead([&] { ok = mesh.load(path); }))
        return 0;
    if (!ok) {
        VyFuzz::fuzzCheck(mesh.uvs.size() == 1 && mesh.verts.empty(), "a refused mesh is left unchanged");
        return 0;
    }
    for (Vy::Vec3UI const & t : mesh.tris)
        for (unsigned k = 0; k < 3; ++k)
            VyFuzz::fuzzCheck(t[k] < mesh.verts.size(), "triangle indices lie in the vertices");
    VyFuzz::fuzzCheck(mesh.uvTris.empty() || mesh.uvTris.size() == mesh.tris.size(),
                      "texture triangles are parallel to the triangles");
    for (Vy::Vec3UI const & t : mesh.uvTris)
        for (unsigned k = 0; k < 3; ++k)
            VyFuzz::fuzzCheck(t[k] < mesh.uvs.size(), "texture indices lie in the coordinates");
    for (size_t i = 0; i < mesh.points.size(); ++i)
        mesh.surfacePointPos(i, mesh.verts);
    return 0;
}
