// Fuzz target of the TRI reader (from a stream, as the face model reads it). What the
// writer makes of an accepted mesh must load again: the writer may refuse a mesh (a
// non-finite morph, say) with a VyException, but never write a file its reader rejects.
#include "VyFuzzSupport.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::Mesh mesh;
    bool const loaded = VyFuzz::fuzzRead([&] {
        std::istringstream in(std::string(reinterpret_cast<char const *>(data), size), std::ios::binary);
        mesh = Vy::loadTri(in);
    });
    if (!loaded)
        return 0;
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.tri").string());
    if (VyFuzz::fuzzRead([&] { Vy::saveTri(again, mesh); })) {
        Vy::Mesh const reloaded = Vy::loadTri(again);
        VyFuzz::fuzzCheck(reloaded.verts.size() == mesh.verts.size(), "a saved TRI keeps its vertex count");
    }
    return 0;
}
