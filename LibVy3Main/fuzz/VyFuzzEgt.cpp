// Fuzz target of the colour-mode file reader (EGT). An accepted file writes again and
// reads back as the same modes.
#include "VyFuzzSupport.hpp"
#include "face/Vy3Egt.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".egt");
    Vy::EgtModes egt;
    if (!VyFuzz::fuzzRead([&] { egt = Vy::loadEgt(path); }))
        return 0;
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.egt").string());
    Vy::saveEgt(egt, again);
    VyFuzz::fuzzCheck(Vy::loadEgt(again) == egt, "a written EGT reads back the same");
    return 0;
}
