#include "core/VyException.hpp"

#include <windows.h>

#include <memory>
#include <string>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct LocalFreer
{
    void operator()(void * mem) const noexcept { LocalFree(mem); }
};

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
    // The system's buffer is freed however this function ends.
    std::unique_ptr<wchar_t, LocalFreer> const owned{buf};
    if (len == 0 || buf == nullptr)
        return String8();
    return systemMessageText(std::u16string(reinterpret_cast<char16_t const *>(buf), len));
}

}
}

uint32_t lastSystemErrorCode() { return static_cast<uint32_t>(GetLastError()); }

void clearLastSystemError() { SetLastError(0); }

String8 windowsErrorMessageEnglish(uint32_t code)
{
    return VY_LOCAL::systemMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

String8 windowsErrorMessageLocal(uint32_t code)
{
    return VY_LOCAL::systemMessage(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
}

}
