#include "gui/VyGuiApiText.hpp"

#include "core/VyNumberText.hpp"
#include "core/VyParse.hpp"

#include <algorithm>
#include <cctype>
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
        rows += std::max<size_t>(1, (line.size() + guiTextWrapChars - 1) / guiTextWrapChars);
    }
    auto pane = std::make_shared<GuiText>();
    pane->content = content;
    pane->wantStretch = wantStretch;
    pane->minWidthChars = static_cast<uint32_t>(std::clamp<size_t>(longest, 12, guiTextWrapChars));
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
    auto pane = std::make_shared<GuiTextEdit>();
    pane->updateFlag = makeDirtyFlag(input.node);
    pane->getter = [input]() { return input.cref(); };
    pane->setter = [input](String8 const & text) { input.set(text); };
    pane->minWidth = 100;
    pane->wantStretchX = wantStretchX;
    return pane;
}

void parseNumber(String8 const & text, Mat<double, 1, 2> bounds, std::function<void(double)> const & setter)
{
    if (!text.isAscii())
        return;
    std::istringstream iss = classicIStream(text.as_utf8());
    double val = 0;
    if (!(iss >> val))
        return;
    // The number may be followed by white space and a unit word ("12 cm" reads 12); any
    // other trailing text ("-8.01.2", "0.5x", "0.5 5") is a typing slip, not a number, and
    // is refused rather than read in part.
    if (!iss.eof()) {
        if (!std::isspace(static_cast<unsigned char>(iss.peek())))
            return;
        std::string unit;
        iss >> std::ws >> unit;
        iss >> std::ws;
        if (!iss.eof() || !std::all_of(unit.begin(), unit.end(),
                                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
            return;
    }
    if (val < bounds[0])
        val = bounds[0];
    else
        val = std::min(val, bounds[1]);
    setter(val);
}

namespace {
namespace VY_LOCAL {

GuiPtr numericEdit(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                   std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits, bool fixed)
{
    auto pane = std::make_shared<GuiTextEdit>();
    pane->updateFlag = updateFlag;
    pane->getter = [getter, digits, fixed]() {
        double const val = getter();
        return fixed ? toStrFixed(val, static_cast<int>(digits)) : toStrGeneral(val, static_cast<int>(digits));
    };
    pane->setter = [bounds, setter](String8 const & text) { parseNumber(text, bounds, setter); };
    pane->minWidth = fixed ? 50 : 80;
    pane->wantStretchX = false;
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
