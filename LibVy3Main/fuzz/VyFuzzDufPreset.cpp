// Fuzz target of the Daz material preset reader (the diffuse map of each body part) and
// of the url decoding applied to what it finds: any bytes give the urls or a clear
// refusal, and a decoded url never holds a ".." component.
#include "VyFuzzSupport.hpp"
#include "daz/VyDsfMorph.hpp"
#include "daz/VyDufPreset.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".duf");
    std::vector<Vy::String8> urls;
    if (!VyFuzz::fuzzRead([&] { urls = Vy::dufDiffuseMapUrls(path, {"Head", "Arms", "Body", "Legs"}); }))
        return 0;
    VyFuzz::fuzzCheck(urls.size() == 4, "one url per part");
    for (Vy::String8 const & url : urls) {
        Vy::String8 decoded;
        if (!VyFuzz::fuzzRead([&] { decoded = Vy::dazUrlToPath(url); }))
            continue;
        std::string const p = "/" + decoded.as_utf8() + "/";
        VyFuzz::fuzzCheck(p.find("/../") == std::string::npos, "no parent component after decoding");
    }
    return 0;
}
