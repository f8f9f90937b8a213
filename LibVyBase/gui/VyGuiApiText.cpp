/*
 * Builds the read-only and editable text panes and turns typed text into bounded numbers. Typed
 * numbers are judged in one place, readTypedNumber: a number box reaches it first through its
 * check, for the message, and then through its setter, for the value. guiTextEditApply keeps that
 * order and stops before the setter on a refusal. The number box builders all end in numericEdit
 * and differ there only in notation and width.
 */
#include "gui/VyGuiApiText.hpp"

#include "core/VyNumberText.hpp"
#include "core/VyParse.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace Vy {

GuiImplPtr GuiText::makeImpl() const { return makeGuiImplOf(*this); }
GuiImplPtr GuiTextEdit::makeImpl() const { return makeGuiImplOf(*this); }

GuiPtr guiTextFromNode(NPT<String8> const & content, GuiStretch wantStretch, bool rich)
{
    String8 const & text = content.cref();
    std::vector<std::u32string> const lines = splitLinesU32(utf8ToUtf32(text), 0, true);
    // A longer line wraps in the control (a multi-line control wraps words): it takes
    // as many lines of the width as its characters fill.
    size_t longest = 0;
    size_t rows = 0;
    for (std::u32string const & line : lines) {
        longest = std::max(longest, line.size());
        // Rounds up: 48 characters take one row, 49 take two. An empty line would give 0 and is
        // raised to 1, since it still takes up a row.
        rows += std::max<size_t>(1, (line.size() + guiTextWrapChars - 1) / guiTextWrapChars);
    }
    auto pane = std::make_shared<GuiText>();
    pane->content = content;
    pane->wantStretch = wantStretch;
    pane->minWidthChars = static_cast<uint32_t>(std::clamp<size_t>(longest, 12, guiTextWrapChars));
    // Text that splits into no lines leaves rows at 0, which the host does not accept as a height.
    pane->minHeightLines = static_cast<uint32_t>(std::max<size_t>(rows, 1));
    pane->rich = rich;
    return pane;
}

GuiPtr guiTextSized(NPT<String8> const & content, uint32_t minWidthChars, uint32_t minHeightLines,
                    GuiStretch wantStretch)
{
    auto pane = std::make_shared<GuiText>();
    pane->content = content;
    pane->wantStretch = wantStretch;
    pane->minWidthChars = minWidthChars;
    pane->minHeightLines = minHeightLines;
    pane->rich = true;
    return pane;
}

GuiPtr guiText(String8 const & text) { return guiTextFromNode(makeIPT(text), GuiStretch{}, true); }

GuiPtr guiTextEdit(IPT<String8> const & input, bool wantStretchX)
{
    // applyWhenComplete and check keep their defaults, so each edit goes to the input at once and
    // no text is refused.
    auto pane = std::make_shared<GuiTextEdit>();
    pane->updateFlag = makeDirtyFlag(input.node);
    pane->getter = [input]() { return input.cref(); };
    pane->setter = [input](String8 const & text) { input.set(text); };
    pane->minWidth = 100;
    pane->wantStretchX = wantStretchX;
    return pane;
}

namespace {
namespace VY_LOCAL {

// The typed text as a refusal quotes it: at most 24 characters.
String8 quoted(String8 const & text)
{
    std::u32string const chars = utf8ToUtf32(text);
    if (chars.size() <= 24)
        return "\"" + text + "\"";
    // Cut in code points, not bytes, so that no multi-byte character is split. A text of 25
    // characters keeps its first 21 and gets three dots, 24 in all.
    return "\"" + utf32ToUtf8(chars.substr(0, 21)) + "...\"";
}

}
}

GuiTypedNumber readTypedNumber(String8 const & text, Mat<double, 1, 2> bounds,
                               std::function<String8(double)> const & format)
{
    String8 const range = "Type a number from " + format(bounds[0]) + " to " + format(bounds[1]) + ".";
    GuiTypedNumber out;
    String8 const notNumber = VY_LOCAL::quoted(text) + " is not a number.\n" + range;
    if (!text.isAscii()) {
        out.refusal = notNumber;
        return out;
    }
    std::istringstream iss = classicIStream(text.as_utf8());
    double val = 0;
    // Extraction skips leading white space. It fails on an empty text and on a number too large
    // for a double, such as "1e999", so both are refused here.
    if (!(iss >> val) || !std::isfinite(val)) {
        out.refusal = notNumber;
        return out;
    }
    // Must be read before the white space is skipped, because afterwards "0.5 x" and "0.5x" look
    // alike. Only the first can be a number with a unit.
    bool const spaced = !iss.eof() && std::isspace(iss.peek()) != 0;
    // Skipping to the end of the text sets eof, so "5 " with a trailing blank passes the next test
    // as a complete number.
    iss >> std::ws;
    if (!iss.eof()) {
        // One word after the number is a unit ("12 cm"): these boxes have none of their own.
        // Anything else ("-8.01.2", "0.5x", "0.5 5") is a typing slip, not a number, and is
        // refused rather than read in part.
        std::string word;
        // The second skip lets "12 cm " still count as one word, while "12 cm x" leaves text
        // behind and fails the eof test.
        iss >> word >> std::ws;
        bool const unit = spaced && iss.eof() && std::all_of(word.begin(), word.end(), [](char c) {
                              return std::isalpha(static_cast<unsigned char>(c)) != 0;
                          });
        out.refusal = unit ? VY_LOCAL::quoted(text) + ": this box takes a number without a unit.\n" + range : notNumber;
        return out;
    }
    // A number beyond an end is set to that end, and the box says so.
    out.value = std::clamp(val, bounds[0], bounds[1]);
    // An exact comparison is enough, because clamp returns a number within the bounds unchanged.
    // It compares values, not spellings, so "0.10" gets no note.
    if (*out.value != val)
        out.note = VY_LOCAL::quoted(text) + " is outside the range: set to " + format(*out.value) + ".\n" + range;
    return out;
}

