/*
 * Checks the export name and export group typed by the user and turns a bad one into a message to
 * show. Both checks convert the text to code points and apply the same three rules: permitted
 * characters, no final dot, no reserved device name. The name is tested whole, while the group is
 * first cut at slashes and tested piece by piece. No state is kept between calls.
 */
#include "daz/VyDazNames.hpp"

#include "core/VyPath.hpp"

#include <algorithm>
#include <cctype>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool isReservedDeviceName(std::u32string const & piece)
{
    // The device name counts with any extension ("nul.txt") and trailing blanks.
    std::string stem;
    for (char32_t ch : piece) {
        if (ch == U'.' || ch >= 128)
            break;
        stem += char(std::toupper(int(ch)));
    }
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char const * n : {"CON", "PRN", "AUX", "NUL"})
        if (stem == n)
            return true;
    // COM0 and COM10 pass: the first has a digit outside 1 to 9, the second a stem of five
    // characters.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}
}

bool isExportNameChar(char32_t ch)
{
    if (ch == U'#' || ch == U'%' || (ch >= 127 && ch < 160))
        return false;
    return isFilenameChar(ch);
}

String8 exportNameProblem(String8 const & name)
{
    if (name.empty())
        return "Please enter an Export Name";
    std::u32string const cps = utf8ToUtf32(name);
    for (char32_t ch : cps)
        if (!isExportNameChar(ch))
            return "The Export Name cannot contain the character " + utf32ToUtf8(std::u32string(1, ch));
    // back() is valid here because an empty name has already been refused.
    if (cps.back() == U'.')
        return "The Export Name cannot end with a .";
    if (VY_LOCAL::isReservedDeviceName(cps))
        return "The Export Name cannot be the reserved device name " + name;
    return String8();
}

String8 normaliseExportGroup(String8 const & group, String8 & problem)
{
    problem.clear();
    std::u32string text = utf8ToUtf32(group);
    std::replace(text.begin(), text.end(), U'\\', U'/');
    std::vector<std::u32string> pieces;
    std::u32string cur;
    // The added slash closes the last piece, so "\Veyrane//Heads" yields Veyrane and Heads, and
    // the result becomes "/Veyrane/Heads".
    for (char32_t ch : text + U"/") {
        if (ch != U'/') {
            cur += ch;
            continue;
        }
        if (!cur.empty())
            pieces.push_back(cur);
        cur.clear();
    }
    if (pieces.empty()) {
        problem = "Please enter a Daz Studio Export Group\n(for example 'Veyrane')";
        return String8();
    }
    std::u32string result;
    for (std::u32string const & piece : pieces) {
        for (char32_t ch : piece)
            if (!isExportNameChar(ch)) {
                problem = "Export Group names cannot contain the character " + utf32ToUtf8(std::u32string(1, ch));
                return String8();
            }
        // Empty pieces were dropped above, so back() is valid; this test also keeps "." and ".."
        // from becoming group pieces.
        if (piece.back() == U'.') {
            problem = "Export Group names cannot end with a .";
            return String8();
        }
        if (VY_LOCAL::isReservedDeviceName(piece)) {
            problem = "Export Group names cannot be the reserved device name " + utf32ToUtf8(piece);
            return String8();
        }
        result += U'/';
        result += piece;
    }
    return utf32ToUtf8(result);
}

}
