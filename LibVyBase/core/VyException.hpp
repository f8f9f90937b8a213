// The exception types of the whole program, the failed internal check and the
// Windows-error raisers that add the system's own message text.
#ifndef VY_EXCEPTION_HPP
#define VY_EXCEPTION_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

struct VyExceptionContext
{
    String8 msg;      // English
    String8 msgLocal; // the same in the user's language; empty when there is none
    String8 data;     // details: a path, a value, a source location; may be empty
};

// Deliberately not derived from std::exception: catchers tell our failures from
// the standard library's by type. Raised by value, caught by reference.
struct VyException
{
    std::vector<VyExceptionContext> contexts; // innermost first; never empty once raised

    explicit VyException(String8 const & msg, String8 const & data = String8());
    explicit VyException(std::vector<VyExceptionContext> ctxs);
    virtual ~VyException() = default;

    VyException(VyException const &) = default;
    VyException(VyException &&) = default;
    VyException & operator=(VyException const &) = default;
    VyException & operator=(VyException &&) = default;

    // Appends an outer context; used before raising the exception again.
    void addContext(char const * msg, String8 const & data = String8());
    void addContext(String8 const & msg, String8 const & data = String8());

    // One line per context, innermost first: msg [" : " data] "\n".
    String8 englishMessage() const;
    // The same with msgLocal in place of msg where msgLocal is not empty.
    String8 userMessage() const;
};

// The user pressed Cancel: the end of a job, not an error.
struct VyExceptionUserCancel : VyException
{
    VyExceptionUserCancel() : VyException("User cancellation") {}
};

// A condition the user can correct (such as a file that is not a face file).
struct VyExceptionUserError : VyException
{
    explicit VyExceptionUserError(String8 const & msg, String8 const & data = String8()) : VyException(msg, data) {}
};

[[noreturn]] void throwVyException(String8 const & msg, String8 const & data);
[[noreturn]] void throwVyExceptionMsg(String8 const & msg);

// Raises {"Internal program error", "", msg + "\n" + sourceLocation(file, line)}.
[[noreturn]] void failAssertion(char const * file, int line, String8 const & msg = String8());

// File name without directory (after the last '\' or '/'), ":", line in decimal.
String8 sourceLocation(String8 const & path, int line);

// Raises two contexts: {system text (English), system text (user's language, empty
// when equal), "0x" + toHex32(code)}, then {msg, "", data}. Code 0 has its own text.
[[noreturn]] void throwWindowsError(uint32_t code, String8 msg, String8 data);
// As throwWindowsError with the calling thread's last system error code
// (GetLastError on Windows, errno elsewhere), read after msg and data are made.
[[noreturn]] void throwWindowsLastError(String8 msg, String8 data);
[[noreturn]] void failAssertionWin(char const * file, int line);
[[noreturn]] void failAssertionWinRval(char const * file, int line, uint32_t rval);
// Returns for hr >= 0; a negative HRESULT raises a "Windows HRESULT" error.
void checkHresult(char const * file, int line, int32_t hr);

// The calling thread's last system error code.
uint32_t lastSystemErrorCode();
// Sets the calling thread's last system error code to 0, so that a code read after a
// failure that did not set one is not taken from an earlier call.
void clearLastSystemError();
// The system's text for an error code, without trailing line breaks; empty for
// code 0 or when the system has none. On Windows from the message table; elsewhere
// the C library's text, the same in both forms.
String8 windowsErrorMessageEnglish(uint32_t code);
String8 windowsErrorMessageLocal(uint32_t code); // the user's default language
// A system message as UTF-8 with trailing CR and LF removed.
String8 systemMessageText(std::u16string const & wide);

}

#define VY_ASSERT(cond)                                                                                                \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::Vy::failAssertion(__FILE__, __LINE__);                                                                   \
    } while (false)
#define VY_ASSERT_M(cond, msg)                                                                                         \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::Vy::failAssertion(__FILE__, __LINE__, (msg));                                                            \
    } while (false)
// For checks that follow a failed Windows call: the last error joins the exception.
#define VY_ASSERT_WIN(cond)                                                                                            \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::Vy::failAssertionWin(__FILE__, __LINE__);                                                                \
    } while (false)
#define VY_ASSERT_WIN_RVAL(cond, rval)                                                                                 \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::Vy::failAssertionWinRval(__FILE__, __LINE__, static_cast<uint32_t>(rval));                               \
    } while (false)
#define VY_HR(expr) ::Vy::checkHresult(__FILE__, __LINE__, static_cast<int32_t>(expr))

#endif
