// Fuzz target of the shape-mode file reader (EGM). An accepted file writes again and
// reads back as the same modes.
#include "VyFuzzSupport.hpp"
#include "face/Vy3Egm.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".egm");
    Vy::EgmFile egm;
    if (!VyFuzz::fuzzRead([&] { egm = Vy::readEgmFile(path); }))
        return 0;
    std::vector<Vy::SsmMode> symm, asym;
    Vy::loadEgm(path, symm, asym);
    VyFuzz::fuzzCheck(symm.size() == egm.symm.size() && asym.size() == egm.asym.size(), "decoded mode counts");
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.egm").string());
    Vy::writeEgmFile(egm, again);
    VyFuzz::fuzzCheck(Vy::readEgmFile(again) == egm, "a written EGM reads back the same");
    return 0;
}
