// Fuzz target of the JSON reader. Whatever it reads, the writer's text of it reads back
// to the same text: writing is a fixed point after one round.
#include "VyFuzzSupport.hpp"
#include "io/VyJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const text(std::string(reinterpret_cast<char const *>(data), size));
    Vy::Any tree;
    if (!VyFuzz::fuzzRead([&] { tree = Vy::parseJson(text); }))
        return 0;
    if (tree.empty())
        return 0;
    Vy::String8 const written = Vy::writeJson(tree);
    Vy::String8 const rewritten = Vy::writeJson(Vy::parseJson(written));
    VyFuzz::fuzzCheck(written == rewritten, "written JSON reads back to the same text");
    return 0;
}
