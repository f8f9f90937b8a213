/*
 * Does the work of persisted inputs that does not depend on the value type: converting settings
 * text, and loading and saving the files. When restoring, restoreSettingsFile passes the loaded
 * bytes to a decoder built by initSaved; for text that decoder uses savedTextBody and, for
 * strings, savedTextString, which throw on bad content. When saving, saveSettingsFile encodes and
 * writes, and leaves a failure to warnSettingsNotSaved. Both directions turn exceptions into one
 * log warning. The macro lines at the end instantiate the templates for the listed types.
 */
#include "dataflow/VyDataflowSaved.hpp"

#include "core/VyOut.hpp"
#include "image/VyImage.hpp"
#include "io/VyFileOps.hpp"
#include "math/VyQuaternion.hpp"

#include <stdexcept>

namespace Vy {

namespace detail {

String8 savedTextOf(RflNode const & tree) { return rflToText(tree) + "\n"; }

String8 savedTextBody(String8 const & fileText)
{
    // A file edited by hand may lack the final line feed: what parses completely is
    // restored all the same (a cut-off file fails to parse).
    String8 const text = rflTextOfFile(fileText);
    // Drops just one line feed, the one savedTextOf adds; a second one stays part of the body.
    if (!text.empty() && text.m_str.back() == '\n')
        return String8(text.m_str.substr(0, text.size() - 1));
    return text;
}

String8 savedTextString(String8 const & body)
{
    std::string const & text = body.m_str;
    // The size test matters for a lone quote, which would otherwise count as both the opening and
    // the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        throwVyExceptionMsg("settings text is not one quoted string");
    // Inside the quotes every quote of the value is doubled.
    std::string value;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '"') {
            // A quote must be followed by its double before the closing quote. The body "a""b"
            // yields a"b, while "a"" is refused because the second quote there is the closing one.
            if (text[i + 1] != '"' || i + 2 >= text.size())
                throwVyExceptionMsg("settings text is not one quoted string");
            ++i;
        }
        value += text[i];
    }
    return String8(std::move(value));
}

String8 const & savedValidText(String8 const & text)
{
    try {
        // Run only for the std::range_error it raises on bad input; the converted text is
        // discarded.
        utf8ToUtf32(text);
    }
    catch (std::range_error const &) {
        throwVyExceptionMsg("settings text is not valid UTF-8");
    }
    return text;
}

namespace {
namespace VY_LOCAL {

String8 failureReason(VyException const & exc)
{
    // front() needs a non-empty list, so both callers test contexts first.
    VyExceptionContext const & inner = exc.contexts.front();
    String8 const reason = inner.data.empty() ? inner.msg : inner.msg + " (" + inner.data + ")";
    return replaceChar(reason, '\n', ' '); // one warning, one line
}

}
}

void warnSettingsNotSaved(String8 const & file) noexcept
{
    try {
        String8 reason = "unknown failure";
        try {
            // Rethrows the exception the caller is handling, so that it can be sorted by type
            // here. With no exception in flight this would end the program.
            throw;
        }
        catch (VyException const & exc) {
            if (!exc.contexts.empty())
                reason = VY_LOCAL::failureReason(exc);
        }
        catch (std::exception const & exc) {
            reason = String8(exc.what());
        }
        catch (...) {
        }
        outputWarning("Settings file not saved", file + ": " + reason);
    }
    catch (...) {
        // Nothing more can be done while a node is being destroyed.
    }
}

void saveSettingsFile(String8 const & file, std::function<Bytes(std::any const &)> const & encode,
                      std::any const & value) noexcept
{
    try {
        // Encoding happens inside the try block too, so a value of the wrong type ends as a
        // warning instead of escaping this noexcept function.
        saveRaw(encode(value), file, true);
    }
    catch (...) {
        warnSettingsNotSaved(file);
    }
}

bool restoreSettingsFile(String8 const & file, bool binary, std::function<void(Bytes const &)> const & decode)
{
    if (!pathExists(file))
        return false; // first start: the default, without a word
    String8 reason;
    try {
        decode(loadRaw(file));
        return true;
    }
    catch (VyException const & exc) {
        reason = exc.contexts.empty() ? String8("unknown failure") : VY_LOCAL::failureReason(exc);
    }
    catch (std::exception const & exc) {
        reason = String8(exc.what());
    }
    catch (...) {
        reason = "unknown failure";
    }
    outputWarning(binary ? "Settings file not restored (binary), default used"
                         : "Settings file not restored (text), default used",
                  file + ": " + reason);
    return false;
}

}

IPT<uint64_t> makeSavedIPTBounded(uint64_t const & defaultVal, String8 const & path, uint64_t bound)
{
    IPT<uint64_t> ret;
    ret.initSaved(defaultVal, path, false);
    // With a bound of 5, a restored 4 is kept and a restored 5 is replaced. The default itself is
    // not tested, so the caller must pass one below the bound.
    if (ret.cref() >= bound)
        ret.set(defaultVal);
    return ret;
}

}

// The persistable value types of the base library; the face types are added where they live.
VY_DFG_SAVED_TYPE(Vy::String8)
VY_DFG_SAVED_TYPE(std::vector<uint8_t>)
VY_DFG_SAVED_TYPE(uint64_t)
VY_DFG_SAVED_TYPE(bool)
VY_DFG_SAVED_TYPE(double)
VY_DFG_SAVED_TYPE(Vy::Img<Vy::Rgba<unsigned char>>)
VY_DFG_SAVED_TYPE(Vy::Mat<unsigned, 2, 1>)
VY_DFG_SAVED_TYPE(Vy::Mat<float, 2, 1>)
VY_DFG_SAVED_TYPE(Vy::Mat<float, 3, 1>)
VY_DFG_SAVED_TYPE(Vy::Mat<double, 2, 1>)
VY_DFG_SAVED_TYPE(Vy::Quaternion<double>)
