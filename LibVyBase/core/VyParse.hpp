// Splitting and tokenising helpers shared by the readers of the text formats.
// All of them are pure functions of their arguments.

#ifndef VY_PARSE_HPP
#define VY_PARSE_HPP

#include "core/VyString.hpp"

#include <string>
#include <vector>

namespace Vy {

// Splits at every separator byte. With keepEmpty the result has one field more than
// the text has separators; without it empty fields are dropped.
std::vector<String8> splitChar(String8 const & text, char separator, bool keepEmpty = false);

// The same rule on code points.
std::vector<std::u32string> splitCharU32(std::u32string const & text, char32_t separator, bool keepEmpty = false);

// Lines ended by CR or LF; empty lines are dropped, and so are lines whose first byte
// is the comment byte (0: no comment byte).
std::vector<String8> splitLines(String8 const & text, char comment = 0);

// Lines ended by CR or LF on code points. With keepEmpty every CR and every LF ends a
// line of its own, so a CR LF pair between two lines gives an empty line between them.
std::vector<std::u32string> splitLinesU32(std::u32string const & text, char32_t comment = 0, bool keepEmpty = false);

// Whitespace-separated tokens; a double-quoted run is one token without its quotes
// (no escapes). Text after an opening quote that is never closed is dropped.
std::vector<String8> tokenize(String8 const & text);

// Drops leading bytes below 33 taken as signed: control characters, the space and
// every byte from 128 up.
String8 trimLeadingSpace(String8 const & text);

std::u32string replaceCharU32(std::u32string const & text, char32_t from, char32_t to);

// Percent-encodes space, double quote, '%', ':' and every byte from 128 up, for file
// references written into documents.
String8 percentEncode(String8 const & text);

}

#endif
