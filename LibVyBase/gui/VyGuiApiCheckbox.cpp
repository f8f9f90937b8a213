/*
 * Builds check boxes and a file-choosing button whose callbacks capture dataflow inputs, so a
 * click writes straight to the input.
 */
#include "gui/VyGuiApiCheckbox.hpp"

#include "gui/VyGuiDialogs.hpp"

namespace Vy {

GuiImplPtr GuiCheckbox::makeImpl() const { return makeGuiImplOf(*this); }

GuiPtr guiCheckbox(String8 const & label, IPT<bool> const & input)
{
    return std::make_shared<GuiCheckbox>(
        label, [input]() { return input.cref(); },
        [input]() {
            // Inverts the input's value at the time of the click, not the mark last drawn.
            bool & val = input.ref();
            val = !val;
        });
}

GuiPtr guiCheckboxes(std::vector<String8> const & labels, std::vector<IPT<bool>> const & inputs)
{
    VY_ASSERT(!labels.empty());
    VY_ASSERT(inputs.size() == labels.size());
    GuiPtrs boxes;
    for (size_t ii = 0; ii < labels.size(); ++ii)
        boxes.push_back(guiCheckbox(labels[ii], inputs[ii]));
    // A single label yields the bare check box, without a surrounding split.
    return guiSplitV(boxes);
}

GuiPtr guiLoadButton(String8 const & label, String8 const & fileTypeName, std::vector<String8> const & extensions,
                     String8 const & dialogKey, IPT<String8> const & output)
{
    // Everything is captured by value because the action runs after this function has returned.
    return guiButton(
        label,
        [fileTypeName, extensions, dialogKey, output]() {
            std::optional<String8> const path = openFileDialog(fileTypeName, extensions, dialogKey);
            if (path)
                output.set(*path);
        },
        false);
}

}
