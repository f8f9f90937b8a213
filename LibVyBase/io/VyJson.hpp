// JSON as a tree of Any values: bool, double (every number), std::string (UTF-8 text),
// JsonNull, std::vector<Any> (array) and std::vector<JsonPair> (object, members in
// text order, duplicates kept).
//
// The reader is lenient: commas are optional (any comma, control character, space or
// byte from 128 up separates), a trailing comma is fine, and numbers, true, false and
// null end at a separator, ']' or '}'. Texts and names take the standard escapes
// (\" \\ \/ \b \f \n \r \t \uXXXX with surrogate pairs). Malformed or truncated text,
// and nesting deeper than jsonMaxDepth, raise a VyException.
//
// The writer uses one tab-indented layout: an object's members one per line as
// "name" : value; an array whose first element is not an object or array on one line
// as [ a, b ]; other arrays one element per line.

#ifndef VY_JSON_HPP
#define VY_JSON_HPP

#include "core/VyString.hpp"
#include "io/VyAny.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace Vy {

struct JsonNull
{
    bool operator==(JsonNull const &) const = default;
};

struct JsonPair
{
    std::string name;
    Any value;
};

inline constexpr size_t jsonMaxDepth = 256;

// The value of the first member of that name; a missing member is an internal error.
Any const & jsonField(std::vector<JsonPair> const & object, std::string const & name);
// The same, or null when there is no such member.
Any const * findJsonField(std::vector<JsonPair> const & object, std::string const & name);

// Reads the value that starts at pos (separators before it skipped) and leaves pos just
// after it. At or past the end of the text the result is an empty Any and pos stays.
Any parseJson(String8 const & text, size_t & pos);
// The value at the start of the text.
Any parseJson(String8 const & text);

// Numbers are written with 7 significant digits ("%.7g"); a number that is not finite
// is written as null. A node of another type raises "writeJson node unrecognized type".
String8 writeJson(Any const & root);

}

#endif
