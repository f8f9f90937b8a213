/*
 * Forwards each dialog request to whatever GUI host is installed, so that lower layers need not
 * know the GUI. setGuiDialogHost stores a table of callbacks in one shared slot; each service
 * takes a copy of that table, asserts that the callback it needs is present and calls it. The
 * stage helpers turn a list of progress stages into a step count and into the text for a given
 * tick count, and need no host.
 */
#include "gui/VyGuiDialogs.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Every access to host takes mutex first.
struct DialogHostSlot
{
    std::mutex mutex;
    GuiDialogHost host;
};

// The function-local static is built at the first call, so a host can be installed even from
// another file's static initialiser.
DialogHostSlot & slot()
{
    static DialogHostSlot slot;
    return slot;
}

// Returns a copy, so the lock is released before a dialog runs. A modal dialog may lead to another
// service call, which would lock the same non-recursive mutex again.
GuiDialogHost currentHost()
{
    std::lock_guard<std::mutex> lock(slot().mutex);
    return slot().host;
}

}
}

void setGuiDialogHost(GuiDialogHost const & host)
{
    std::lock_guard<std::mutex> lock(VY_LOCAL::slot().mutex);
    VY_LOCAL::slot().host = host;
}

std::optional<String8> openFileDialog(String8 const & fileTypeName, std::vector<String8> const & extensions,
                                      String8 const & dialogKey)
{
    VY_ASSERT_M(!extensions.empty(), "openFileDialog without extensions");
    GuiDialogHost const host = VY_LOCAL::currentHost();
    VY_ASSERT_M(host.openFile, "no GUI host installed for openFileDialog");
    return host.openFile(fileTypeName, extensions, dialogKey);
}

std::optional<String8> saveFileDialog(String8 const & fileTypeName, String8 const & extension)
{
    VY_ASSERT_M(!extension.empty(), "saveFileDialog without an extension");
    GuiDialogHost const host = VY_LOCAL::currentHost();
    VY_ASSERT_M(host.saveFile, "no GUI host installed for saveFileDialog");
    return host.saveFile(fileTypeName, extension);
}

void showMessageBox(String8 const & caption, String8 const & text)
{
    GuiDialogHost const host = VY_LOCAL::currentHost();
    VY_ASSERT_M(host.messageBox, "no GUI host installed for showMessageBox");
    host.messageBox(caption, text);
}

bool askYesNo(String8 const & caption, String8 const & text)
{
    GuiDialogHost const host = VY_LOCAL::currentHost();
    VY_ASSERT_M(host.askYesNo, "no GUI host installed for askYesNo");
    return host.askYesNo(caption, text);
}

bool guiDialogProgress(String8 const & title, uint32_t steps, GuiProgressWork const & work)
{
    GuiDialogHost const host = VY_LOCAL::currentHost();
    VY_ASSERT_M(host.progress, "no GUI host installed for guiDialogProgress");
    // The empty stage list tells the host that there is no stage text to show.
    return host.progress(title, steps, {}, work);
}

bool guiDialogProgress(String8 const & title, GuiProgressStages const & stages, GuiProgressWork const & work)
{
    GuiDialogHost const host = VY_LOCAL::currentHost();
    VY_ASSERT_M(host.progress, "no GUI host installed for guiDialogProgress");
    return host.progress(title, guiProgressSteps(stages), stages, work);
}

uint32_t guiProgressSteps(GuiProgressStages const & stages)
{
    // Summed in 64 bits so that the limit below sees the true total: two stages of 3000000000
    // ticks give 6000000000, returned as 4294967295 instead of a wrapped value.
    uint64_t sum = 0;
    for (GuiProgressStage const & stage : stages)
        sum += stage.ticks;
    return uint32_t(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
}

String8 guiProgressStageText(GuiProgressStages const & stages, uint64_t ticks)
{
    uint64_t end = 0;
    for (GuiProgressStage const & stage : stages) {
        end += stage.ticks;
        // 'end' is exclusive. With stages of 2 and 3 ticks, counts 0 and 1 give the first text and
        // 2 to 4 the second; a stage of 0 ticks is passed over.
        if (ticks < end)
            return stage.text;
    }
    return stages.empty() ? String8() : stages.back().text;
}

bool guiShowProcessWindow(uint64_t processId)
{
    GuiDialogHost const host = VY_LOCAL::currentHost();
    VY_ASSERT_M(host.showProcessWindow, "no GUI host installed for guiShowProcessWindow");
    return host.showProcessWindow(processId);
}

void setWaitCursor()
{
    // The one service without an assertion: a missing callback just leaves the cursor as it is.
    GuiDialogHost const host = VY_LOCAL::currentHost();
    if (host.waitCursor)
        host.waitCursor();
}

}
