// Number text for the fit's log lines and error data: the default notation with a given
// number of significant digits, as a stream with that precision writes it ("1.5",
// "1e-05", "nan"), independent of the locale. Formatting with std::to_chars and
// writing whole pieces of a line at once keeps the log cheap beside small fits.
#ifndef VY3_FIT_TEXT_HPP
#define VY3_FIT_TEXT_HPP

#include "core/VyString.hpp"

#include <cstdint>

namespace Vy {

// The significant digits of numbers in the fit's log lines (the log's own setting).
inline constexpr int fitLogDigits = 9;

String8 fitNumberText(double value, int significantDigits = 17);

// A number of the fit's log lines.
inline String8 fitLogNumber(double value) { return fitNumberText(value, fitLogDigits); }

// A count in decimal.
String8 fitCountText(uint64_t value);

}

#endif
