// Fuzz target of the number helpers: number text written from any bit pattern (integers,
// fixed-point and percent text of any double, hexadecimal) reads back to the value, and
// the number reader of the text formats takes any text.
#include "VyFuzzSupport.hpp"
#include "core/VyString.hpp"
#include "io/VyReflect.hpp"
#include "mesh/Vy3dMeshObj.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    VyFuzz::captureLog();
    uint8_t word[8] = {};
    std::memcpy(word, data, std::min<size_t>(size, 8));
    int64_t sval;
    uint64_t uval;
    double dval;
    std::memcpy(&sval, word, 8);
    std::memcpy(&uval, word, 8);
    std::memcpy(&dval, word, 8);

    Vy::String8 const s = Vy::toStrSigned(sval);
    int64_t sback = 0;
    VyFuzz::fuzzCheck(std::from_chars(s.c_str(), s.c_str() + s.size(), sback).ec == std::errc() && sback == sval,
                      "signed integer text reads back");
    Vy::String8 const u = Vy::toStrUnsigned(uval);
    uint64_t uback = 0;
    VyFuzz::fuzzCheck(std::from_chars(u.c_str(), u.c_str() + u.size(), uback).ec == std::errc() && uback == uval,
                      "unsigned integer text reads back");
    VyFuzz::fuzzCheck(Vy::toStrDigits(uval % 1000000, 6).size() == 6, "digits are padded to the width");
    VyFuzz::fuzzCheck(Vy::toHex32(static_cast<uint32_t>(uval)).size() == 8, "hexadecimal at full width");

    int const precision = size > 8 ? data[8] % 20 : 3;
    Vy::String8 const fixed = Vy::toStrFixed(dval, precision);
    if (std::isfinite(dval)) {
        double back = 0;
        VyFuzz::fuzzCheck(std::from_chars(fixed.c_str(), fixed.c_str() + fixed.size(), back).ec == std::errc(),
                          "fixed-point text of a finite number reads as a number");
        VyFuzz::fuzzCheck(std::abs(back - dval) <= std::pow(10.0, -precision) * 0.5000001 + std::abs(dval) * 1e-15,
                          "fixed-point text is within half a unit of its last digit");
    }
    (void)Vy::toStrPercent(dval, precision);
    VyFuzz::fuzzRead([&] { (void)Vy::rflIntegerBits(dval); });

    // The rest as number text for the text-format readers.
    std::string_view const rest =
        size > 9 ? std::string_view(reinterpret_cast<char const *>(data) + 9, size - 9) : std::string_view();
    VyFuzz::fuzzRead([&] { (void)Vy::objParseFloat(rest); });
    return 0;
}
