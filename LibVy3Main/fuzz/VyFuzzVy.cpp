// Fuzz target of the face file reader (.vy). A refused file leaves the face unchanged;
// an accepted one saves again and loads back as the same face.
#include "VyFuzzSupport.hpp"
#include "face/Vy3Face.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".vy");
    Vy::Face3 face;
    if (!VyFuzz::fuzzRead([&] { Vy::loadVyFile(path, face); })) {
        VyFuzz::fuzzCheck(face == Vy::Face3(), "a refused file leaves the face unchanged");
        return 0;
    }
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.vy").string());
    Vy::saveVyFile(face, again);
    Vy::Face3 reloaded;
    Vy::loadVyFile(again, reloaded);
    VyFuzz::fuzzCheck(reloaded == face, "a saved face file loads back as the same face");
    return 0;
}
