// Fuzz target of the .vymesh reader. A file it accepts must save again and load back
// to the same mesh body: everything the reader lets through is a mesh the writer takes.
#include "VyFuzzSupport.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".vymesh");
    Vy::Mesh mesh;
    if (!VyFuzz::fuzzRead([&] { mesh = Vy::loadVymesh(path); }))
        return 0;
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.vymesh").string());
    Vy::saveVymesh(again, mesh);
    Vy::Mesh const reloaded = Vy::loadVymesh(again);
    Vy::Bytes first, second;
    {
        Vy::ScopedSizeSerial32 narrow;
        Vy::serializeMesh(mesh, first);
        Vy::serializeMesh(reloaded, second);
    }
    VyFuzz::fuzzCheck(first == second, "a loaded .vymesh saves and loads back unchanged");
    return 0;
}