void parseNumber(String8 const & text, Mat<double, 1, 2> bounds, std::function<void(double)> const & setter)
{
    // Refusal and note are dropped here, so text that is not a number just leaves the setter
    // uncalled. The format serves only those messages and does not round the value.
    GuiTypedNumber const got = readTypedNumber(text, bounds, [](double val) { return toStrGeneral(val, 6); });
    if (got.value)
        setter(*got.value);
}

GuiTextVerdict guiTextEditApply(GuiTextEdit const & node, String8 const & typed, String8 const & shown)
{
    // The shown text may be rounded. Without this test, leaving a box untouched that shows "0.12"
    // for 0.123456 would write 0.12 back.
    if (typed == shown)
        return {};
    // Only a refusal stops the text. A verdict with just a note goes on to the setter and is
    // returned for display.
    GuiTextVerdict const verdict = node.check ? node.check(typed) : GuiTextVerdict{};
    if (!verdict.refusal.empty())
        return verdict;
    if (!node.setter)
        throwBadFunctionCall();
    node.setter(typed);
    return verdict;
}

namespace {
namespace VY_LOCAL {

GuiPtr numericEdit(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                   std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits, bool fixed)
{
    std::function<String8(double)> const format = [digits, fixed](double val) {
        String8 const text =
            fixed ? toStrFixed(val, static_cast<int>(digits)) : toStrGeneral(val, static_cast<int>(digits));
        // A value that rounds to zero is shown as "0.00", never "-0.00": the sign of a
        // number too small to show says nothing the user can act on.
        bool const zeroShown = text.as_utf8().find_first_not_of("-0.") == std::string::npos;
        // With 2 decimals -0.004 gives "-0.00", which has no character besides '-', '0' and '.',
        // so the sign is cut. "-0.01" contains a 1 and keeps it. An empty text passes the same
        // search, hence the extra test.
        return zeroShown && !text.empty() && text.as_utf8()[0] == '-' ? String8(text.as_utf8().substr(1)) : text;
    };
    auto pane = std::make_shared<GuiTextEdit>();
    pane->updateFlag = updateFlag;
    pane->getter = [getter, format]() { return format(getter()); };
    // Reads the text again rather than relying on check having run: a refused text has no value
    // and changes nothing, and clamping happens here too.
    pane->setter = [bounds, setter, format](String8 const & text) {
        if (std::optional<double> const val = readTypedNumber(text, bounds, format).value)
            setter(*val);
    };
    // Returning the result as a GuiTextVerdict keeps the refusal and the note and drops the
    // number.
    pane->check = [bounds, format](String8 const & text) -> GuiTextVerdict {
        return readTypedNumber(text, bounds, format);
    };
    pane->minWidth = fixed ? 50 : 80;
    pane->wantStretchX = false;
    // With bounds 5 to 20, applying each keystroke of "12" would first read "1" and set the value
    // to 5.
    pane->applyWhenComplete = true;
    return pane;
}

}
}

GuiPtr guiTextEditFixed(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                        std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits)
{
    return VY_LOCAL::numericEdit(updateFlag, getter, setter, bounds, digits, true);
}

GuiPtr guiTextEditFloat(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                        std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits)
{
    return VY_LOCAL::numericEdit(updateFlag, getter, setter, bounds, digits, false);
}

GuiPtr guiTextEditFixed(IPT<double> const & input, Mat<double, 1, 2> bounds, uint32_t digits)
{
    // Flag, getter and setter all refer to the one input, so the box also follows changes made to
    // it elsewhere.
    return guiTextEditFixed(
        makeDirtyFlag(input.node), [input]() { return input.cref(); }, [input](double val) { input.set(val); }, bounds,
        digits);
}

GuiPtr guiTextEditFloat(IPT<double> const & input, Mat<double, 1, 2> bounds, uint32_t digits)
{
    return guiTextEditFloat(
        makeDirtyFlag(input.node), [input]() { return input.cref(); }, [input](double val) { input.set(val); }, bounds,
        digits);
}

}
