// The text panes: a read-only text that follows a dataflow string, and a one-line edit
// box bound to a getter and a setter (free text, or numbers through parse-and-clamp).
//
// Edit-box contract with the host: it shows getter() when made; after every edit whose
// text differs from the text it last held it calls setter with the whole text (a box
// that applies when complete, such as a number box, instead calls it once the text is
// complete: on Enter and when the box loses the focus, when the text differs from the
// one shown last); while it has the keyboard focus it does not refresh; when it loses
// the focus (and, applying when complete, on Enter) it shows getter() again (so a
// clamped or rejected number shows the value actually held); at an update pass, when
// not focused and updateFlag is dirty, it shows getter() if that differs.
#ifndef VY_GUI_API_TEXT_HPP
#define VY_GUI_API_TEXT_HPP

#include "gui/VyGuiApi.hpp"

namespace Vy {

// Read-only text showing the value of 'content', followed as it changes. The host
// sizes it 8 pixels per character plus 3 by 16 pixels per line plus 1; neither count
// may be 0. rich: a rich-text control in which web links are detected and opened on a
// click; otherwise a plain read-only multi-line control.
struct GuiText : GuiBase
{
    NPT<String8> content;
    GuiStretch wantStretch;
    uint32_t minWidthChars = 1;
    uint32_t minHeightLines = 1;
    bool rich = true;

    GuiImplPtr makeImpl() const override;
};

// A one-line edit box; its height is one text line plus 6 pixels.
struct GuiTextEdit : GuiBase
{
    std::shared_ptr<DirtyFlag> updateFlag;
    std::function<String8()> getter;
    std::function<void(String8 const &)> setter;
    uint32_t minWidth = 100;
    bool wantStretchX = false;
    // The setter runs when the text is complete (Enter, or the focus leaving), not on
    // every keystroke: a partly typed number ("-", "0.") is never applied.
    bool applyWhenComplete = false;

    GuiImplPtr makeImpl() const override;
};

// The widest a text sizes itself, in characters; longer lines wrap.
inline constexpr size_t guiTextWrapChars = 48;

// Sized once from the node's current text (read now; not a String8: bad-any-cast):
// width the longest line in code points, raised to 12 and lowered to guiTextWrapChars;
// height the number of lines, every CR and every LF ending one, a line longer than the
// width counting once per guiTextWrapChars characters begun (it wraps).
GuiPtr guiTextFromNode(NPT<String8> const & content, GuiStretch wantStretch = {}, bool rich = true);
// These sizes and rich true; the node is not read.
GuiPtr guiTextSized(NPT<String8> const & content, uint32_t minWidthChars, uint32_t minHeightLines,
                    GuiStretch wantStretch = {});
// A fixed text: guiTextFromNode over a new input holding it, no stretch, rich.
GuiPtr guiText(String8 const & text);

// A free-text box writing every change into the input; 100 pixels wide at least.
GuiPtr guiTextEdit(IPT<String8> const & input, bool wantStretchX = false);

// Numeric boxes, applying when complete. bounds = (lower, upper); typed numbers are
// clamped to them. Fixed:
// fixed notation with 'digits' decimals, 50 pixels wide. Float: general notation with
// 'digits' significant digits, 80 pixels wide.
GuiPtr guiTextEditFixed(IPT<double> const & input, Mat<double, 1, 2> bounds, uint32_t digits);
GuiPtr guiTextEditFixed(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                        std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits);
GuiPtr guiTextEditFloat(IPT<double> const & input, Mat<double, 1, 2> bounds, uint32_t digits);
GuiPtr guiTextEditFloat(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                        std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits);

// Calls the setter with the number the text holds (white space around it allowed),
// clamped to bounds; a unit word after it is allowed ("0.25 m" reads 0.25). Not called
// when the text is not one number: a non-ASCII byte, no number, or other text after it
// ("-8.01.2", "0.5x", "0.5 5").
void parseNumber(String8 const & text, Mat<double, 1, 2> bounds, std::function<void(double)> const & setter);

}

#endif
