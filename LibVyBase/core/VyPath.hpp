// A file path taken apart into drive, root flag, directories, base name and extension,
// and the small helpers that work on path text. Both '/' and '\' separate on input;
// printing joins directories with '\'. Nothing here touches the file system.

#ifndef VY_PATH_HPP
#define VY_PATH_HPP

#include "core/VyString.hpp"

#include <cstddef>
#include <vector>

namespace Vy {

struct Path
{
    String8 drive;             // "", "C:" (any first character), or a UNC host such as "//server"
    bool root = false;         // the path starts at a root
    std::vector<String8> dirs; // "." removed, ".." folded; only a leading run of ".." remains
    String8 base;              // file name up to its last '.'
    String8 ext;               // file name after its last '.', without the dot

    Path() = default;
    explicit Path(String8 const & pathText);

    // Drive, '\' when rooted, then each of the first 'numDirs' directories followed by '\'.
    String8 dir() const;
    String8 dir(size_t numDirs) const;
    String8 str() const;
    String8 baseExt() const;

    bool operator==(Path const &) const = default;
};

String8 pathToBase(String8 const & pathText);
String8 pathToExt(String8 const & pathText);
String8 pathToName(String8 const & pathText);

// Appends '/' unless the text is empty or already ends in '/', '\' or ':'.
String8 asDirPath(String8 const & text);

String8 toBackslashes(String8 const & text);

// Whether the code point may stand in a file name.
bool isFilenameChar(char32_t ch);

}

#endif
