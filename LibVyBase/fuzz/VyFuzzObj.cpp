// Fuzz target of the OBJ reader. A file it accepts must save again and load back with
// the same number of vertices: the writer takes whatever the reader lets through.
#include "VyFuzzSupport.hpp"
#include "mesh/Vy3dMeshObj.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".obj");
    Vy::Mesh mesh;
    if (!VyFuzz::fuzzRead([&] { mesh = Vy::loadWObj(path); }))
        return 0;
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.obj").string());
    Vy::saveWObj(again, {mesh}, "png");
    Vy::Mesh const reloaded = Vy::loadWObj(again);
    VyFuzz::fuzzCheck(reloaded.verts.size() == mesh.verts.size(), "a saved OBJ keeps its vertex count");
    return 0;
}
