/*
 * Builds the Daz export tabs and carries out an export when a panel's button is pressed. Each
 * Genesis 1 to 8.1 figure panel gathers its nodes in an ExportArgs record that the button's
 * callback keeps a copy of; a press checks the nodes' current values and copies them into a job,
 * and the export works on that job. A completed run sets the page index, which turns the panel
 * from its form to the instructions, and "Start Over" sets it back. The panels share the name,
 * group, face and detail nodes, while their own saved settings are kept apart by a prefix built
 * from store, generation and sex.
 */
#include "app/VyAppExport.hpp"

#include "app/VyAppExportG9.hpp"
#include "core/VyException.hpp"
#include "dataflow/VyDataflowSaved.hpp"
#include "daz/VyDazContentDirs.hpp"
#include "daz/VyDazInstructions.hpp"
#include "daz/VyDazNames.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"

#include <memory>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct FigureRow
{
    DazGenesisVer ver;
    char const * label;
    char const * femaleDefaultMaps;
    char const * maleDefaultMaps;
};

// A generation needs a row here before it can have a figure panel, since figureRow asserts on one
// it does not find. The label is also part of the settings keys, so changing it makes a panel lose
// sight of its saved settings.
FigureRow const figureRows[] = {
    {DazGenesisVer::g1, "1", "V4 Lana", "M4 Jeremy"},        {DazGenesisVer::g2, "2", "V5 Bree", "M4 Philip"},
    {DazGenesisVer::g3, "3", "Mara HD", "Tomas HD"},         {DazGenesisVer::g8, "8", "G8F Base", "G8M Base"},
    {DazGenesisVer::g81, "8.1", "G8.1F Base", "G8.1M Base"},
};

FigureRow const & figureRow(DazGenesisVer gen)
{
    for (FigureRow const & r : figureRows)
        if (r.ver == gen)
            return r;
    VY_ASSERT_M(false, "no figure panel for Genesis " + toStr(gen));
    return figureRows[0];
}

String8 sexLetter(bool female) { return female ? "F" : "M"; }

}
}

String8 checkExportGroup(String8 const & group, bool showMessages)
{
    String8 problem;
    // An empty result is the sign of refusal, with the reason left in 'problem'; callers test for
    // empty and need no separate flag.
    String8 const normalised = normaliseExportGroup(group, problem);
    if (normalised.empty() && showMessages)
        showMessageBox(exportNotYetCaption, problem);
    return normalised;
}

bool checkExportName(String8 const & name)
{
    String8 const problem = exportNameProblem(name);
    if (problem.empty())
        return true;
    showMessageBox(exportNotYetCaption, problem);
    return false;
}

String8 exportGenLabel(DazGenesisVer gen) { return VY_LOCAL::figureRow(gen).label; }

String8 exportPanelPrefix(String8 const & store, DazGenesisVer gen, bool female)
{
    return store + "G" + exportGenLabel(gen) + VY_LOCAL::sexLetter(female);
}

String8 exportDefaultMapsName(DazGenesisVer gen, bool female)
{
    VY_LOCAL::FigureRow const & row = VY_LOCAL::figureRow(gen);
    return female ? row.femaleDefaultMaps : row.maleDefaultMaps;
}

std::vector<String8> exportMapParts(DazGenesisVer gen)
{
    // The order is shared: default maps, custom map rows and the job's base maps all follow it,
    // with "face" first.
    std::vector<String8> parts{"face"};
    for (String8 const & p : dazBodyParts(gen))
        parts.push_back(p);
    return parts;
}

std::vector<String8> exportDefaultMaps(DazGenesisVer gen, bool female)
{
    // The folder is spelled with toStr(gen), whereas the settings keys use the label from the
    // table, so changing one does not change the other.
    String8 const folder = dataDir() + "tavrin/daz/Genesis" + toStr(gen) + VY_LOCAL::sexLetter(female) + "/";
    std::vector<String8> maps;
    for (String8 const & part : exportMapParts(gen))
        maps.push_back(folder + "daz_" + part + ".jpg");
    return maps;
}

