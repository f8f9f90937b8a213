/*
 * Builds exceptions as a list of contexts, innermost first, and turns that list into text with one
 * line per context. Failed assertions and Windows errors are raised here too, with the place in
 * the source added by sourceLocation. The Windows raisers all pass through throwWindowsError,
 * which puts the system's own text ahead of the caller's message.
 */
#include "core/VyException.hpp"

namespace Vy {

VyException::VyException(String8 const & msg, String8 const & data) : contexts{{msg, String8(), data}} {}

VyException::VyException(std::vector<VyExceptionContext> ctxs) : contexts(std::move(ctxs)) {}

void VyException::addContext(char const * msg, String8 const & data)
{
    contexts.push_back({String8(msg), String8(), data});
}

void VyException::addContext(String8 const & msg, String8 const & data) { contexts.push_back({msg, String8(), data}); }

namespace {
namespace VY_LOCAL {

String8 contextsText(std::vector<VyExceptionContext> const & contexts, bool preferLocal)
{
    String8 ret;
    for (VyExceptionContext const & ctx : contexts) {
        // The choice is made per context, so a user message can mix local and English lines.
        ret += (preferLocal && !ctx.msgLocal.empty()) ? ctx.msgLocal : ctx.msg;
        if (!ctx.data.empty())
            ret += " : " + ctx.data;
        ret += '\n';
    }
    return ret;
}

}
}

String8 VyException::englishMessage() const { return VY_LOCAL::contextsText(contexts, false); }

String8 VyException::userMessage() const { return VY_LOCAL::contextsText(contexts, true); }

void throwVyException(String8 const & msg, String8 const & data) { throw VyException(msg, data); }

void throwVyExceptionMsg(String8 const & msg) { throw VyException(msg); }

String8 sourceLocation(String8 const & path, int line)
{
    std::string const & p = path.m_str;
    size_t const sep = p.find_last_of("\\/");
    String8 const name = (sep == std::string::npos) ? path : String8(p.substr(sep + 1));
    return name + ":" + toStr(line);
}

void failAssertion(char const * file, int line, String8 const & msg)
{
    throw VyException("Internal program error", msg + "\n" + sourceLocation(String8(file), line));
}

void throwWindowsError(uint32_t code, String8 msg, String8 data)
{
    String8 english, local, codeText;
    if (code != 0) {
        codeText = "0x" + toHex32(code);
        english = windowsErrorMessageEnglish(code);
        local = windowsErrorMessageLocal(code);
    } else {
        // "Winodws" is the system's own spelling of this text: it must not change.
        english = "Unexpected Winodws zero error code";
    }
    // An empty local text makes userMessage fall back to the English one, so nothing is lost by
    // dropping a duplicate.
    if (local == english)
        local.clear();
    throw VyException({{english, local, codeText}, {msg, String8(), data}});
}

void throwWindowsLastError(String8 msg, String8 data)
{
    // Read first, because building the message texts may itself change the thread's last error.
    uint32_t const code = lastSystemErrorCode();
    throwWindowsError(code, std::move(msg), std::move(data));
}

void failAssertionWin(char const * file, int line)
{
    throwWindowsLastError("Internal program error", sourceLocation(String8(file), line));
}

void failAssertionWinRval(char const * file, int line, uint32_t rval)
{
    throwWindowsLastError("Internal program error", sourceLocation(String8(file), line) + " rval: " + toHex32(rval));
}

void checkHresult(char const * file, int line, int32_t hr)
{
    // Success codes other than zero pass as well, such as S_FALSE (1).
    if (hr >= 0)
        return;
    // sourceLocation gives exactly "name:line" with the name's extension.
    throwWindowsLastError("Windows HRESULT",
                          sourceLocation(String8(file), line) + ":HR=" + toHex32(static_cast<uint32_t>(hr)));
}

String8 systemMessageText(std::u16string const & wide)
{
    std::u32string text = utf8ToUtf32(wideToUtf8(wide));
    // Only line breaks at the end go: "a\r\nb\r\n" becomes "a\r\nb", and a text of nothing but
    // breaks becomes empty.
    while (!text.empty() && (text.back() == U'\r' || text.back() == U'\n'))
        text.pop_back();
    return utf32ToUtf8(text);
}

}
