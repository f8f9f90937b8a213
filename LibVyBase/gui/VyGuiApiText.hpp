// The text panes: a read-only text that follows a dataflow string, and a one-line edit
// box bound to a getter and a setter (free text, or numbers within bounds).
//
// Edit-box contract with the host: it shows getter() when made; after every edit whose
// text differs from the text it last held it calls setter with the whole text (a box
// that applies when complete, such as a number box, instead calls it once the text is
// complete: on Enter and when the box loses the focus, when the text differs from the
// one shown last); while it has the keyboard focus it does not refresh; when it loses
// the focus (and, applying when complete, on Enter, unless the text is refused) it shows
// getter() again; at an update pass, when not focused and updateFlag is dirty, it shows
// getter() if that differs. What the box's check says of a complete text (a refusal, or
// a note that the value applied differs from the text) is shown at the box, never kept
// silent.
#ifndef VY_GUI_API_TEXT_HPP
#define VY_GUI_API_TEXT_HPP

#include "gui/VyGuiApi.hpp"

#include <optional>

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

// What a box says of a complete text before its setter runs. Both empty: the text is
// taken as it is.
struct GuiTextVerdict
{
    // Not empty: the text is refused, and why; the setter is not called.
    String8 refusal;
    // Not empty (with no refusal): the text is taken, but the value applied differs from
    // it, and how (a number outside the box's range set to the nearer end).
    String8 note;

    bool operator==(GuiTextVerdict const &) const = default;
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
    // every keystroke: a partly typed number ("-", "0.") is never applied. The host then
    // selects the whole text whenever the box takes the focus, and on Ctrl+A.
    bool applyWhenComplete = false;
    // Asked before the setter of such a box. A refusal: the setter is not called and the
    // host shows the reason at the box, the text kept and selected. A note: the setter is
    // called and the host shows the value held with the note at the box. Unset: every text
    // is taken as it is.
    std::function<GuiTextVerdict(String8 const &)> check;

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

// Numeric boxes, applying when complete: a number is taken, one outside bounds =
// (lower, upper) set to the nearer bound with a note saying so, any other text refused
// with the reason (readTypedNumber). Fixed: fixed notation with 'digits' decimals, 50
// pixels wide. Float: general notation with 'digits' significant digits, 80 pixels wide.
GuiPtr guiTextEditFixed(IPT<double> const & input, Mat<double, 1, 2> bounds, uint32_t digits);
GuiPtr guiTextEditFixed(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                        std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits);
GuiPtr guiTextEditFloat(IPT<double> const & input, Mat<double, 1, 2> bounds, uint32_t digits);
GuiPtr guiTextEditFloat(std::shared_ptr<DirtyFlag> const & updateFlag, std::function<double()> const & getter,
                        std::function<void(double)> const & setter, Mat<double, 1, 2> bounds, uint32_t digits);

// A number typed into a box, read when the text is one finite number (white space
// around it allowed). Its value is the number, or the nearer bound when it lies outside
// the bounds: then the note says so, two lines (the text, that it is outside the range
// and the value set; the range). Any other text has no value and the refusal says why, two
// lines: what is wrong with the text (not a number: a non-ASCII character, no number, or
// other text after it such as "-8.01.2" or "0.5x"; a unit word after the number, "12 cm")
// and the range. Numbers are written with 'format'.
struct GuiTypedNumber : GuiTextVerdict
{
    std::optional<double> value;
};
GuiTypedNumber readTypedNumber(String8 const & text, Mat<double, 1, 2> bounds,
                               std::function<String8(double)> const & format);
// Calls the setter with readTypedNumber's value (clamped to the bounds), when it has one.
void parseNumber(String8 const & text, Mat<double, 1, 2> bounds, std::function<void(double)> const & setter);

// A complete text of a box that applies when complete (Enter, the focus leaving): nothing
// happens when it is the text shown last; otherwise it is refused when the node's check
// gives a refusal, else the setter is called with it. Returns the check's verdict, for
// the host to show (both empty: taken as it is, or not applied at all).
GuiTextVerdict guiTextEditApply(GuiTextEdit const & node, String8 const & typed, String8 const & shown);

}

#endif