std::optional<ExportJob> prepareExport(DazGenesisVer gen, bool female, ExportArgs const & args)
{
    ExportJob job;
    job.gen = gen;
    job.female = female;
    job.name = args.name.cref();
    if (!checkExportName(job.name))
        return std::nullopt;
    // The group field holds raw text that may have been edited since the pane was built, so it is
    // checked again at each export, and the job gets the normalised form.
    job.group = checkExportGroup(args.group.cref(), true);
    if (job.group.empty())
        return std::nullopt;
    job.contentDir = args.contentDir.cref();
    if (job.contentDir.empty()) {
        showMessageBox("No Daz Content Library Found", "Install then run Daz Studio, then re-start this program.\n");
        return std::nullopt;
    }
    // Choice 0 matches neither branch and leaves baseMaps empty, which doExport takes to mean a
    // morph without colour maps.
    uint64_t const choice = args.mapSelect.cref();
    if (choice == 1)
        job.baseMaps = exportDefaultMaps(gen, female);
    else if (choice == 2) {
        job.baseMaps = args.customMaps.cref();
        // Entry by entry, in part order: the first problem is the one told.
        for (String8 const & path : job.baseMaps) {
            if (path.empty()) {
                showMessageBox("Missing file path", "You must specify an image file for each custom base map");
                return std::nullopt;
            }
            // The custom paths are saved settings, so a file picked in an earlier run may have
            // been moved or deleted since.
            if (!pathExists(path)) {
                showMessageBox("This file no longers exists", path);
                return std::nullopt;
            }
        }
    }
    // The worker sees these copies only: nothing of the graph is read off the GUI thread.
    job.coord = args.coord.cref();
    job.detail = args.detail.cref();
    job.sphericalEyes = args.eyeCorrection.cref();
    return job;
}

void doExport(DazGenesisVer gen, bool female, ExportArgs args)
{
    std::optional<ExportJob> const prepared = prepareExport(gen, female, args);
    if (!prepared)
        return;
    // Held by shared pointer because 'run' is copied into the dialog's callback; each copy then
    // shares one job instead of duplicating the face and its detail texture.
    auto const job = std::make_shared<ExportJob const>(*prepared);
    auto const run = [job](DazProgress const & progress) {
        exportDazGenesis(job->gen, job->female, job->contentDir, job->coord, job->detail, job->sphericalEyes,
                         job->group, job->name, job->baseMaps, progress);
    };
    // Only an export with maps goes through the progress dialog. Without maps it runs right here
    // on the calling thread, with a default-made progress object.
    if (!job->baseMaps.empty()) {
        // One step per tick of the export, so the bar ends exactly full.
        bool const completed = guiDialogProgress("Exporting", uint32_t(dazExportTicks(gen)),
                                                 [run](GuiProgressTick const & tick) { run(tick); });
        // A run that was not completed returns before the page switch, so the form stays up with
        // its settings for another try.
        if (!completed)
            return;
    } else
        run(DazProgress());
    args.pageIdx.set(1);
}

std::pair<GuiPtr, NPT<String8>> guiContentLib(std::vector<String8> const & contentDirs, String8 const & figureDir,
                                              String8 const & store)
{
    VY_ASSERT_M(!contentDirs.empty(), "no Daz content directory");
    // With three libraries of which the second and third hold the figure, the default is index 1;
    // when none holds it, index 0 stays.
    uint64_t defIdx = 0;
    for (size_t i = 0; i < contentDirs.size(); ++i)
        if (pathExists(contentDirs[i] + figureDir)) {
            defIdx = i;
            break;
        }
    // The list may be shorter than when the index was saved, so its current size is passed as the
    // bound.
    IPT<uint64_t> const idx = makeSavedIPTBounded(defIdx, store + "ContentLib", contentDirs.size());
    GuiVal<String8> const radio = guiRadioLabel(contentDirs, idx);
    return {radio.pane, radio.value};
}

