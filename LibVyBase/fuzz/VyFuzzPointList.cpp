// Fuzz target of the point-list reader.
#include "VyFuzzSupport.hpp"
#include "image/VyPointList.hpp"

// The shortest point, such as "a 1 2", takes five bytes, so an input of 14 bytes may give two
// points at most.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".txt");
    std::vector<Vy::NamedPoint> points;
    if (VyFuzz::fuzzRead([&] { points = Vy::loadPointList(path); }))
        VyFuzz::fuzzCheck(points.size() <= size / 5, "a point needs at least a name, two numbers and blanks");
    return 0;
}
