#include "core/VyException.hpp"

#include <cerrno>
#include <system_error>

namespace Vy {

// Here the "Windows error" is the C library's errno and its text, which has no
// separate English form.

uint32_t lastSystemErrorCode() { return static_cast<uint32_t>(errno); }

void clearLastSystemError() { errno = 0; }

String8 windowsErrorMessageEnglish(uint32_t code)
{
    if (code == 0)
        return String8();
    return String8(std::error_code(static_cast<int>(code), std::generic_category()).message());
}

String8 windowsErrorMessageLocal(uint32_t code) { return windowsErrorMessageEnglish(code); }

}