ExportPanel buildExportPanel(DazGenesisVer gen, bool female, IPT<Sam3Coord> const & coord,
                             IPT<std::vector<uint8_t>> const & detail, IPT<String8> const & name,
                             IPT<String8> const & group, std::vector<String8> const & contentDirs,
                             String8 const & store)
{
    VY_LOCAL::FigureRow const & row = VY_LOCAL::figureRow(gen);
    String8 const label = row.label;
    bool const g1 = gen == DazGenesisVer::g1;
    // Genesis 1 leaves out both the number and the sex in the name of the Starter Essentials:
    // "Genesis Starter Essentials", then "Genesis 1 mesh as:". Genesis 8 female gives "Genesis 8
    // Female Starter Essentials" and "Genesis 8 Female mesh as:".
    String8 const sexWord = g1 ? String8() : String8(female ? "Female " : "Male ");
    String8 const genText = g1 ? String8() : label + " ";
    String8 const header = "Genesis " + genText + sexWord +
                           "Starter Essentials must be installed to view this export in Daz Studio\n\nExport to Daz "
                           "Studio Genesis " +
                           label + " " + sexWord + "mesh as:";
    String8 const prefix = exportPanelPrefix(store, gen, female);
    auto const [contentPane, contentDir] = guiContentLib(contentDirs, dazFigureDir(gen, female), prefix);

    // The default 1 selects the default maps, and the bound 3 is the number of radio entries
    // below. Their order must match the choice numbers that prepareExport tests.
    IPT<uint64_t> const mapSelect = makeSavedIPTBounded(1, prefix + "MapSelect", 3);
    GuiPtr const mapRadio =
        guiRadio({"None", "Default (" + exportDefaultMapsName(gen, female) + ")", "Custom (see below)"}, mapSelect);

    ExportPanel panel;
    std::vector<String8> const exts = imgFileExtensions();
    GuiPtrs customRows{
        guiText("Select matching base color maps for each of the body parts below.\nThey must be in the " +
                dazFigureName(gen, female) + " UV layout.")};
    // Each part gets one saved path node. The nodes are collected in part order, and prepareExport
    // uses the collected list as the base maps, so skipping or reordering a part here would shift
    // the maps against their parts.
    for (String8 const & part : exportMapParts(gen)) {
        IPT<String8> const path = makeSavedIPT(String8(), prefix + "MapCustom" + part, false);
        panel.customInputs.push_back(path);
        GuiPtr const button = guiLoadButton(part, formatChoices(exts), exts, "CustomMap", path);
        customRows.push_back(
            guiSplitH({button, guiTextSized(path, guiTextWrapChars, exportPathLines, GuiStretch{true, false})}));
    }
    // The callback outlives this function, so it captures its own copy of the node handles rather
    // than a reference to the local panel.
    std::vector<IPT<String8>> const inputs = panel.customInputs;
    customRows.push_back(guiButton("Clear All", [inputs]() {
        for (IPT<String8> const & in : inputs)
            in.set(String8());
    }));
    OPT<std::vector<String8>> const customMaps = linkCollect(panel.customInputs);

    ExportArgs & args = panel.args;
    // Not a saved setting, so a newly built panel opens on its form.
    args.pageIdx = makeIPT(uint64_t(0));
    args.coord = coord;
    args.detail = detail;
    args.contentDir = contentDir;
    args.name = name;
    args.group = group;
    args.mapSelect = mapSelect;
    panel.mapSelect = mapSelect;
    args.customMaps = customMaps;
    args.eyeCorrection = makeSavedIPT(true, prefix + "EyeCorrection", false);

    // The texts follow the chosen library, the name and the group as they change.
    panel.instructions = link4<String8, String8, String8, uint64_t, String8>(
        contentDir, name, mapSelect, group,
        [gen, female](String8 const & dir, String8 const & nm, uint64_t const & maps, String8 const & grp) {
            // Runs again whenever an input changes, so a refused group raises no message box here.
            // The default group stands in for it and the instructions still name a usable group;
            // the export itself refuses such a group.
            String8 problem;
            String8 normalised = normaliseExportGroup(grp, problem);
            if (normalised.empty())
                normalised = dazDefaultGroup;
            return exportInstructions(gen, female, dir, nm, maps != 0, normalised);
        });

    // Copied only after all the fields are set. A field assigned later would not reach the
    // "Export" button, and capturing 'args' by reference would leave the callback pointing into a
    // local panel.
    ExportArgs const bound = args;
    panel.form = guiSplitScroll(
        {guiText(header), guiGroupbox("Export to Daz content directory", contentPane),
         guiCheckbox("Spherical eyes (eye color maps may not match eyelids)", args.eyeCorrection),
         guiGroupbox("Select color maps",
                     guiSplitV({mapRadio, guiGroupbox("Select custom base color maps", guiSplitV(customRows))})),
         guiButton("Export", [gen, female, bound]() { doExport(gen, female, bound); })},
        0);
    IPT<uint64_t> const page = args.pageIdx;
    panel.instructionsPage = guiSplitScroll(
        {guiButton("Start Over", [page]() { page.set(0); }),
         guiTextSized(panel.instructions, guiTextWrapChars, exportInstructionLines, GuiStretch{true, true})},
        0);
    // The list order gives the meaning of pageIdx: 0 shows the form and 1 the instructions,
    // matching the values set by doExport and "Start Over".
    panel.root = guiSelect(args.pageIdx, {panel.form, panel.instructionsPage});
    return panel;
}

