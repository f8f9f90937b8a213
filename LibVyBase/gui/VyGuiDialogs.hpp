// The modal dialogs and small services of the GUI host, callable from any layer: the
// running host installs its implementations (setGuiDialogHost); calling a service no
// host installed is an internal error. All are called on the GUI thread.
#ifndef VY_GUI_DIALOGS_HPP
#define VY_GUI_DIALOGS_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Vy {

// The progress callback of a long job: tick(true) advances the bar by one step; every
// call returns true once the user has cancelled.
using GuiProgressTick = std::function<bool(bool tick)>;
// A long job. It runs on a worker thread: it works on values it was given and reads
// and writes no dataflow node and no window; its caller applies the result on the GUI
// thread after guiDialogProgress returns.
using GuiProgressWork = std::function<void(GuiProgressTick const & tick)>;

// One stage of a long job as the progress dialog names it: the text shown above the bar
// while the tick count lies in the stage's 'ticks' ticks. The stages follow each other;
// the bar's steps are the sum of their ticks.
struct GuiProgressStage
{
    String8 text;
    uint32_t ticks = 0;
};
using GuiProgressStages = std::vector<GuiProgressStage>;

// The sum of the stages' ticks (limited to the largest uint32).
uint32_t guiProgressSteps(GuiProgressStages const & stages);
// The text of the stage that holds tick count 'ticks': the first stage whose end lies
// above it; the last stage's past the end; empty without stages.
String8 guiProgressStageText(GuiProgressStages const & stages, uint64_t ticks);

struct GuiDialogHost
{
    std::function<std::optional<String8>(String8 const &, std::vector<String8> const &, String8 const &)> openFile;
    std::function<std::optional<String8>(String8 const &, String8 const &)> saveFile;
    std::function<void(String8 const &, String8 const &)> messageBox;
    std::function<bool(String8 const &, String8 const &)> askYesNo;
    std::function<bool(String8 const &, uint32_t, GuiProgressStages const &, GuiProgressWork const &)> progress;
    std::function<void()> waitCursor;
    std::function<bool(uint64_t)> showProcessWindow;
};

// Installs the host's dialogs (an empty member leaves that service unavailable).
void setGuiDialogHost(GuiDialogHost const & host);

// The system file-open dialog with one file type named fileTypeName matching "*." plus
// each extension (joined by ";"). fileTypeName and dialogKey together identify the
// dialog, so the last folder is remembered per pair. The chosen file's full path, or
// nothing when the user cancels. An empty extension list is an internal error.
std::optional<String8> openFileDialog(String8 const & fileTypeName, std::vector<String8> const & extensions,
                                      String8 const & dialogKey);

// The system file-save dialog with one file type "*." + extension, also the default
// extension; the folder is remembered per fileTypeName. The full path, or nothing.
std::optional<String8> saveFileDialog(String8 const & fileTypeName, String8 const & extension);

// A modal message box with an OK button; returns when the user closes it.
void showMessageBox(String8 const & caption, String8 const & text);

// A modal question with Yes and No buttons; true when the user answers Yes.
bool askYesNo(String8 const & caption, String8 const & text);

// Runs work on a worker thread behind a modal progress dialog of 'steps' steps with a
// Cancel button, while the GUI thread keeps dispatching messages. True when the job
// ran to its end without a cancel; false when the user cancelled and the job then
// ended without raising. Whatever the job raised is raised again on the GUI thread,
// after the worker has ended and the main window is enabled again.
bool guiDialogProgress(String8 const & title, uint32_t steps, GuiProgressWork const & work);
// The same with a line of text above the bar that names the stage the job is in (by the
// tick count, see guiProgressStageText); the steps are the stages' ticks. The worker
// only ticks: the text is chosen and shown on the GUI thread.
bool guiDialogProgress(String8 const & title, GuiProgressStages const & stages, GuiProgressWork const & work);

// Shows the wait cursor until the next cursor change; nothing without a host.
void setWaitCursor();

// Brings the main window of another running process of this program to the front (the
// dialog it has open, if any, and restored when minimised); false when that process shows
// no main window (yet).
bool guiShowProcessWindow(uint64_t processId);

}

#endif
