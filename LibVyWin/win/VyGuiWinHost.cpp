// Registers the Win32 implementations of the windowed pane kinds and the Win32 dialogs
// as the process's GUI host.

#include "gui/VyGuiDialogs.hpp"
#include "win/VyGuiWin.hpp"
#include "win/VyGuiWinPanes.hpp"

namespace Vy {

// Each template argument ties a pane type to the function that makes its Win32 side, so a further
// windowed pane kind needs its own line here. The dialog functions are gathered in one local host
// and handed over together at the end.
void installGuiWin()
{
    setGuiImplMaker<GuiButton>(&makeGuiButtonWin);
    setGuiImplMaker<GuiCheckbox>(&makeGuiCheckboxWin);
    setGuiImplMaker<GuiRadio>(&makeGuiRadioWin);
    setGuiImplMaker<GuiSlider>(&makeGuiSliderWin);
    setGuiImplMaker<GuiTabs>(&makeGuiTabsWin);
    setGuiImplMaker<GuiText>(&makeGuiTextWin);
    setGuiImplMaker<GuiTextEdit>(&makeGuiTextEditWin);
    setGuiImplMaker<GuiGroupbox>(&makeGuiGroupboxWin);
    setGuiImplMaker<GuiSplitAdj>(&makeGuiSplitAdjWin);
    setGuiImplMaker<GuiSplitScroll>(&makeGuiSplitScrollWin);
    setGuiImplMaker<GuiImage>(&makeGuiImageWin);

    GuiDialogHost host;
    host.openFile = &openFileDialogWin;
    host.saveFile = &saveFileDialogWin;
    host.messageBox = &showMessageBoxWin;
    host.askYesNo = &askYesNoWin;
    host.progress = &guiDialogProgressWin;
    // Nothing here puts the old cursor back: the next WM_SETCURSOR, as after a mouse move, lets
    // the window choose again.
    host.waitCursor = []() { SetCursor(systemCursor(IDC_WAIT)); };
    host.showProcessWindow = &showProcessWindowWin;
    setGuiDialogHost(host);
}

}