GuiPtr winExport(DazGenesisVer gen, bool female, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                 IPT<String8> const & name, IPT<String8> const & group, std::vector<String8> const & contentDirs,
                 String8 const & store)
{
    return buildExportPanel(gen, female, coord, detail, name, group, contentDirs, store).root;
}

GuiPtr winExportBySex(DazGenesisVer gen, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                      IPT<String8> const & name, IPT<String8> const & group, std::vector<String8> const & contentDirs,
                      String8 const & store)
{
    // Both panels get the same face, name and group nodes, so text typed once serves either sex;
    // their library, map and eye settings stay separate because the prefix ends in a different
    // letter.
    return guiTabs({guiTab("Female", winExport(gen, true, coord, detail, name, group, contentDirs, store), true),
                    guiTab("Male", winExport(gen, false, coord, detail, name, group, contentDirs, store), true)});
}

GuiPtr winExportSelectDirs(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                           String8 const & store, std::vector<String8> const & contentDirs)
{
    if (contentDirs.empty())
        return guiText(exportNoDazText);
    IPT<String8> const name = makeIPT(String8());
    IPT<String8> const group = makeSavedIPT(String8(exportDefaultGroup), store + "Group", false);
    // A saved group can be one that is refused. It is checked without a message box, since the
    // user has not asked for anything yet, and replaced by the default so that the field starts
    // with a valid value.
    if (checkExportGroup(group.cref(), false).empty())
        group.set(String8(exportDefaultGroup));
    GuiGrid const grid(2, 2,
                       GuiPtrs{guiText("Daz Studio Export Group:"), guiTextEdit(group, true),
                               guiText("Daz Studio Export Name:"), guiTextEdit(name, true)});
    std::vector<GuiTabDef> tabs;
    // Each generation listed here must have a row in figureRows, because the tab label is already
    // looked up there.
    for (DazGenesisVer gen :
         {DazGenesisVer::g1, DazGenesisVer::g2, DazGenesisVer::g3, DazGenesisVer::g8, DazGenesisVer::g81})
        tabs.push_back(guiTab("Genesis " + exportGenLabel(gen),
                              winExportBySex(gen, coord, detail, name, group, contentDirs, store), false));
    // This builder takes the group before the name, the reverse of winExportBySex. Both are
    // IPT<String8>, so swapped arguments would still compile.
    tabs.push_back(guiTab("Genesis 9", winExportG9(coord, detail, contentDirs, group, name, store + "G9"), true));
    return guiSplitV({guiSplit(grid), guiTabs(tabs)});
}

GuiPtr winExportSelect(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, String8 const & store)
{
    // The libraries are looked up when the pane is built, so one installed later does not appear
    // in a pane that already exists.
    return winExportSelectDirs(coord, detail, store, dazContentDirs());
}

}
