#include "core/VyException.hpp"

#include <windows.h>

namespace Vy {

namespace {

String8 systemMessage(uint32_t code, DWORD langId)
{
    if (code == 0)
        return String8();
    wchar_t * buf = nullptr;
    // Inserts are ignored: some system texts contain %1 placeholders and we have
    // no arguments to give them.
    DWORD const len =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, langId, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    if (len == 0 || buf == nullptr) {
        if (buf != nullptr)
            LocalFree(buf);
        return String8();
    }
    std::u16string const wide(reinterpret_cast<char16_t const *>(buf), len);
    LocalFree(buf);
    return systemMessageText(wide);
}

}

uint32_t lastSystemErrorCode() { return static_cast<uint32_t>(GetLastError()); }

String8 windowsErrorMessageEnglish(uint32_t code)
{
    return systemMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

String8 windowsErrorMessageLocal(uint32_t code)
{
    return systemMessage(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
}

}
