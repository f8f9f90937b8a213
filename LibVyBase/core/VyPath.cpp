/*
 * Takes a path apart from front to back: separators are unified to '/', the drive or UNC host is
 * cut off, then the root slash, then the directories, and the rest is split at its last dot. dir
 * and str join the parts again, and the pathTo helpers parse the text afresh for one part. The
 * last three functions work without a Path.
 */
#include "core/VyPath.hpp"

#include "core/VyException.hpp"
#include "core/VyParse.hpp"

namespace Vy {

Path::Path(String8 const & pathText)
{
    std::u32string rest = replaceCharU32(utf8ToUtf32(pathText), U'\\', U'/');
    if (rest.size() >= 2) {
        if ((rest[0] == U'/') && (rest[1] == U'/')) {
            // UNC path: the host name is the drive
            root = true;
            // The search starts behind the two leading slashes: "//server/a/b.txt" gives the drive
            // "//server" and leaves "/a/b.txt" for the steps below.
            size_t hostEnd = rest.find(U'/', 2);
            if (hostEnd == std::u32string::npos) {
                drive = utf32ToUtf8(rest);
                return;
            }
            drive = utf32ToUtf8(rest.substr(0, hostEnd));
            rest = rest.substr(hostEnd);
        } else if (rest[1] == U':') {
            // The root is decided separately below: "C:/a.txt" is rooted, "C:a.txt" is not.
            drive = utf32ToUtf8(rest.substr(0, 2));
            rest = rest.substr(2);
        }
    }
    if (!rest.empty() && (rest[0] == U'/')) {
        root = true;
        rest = rest.substr(1);
    }
    if (rest.empty())
        return;
    if (rest.find(U'/') != std::u32string::npos) {
        // Empty pieces must be kept here: "a/b/" then ends in an empty file name, where dropping
        // it would make "b" the file.
        std::vector<std::u32string> pieces = splitCharU32(rest, U'/', true);
        for (size_t ii = 0; ii + 1 < pieces.size(); ++ii) {
            std::u32string const & name = pieces[ii];
            if (name == U".")
                continue;
            // A ".." removes the directory before it, but one with nothing to remove is kept:
            // "a/../../b/f" leaves the directories ".." and "b".
            if ((name == U"..") && !dirs.empty() && (dirs.back() != String8{".."}))
                dirs.pop_back();
            else
                dirs.push_back(utf32ToUtf8(name));
        }
        rest = pieces.back();
    }
    // Only the last dot divides: "a.tar.gz" gives base "a.tar" and extension "gz", and ".profile"
    // gives an empty base and extension "profile".
    size_t lastDot = rest.rfind(U'.');
    if (lastDot == std::u32string::npos)
        base = utf32ToUtf8(rest);
    else {
        base = utf32ToUtf8(rest.substr(0, lastDot));
        ext = utf32ToUtf8(rest.substr(lastDot + 1));
    }
}

String8 Path::dir() const { return dir(dirs.size()); }

String8 Path::dir(size_t numDirs) const
{
    VY_ASSERT_M(numDirs <= dirs.size(),
                toStr(static_cast<uint64_t>(numDirs)) + " > " + toStr(static_cast<uint64_t>(dirs.size())));
    // Each directory brings its own closing '\', so str can append the file name directly:
    // "C:/a/f.txt" comes back as "C:\a\f.txt".
    String8 text = drive;
    if (root)
        text += '\\';
    for (size_t ii = 0; ii < numDirs; ++ii) {
        text += dirs[ii];
        text += '\\';
    }
    return text;
}

String8 Path::str() const { return dir() + baseExt(); }

String8 Path::baseExt() const
{
    if (ext.m_str.empty())
        return base;
    return base + "." + ext;
}

String8 pathToBase(String8 const & pathText) { return Path{pathText}.base; }

String8 pathToExt(String8 const & pathText) { return Path{pathText}.ext; }

String8 pathToName(String8 const & pathText) { return Path{pathText}.baseExt(); }

String8 asDirPath(String8 const & text)
{
    // An ASCII separator byte is always a whole code point in UTF-8, so looking at
    // the last byte is the same as looking at the last code point.
    std::string const & str = text.m_str;
    if (str.empty())
        return text;
    char last = str.back();
    if ((last == '/') || (last == '\\') || (last == ':'))
        return text;
    return text + "/";
}

String8 toBackslashes(String8 const & text) { return utf32ToUtf8(replaceCharU32(utf8ToUtf32(text), U'/', U'\\')); }

bool isFilenameChar(char32_t ch)
{
    if (ch >= 127)
        return true;
    if (ch < 32)
        return false;
    // The loop also visits the literal's terminating zero, hence the test against 0.
    for (char32_t refused : U"<>:\"/\\|?*")
        if ((refused != 0) && (ch == refused))
            return false;
    return true;
}

}
