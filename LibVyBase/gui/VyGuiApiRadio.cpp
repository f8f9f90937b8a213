/*
 * Builds a radio pane whose getter and setter capture the selection input, and links a label value
 * to that same input, so that a click reaches the label through the selection alone.
 */
#include "gui/VyGuiApiRadio.hpp"

namespace Vy {

GuiImplPtr GuiRadio::makeImpl() const { return makeGuiImplOf(*this); }

GuiPtr guiRadio(std::vector<String8> const & labels, IPT<size_t> const & selection)
{
    VY_ASSERT(!labels.empty());
    auto pane = std::make_shared<GuiRadio>();
    pane->labels = labels;
    pane->getter = [selection]() { return static_cast<uint32_t>(selection.cref()); };
    pane->setter = [selection](uint32_t idx) { selection.set(size_t(idx)); };
    return pane;
}

GuiVal<String8> guiRadioLabel(std::vector<String8> const & labels, IPT<size_t> const & selection)
{
    GuiVal<String8> ret;
    ret.pane = guiRadio(labels, selection);
    // The fallback to front() needs a non-empty list, which guiRadio has asserted.
    ret.value = link1<size_t, String8>(
        selection, [labels](size_t const & idx) { return idx < labels.size() ? labels[idx] : labels.front(); });
    return ret;
}

}
