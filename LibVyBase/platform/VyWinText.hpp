// Text conversion for the Windows API's wide-character (UTF-16) functions. Windows
// build only; the caller owns the returned string.
#pragma once

#include "core/VyString.hpp"

#include <string>

namespace Vy {

// UTF-8 text as the wchar_t string the W functions take.
inline std::wstring toWin(String8 const & text)
{
    std::u16string const wide = utf8ToWide(text);
    return std::wstring(wide.begin(), wide.end());
}

}
