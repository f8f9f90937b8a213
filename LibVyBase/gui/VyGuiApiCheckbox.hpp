// Check boxes bound to bool inputs, the load button that stores a chosen file's path,
// and GuiVal, the pair of a pane and the value it chooses.
//
// A check box shows getter() when made and after every update pass; a click calls
// toggle() and sets no state of its own: the mark follows the getter at the next pass.
// Minimum size 8 pixels per code point of the label plus 22, by 24; no stretch.
#ifndef VY_GUI_API_CHECKBOX_HPP
#define VY_GUI_API_CHECKBOX_HPP

#include "gui/VyGuiApi.hpp"

namespace Vy {

struct GuiCheckbox : GuiBase
{
    String8 label;
    std::function<bool()> getter;
    std::function<void()> toggle; // once per click; inverts what the getter reports

    GuiCheckbox() = default;
    GuiCheckbox(String8 lab, std::function<bool()> get, std::function<void()> tog)
        : label(std::move(lab)), getter(std::move(get)), toggle(std::move(tog))
    {}
    // Over two plain functions (the error-reporting option uses this).
    GuiCheckbox(char const * lab, bool (*get)(), void (*tog)()) : label(lab), getter(get), toggle(tog) {}

    GuiImplPtr makeImpl() const override;
};

// A pane and the computed output that follows its choice.
template<class T>
struct GuiVal
{
    OPT<T> value;
    GuiPtr pane;
};

// A check box reading the input and writing its negation on a click.
GuiPtr guiCheckbox(String8 const & label, IPT<bool> const & input);
// One per label and input, through guiSplitV. No labels, or counts that differ, is an
// internal error.
GuiPtr guiCheckboxes(std::vector<String8> const & labels, std::vector<IPT<bool>> const & inputs);

// A button that runs openFileDialog(fileTypeName, extensions, dialogKey) and, when the
// user chose a file, writes its full path into 'output'; a cancel changes nothing.
GuiPtr guiLoadButton(String8 const & label, String8 const & fileTypeName, std::vector<String8> const & extensions,
                     String8 const & dialogKey, IPT<String8> const & output);

}

#endif
