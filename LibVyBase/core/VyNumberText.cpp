/*
 * Formats floating-point numbers with std::to_chars, so no locale takes part. charsText converts
 * into a stack buffer; toStrGeneral asks it for the general form, while writeFloat reads notation
 * and precision from the stream's flags and inserts the finished text as a string. The two stream
 * makers imbue the classic locale before they hand the stream out.
 */
#include "core/VyNumberText.hpp"

#include <algorithm>
#include <charconv>
#include <locale>
#include <ostream>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Long enough for any double in any notation: fixed notation of 1e308 with up to 200
// decimals.
constexpr size_t bufferBytes = 560;
// Callers clamp to this limit, which bounds the longest fixed text: a sign, 309 digits, the point
// and 200 decimals make 511 characters, within the buffer.
constexpr int maxPrecision = 200;

std::string charsText(double value, std::chars_format format, int precision)
{
    char buf[bufferBytes];
    std::to_chars_result const res = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    if (res.ec != std::errc{})
        return "?";
    return std::string(buf, res.ptr);
}

}
}

String8 toStrGeneral(double value, int significantDigits)
{
    return String8{VY_LOCAL::charsText(value, std::chars_format::general,
                                       std::clamp(significantDigits, 1, VY_LOCAL::maxPrecision))};
}

void writeFloat(std::ostream & os, double value)
{
    // The mask covers the fixed and scientific bits together: both set means hexfloat, neither
    // means the default notation.
    std::ios_base::fmtflags const notation = os.flags() & std::ios_base::floatfield;
    int const precision = static_cast<int>(std::clamp<std::streamsize>(os.precision(), 0, VY_LOCAL::maxPrecision));
    std::string text;
    if (notation == std::ios_base::fixed)
        text = VY_LOCAL::charsText(value, std::chars_format::fixed, precision);
    else if (notation == std::ios_base::scientific)
        text = VY_LOCAL::charsText(value, std::chars_format::scientific, precision);
    else if (notation == (std::ios_base::fixed | std::ios_base::scientific)) {
        // hexfloat: every bit, precision ignored, with the "0x" prefix the stream writes
        char buf[VY_LOCAL::bufferBytes];
        std::to_chars_result const res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::hex);
        std::string const digits = res.ec == std::errc{} ? std::string(buf, res.ptr) : std::string("?");
        // to_chars writes no prefix, so it is put in behind the sign: -1.5 comes as "-1.8p+0" and
        // leaves as "-0x1.8p+0".
        text = digits.starts_with('-') ? "-0x" + digits.substr(1) : "0x" + digits;
    } else
        text = VY_LOCAL::charsText(value, std::chars_format::general, std::max(precision, 1));
    os << text;
}

std::ostringstream classicOStream()
{
    std::ostringstream oss;
    oss.imbue(std::locale::classic());
    return oss;
}

std::istringstream classicIStream(std::string text)
{
    std::istringstream iss;
    iss.imbue(std::locale::classic());
    iss.str(std::move(text));
    return iss;
}

}
