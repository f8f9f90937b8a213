/*
 * Turns numbers into text through fixed stack buffers, handling the values that are not finite
 * before std::to_chars sees them.
 */
#include "fit/Vy3FitText.hpp"

#include <charconv>
#include <cmath>

namespace Vy {

String8 fitNumberText(double value, int significantDigits)
{
    // Not-a-number without a sign, infinities with one.
    if (std::isnan(value))
        return String8("nan");
    if (std::isinf(value))
        return String8(value < 0 ? "-inf" : "inf");
    char buf[64];
    std::to_chars_result const res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significantDigits);
    // std::to_chars writes no terminating zero, so res.ptr marks the end.
    return String8(std::string(buf, res.ptr));
}

String8 fitCountText(uint64_t value)
{
    // The largest 64-bit count has 20 digits.
    char buf[24];
    std::to_chars_result const res = std::to_chars(buf, buf + sizeof buf, value);
    return String8(std::string(buf, res.ptr));
}

}
