// Fuzz target of the photo fitter's TRI reader (the file's sections as stored). The data
// is replaced only by a whole file, and indices of what it accepts lie in their lists.
#include "VyFuzzSupport.hpp"
#include "legacy/Vy3dMeshTriLegacy.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".tri");
    Vy::TriLegacyData tri;
    tri.uvs.push_back(Vy::Vec2F(7, 7)); // a marker that only a successful load replaces
    if (!VyFuzz::fuzzRead([&] { Vy::loadTriLegacy(path, tri); })) {
        VyFuzz::fuzzCheck(tri.uvs.size() == 1 && tri.positions.empty(), "a refused file leaves the data unchanged");
        return 0;
    }
    size_t const numPos = tri.positions.size();
    for (Vy::Vec3UI const & t : tri.tris)
        for (unsigned i = 0; i < 3; ++i)
            VyFuzz::fuzzCheck(t[i] < numPos, "triangle indices lie in the positions");
    for (Vy::Vec4UI const & q : tri.quads)
        for (unsigned i = 0; i < 4; ++i)
            VyFuzz::fuzzCheck(q[i] < numPos, "quad indices lie in the positions");
    return 0;
}
