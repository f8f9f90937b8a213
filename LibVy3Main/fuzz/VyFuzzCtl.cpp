// Fuzz target of the controls file reader (CTL). Accepted controls write again, in the
// label form they were read in, and load back equal.
#include "VyFuzzSupport.hpp"
#include "face/VanControls.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".ctl");
    std::unique_ptr<Vy::Sam3Controls> controls;
    if (!VyFuzz::fuzzRead([&] { controls = std::make_unique<Vy::Sam3Controls>(path); }))
        return 0;
    bool const wide = size >= 8 && data[7] == '2'; // "VRCTL002": UTF-16 labels
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.ctl").string());
    Vy::saveCtl(*controls, again, wide);
    VyFuzz::fuzzCheck(Vy::Sam3Controls(again) == *controls, "written controls load back equal");
    return 0;
}
