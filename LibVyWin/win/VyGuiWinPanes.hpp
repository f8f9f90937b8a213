// The factories of the Win32 pane implementations, one per windowed pane kind; each
// copies the pane and returns its implementation (installGuiWin registers them). The
// kinds without a window of their own are in gui/VyGuiContainers.hpp.
#ifndef VY_GUI_WIN_PANES_HPP
#define VY_GUI_WIN_PANES_HPP

#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"

namespace Vy {

GuiImplPtr makeGuiButtonWin(GuiButton const & pane);
GuiImplPtr makeGuiCheckboxWin(GuiCheckbox const & pane);
GuiImplPtr makeGuiRadioWin(GuiRadio const & pane);
GuiImplPtr makeGuiSliderWin(GuiSlider const & pane);
GuiImplPtr makeGuiTabsWin(GuiTabs const & pane);
GuiImplPtr makeGuiTextWin(GuiText const & pane);
GuiImplPtr makeGuiTextEditWin(GuiTextEdit const & pane);
GuiImplPtr makeGuiGroupboxWin(GuiGroupbox const & pane);
GuiImplPtr makeGuiSplitAdjWin(GuiSplitAdj const & pane);
GuiImplPtr makeGuiSplitScrollWin(GuiSplitScroll const & pane);
GuiImplPtr makeGuiImageWin(GuiImage const & pane);

// The Win32 dialogs (VyGuiWinDialogs.cpp).
std::optional<String8> openFileDialogWin(String8 const & fileTypeName, std::vector<String8> const & extensions,
                                         String8 const & dialogKey);
std::optional<String8> saveFileDialogWin(String8 const & fileTypeName, String8 const & extension);
void showMessageBoxWin(String8 const & caption, String8 const & text);
bool askYesNoWin(String8 const & caption, String8 const & text);
bool showProcessWindowWin(uint64_t processId);
bool guiDialogProgressWin(String8 const & title, uint32_t steps, GuiProgressStages const & stages,
                          GuiProgressWork const & work);

}

#endif
