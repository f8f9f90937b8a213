// Radio buttons bound to an index: one button per label, top to bottom. The host
// checks button getter() when made and after every update pass; a click on button i
// calls setter(i) (0 for an index not below the number of labels) and sets no state
// of its own.
#ifndef VY_GUI_API_RADIO_HPP
#define VY_GUI_API_RADIO_HPP

#include "gui/VyGuiApiCheckbox.hpp"

namespace Vy {

struct GuiRadio : GuiBase
{
    std::vector<String8> labels; // never empty
    std::function<uint32_t()> getter;
    std::function<void(uint32_t)> setter;

    GuiImplPtr makeImpl() const override;
};

// The getter returns the low 32 bits of the selection; the setter stores the index.
// No labels is an internal error.
GuiPtr guiRadio(std::vector<String8> const & labels, IPT<size_t> const & selection);
// The radio pane and the selected label (the first label for an index out of range).
GuiVal<String8> guiRadioLabel(std::vector<String8> const & labels, IPT<size_t> const & selection);

}

#endif
