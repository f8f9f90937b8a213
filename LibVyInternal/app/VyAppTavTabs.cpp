/*
 * Builds the widget trees of the Create and Help tabs over nodes that the window shares with them.
 * In the Help pane, edits go straight into the report server nodes, and the checkbox works on the
 * flag file itself. The reset button deletes nothing: it raises a flag, stops the saves and closes
 * the window, and the loop in appTavRunWith then clears the folder.
 */
#include "app/VyAppTavTabs.hpp"

#include "app/VyAppPhoto.hpp"
#include "app/VyAppScan.hpp"
#include "app/VyAppTavReport.hpp"
#include "app/VyAppTavVersion.hpp"
#include "dataflow/VyDataflowSaved.hpp"
#include "faceedit/VyCreateNewPane.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"

namespace Vy {

GuiPtr guiCreateTab(Sam3Controls const & controls, IPT<Sam3Coord> const & coord,
                    IPT<std::vector<uint8_t>> const & detail, String8 const & store)
{
    return guiTabs({guiTab("Photo", guiPhotoTab(coord, detail), false),
                    guiTab("New", guiCreateNew(controls, coord, detail, store), false),
                    guiTab("Scan", guiScan(coord, store), false)});
}

String8 helpText()
{
    return windowTitle() + "\n\n"
                           "Product:    https://veyrane.example/tavrin\n\n"
                           "Manual:     https://veyrane.example/tavrin/manual\n\n"
                           "Support:    https://veyrane.example/support\n\n"
                           "Feedback:  feedback@veyrane.example\n"
                           "(subject 'Tavrin'. We'd love to hear from you, including feature requests)\n";
}

GuiPtr cWinHelp(IPT<bool> const & resetFlag, std::shared_ptr<std::function<void()>> const & closeWindow,
                IPT<String8> const & reportHost, IPT<String8> const & reportPort)
{
    // The checkbox gets functions instead of a node, so the flag file remains the only record of
    // the choice.
    GuiPtr const checkbox = std::make_shared<GuiCheckbox>(reportingLabel, &isErrorReportingEnabled, &setErrorReporting);
    GuiGrid server(2, 2, GuiPtr());
    server.xy(0, 0) = guiText("Report server:");
    server.xy(1, 0) = guiTextEdit(reportHost, true);
    server.xy(0, 1) = guiText("Port:");
    server.xy(1, 1) = guiTextEdit(reportPort, true);
    // The captures are copies because the button outlives this call. The close function is looked
    // up at the click, since the host fills it in after the pane is built.
    GuiPtr const reset = guiButton(resetButtonLabel, [resetFlag, closeWindow]() {
        if (!askYesNo(resetQuestionCaption, resetQuestionText))
            return;
        // The flag and the dropped saves must both be in place before the close, because closing
        // leads to the teardown that would otherwise write the old settings back.
        resetFlag.set(true);
        // Every settings file is deleted once the window is gone (appTavRunWith): its
        // teardown writes none of them.
        setSettingsSavesDropped(true);
        if (closeWindow && *closeWindow)
            (*closeWindow)();
    });
    return guiSplitV({guiText(helpText()), checkbox, guiSplit(server),
                      guiText("Reports are sent only while this box is checked, from the next start on."), reset});
}

}
