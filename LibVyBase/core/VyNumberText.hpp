// Numbers as text in the classic form ('.' before the decimals, no digit grouping) whatever
// the process locale, the C library's numeric locale or the thread.
//
// Floating-point numbers are formatted with std::to_chars, never through a stream's num_put:
// on the Windows runtime that path switches the C library's numeric locale for every number
// when it is not "C", which races with other threads. Every function is thread-safe.
#ifndef VY_NUMBER_TEXT_HPP
#define VY_NUMBER_TEXT_HPP

#include "core/VyString.hpp"

#include <iosfwd>
#include <sstream>
#include <string>

namespace Vy {

// The printf form %.<significantDigits>g (a count below 1 counts as 1).
String8 toStrGeneral(double value, int significantDigits);

// The number as the stream would write it in the classic locale: its precision and its
// fixed, scientific or default notation; the text goes through the stream, so a width set
// on it applies.
void writeFloat(std::ostream & os, double value);

// String streams imbued with the classic locale, for reading and writing number text.
std::ostringstream classicOStream();
std::istringstream classicIStream(std::string text);

}

#endif
