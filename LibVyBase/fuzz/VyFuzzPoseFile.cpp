// Fuzz target of the expression settings file reader.
#include "VyFuzzSupport.hpp"
#include "view3d/VyPoseFile.hpp"

#include <cmath>

// Entries are checked only when fuzzRead returns true; a single NaN or infinity among them fails
// the check, and an empty list passes.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".txt");
    std::vector<Vy::PoseFileEntry> entries;
    if (VyFuzz::fuzzRead([&] { entries = Vy::loadPoseFile(path); }))
        for (Vy::PoseFileEntry const & e : entries)
            VyFuzz::fuzzCheck(std::isfinite(e.val), "every value read is a finite number");
    return 0;
}
