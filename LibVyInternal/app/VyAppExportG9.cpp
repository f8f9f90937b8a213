/*
 * Builds the tab's nodes and panes and ties its buttons to the exports. A press checks the group
 * and name, reads the input nodes and runs the exporter, for colour through a ColorJob behind the
 * progress dialog. When that succeeds, the group and name used go into nodes of their own, from
 * which the instruction texts are linked, and the page node turns from 0 to 1. The colour side
 * offers two ways to the same job: installed presets or five chosen files. Its nodes beyond the
 * plain ones exist only if a material library was found.
 */
#include "app/VyAppExportG9.hpp"

#include "app/VyAppExport.hpp"
#include "dataflow/VyDataflowSaved.hpp"
#include "daz/VyApplyDazG9.hpp"
#include "daz/VyDsfMorph.hpp"
#include "daz/VyDufPreset.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

#include <algorithm>
#include <memory>

namespace Vy {

namespace {
namespace VY_LOCAL {

// For paths shown in the instruction texts: "People/Genesis 9" becomes "People\Genesis 9". The
// exporters are given their paths without it.
String8 backslashed(String8 const & path)
{
    std::string s = path.as_utf8();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// Everything a colour export needs, copied on the GUI thread.
struct ColorJob
{
    Sam3Coord coord;
    std::vector<uint8_t> detail;
    String8 contentDir;
    String8 group;
    String8 name;
    bool forIray = true;
    std::vector<String8> baseMaps; // custom: the five files
    String8 materialPreset;        // Daz: the preset the four skin maps come from
    String8 materialLib;
};

// Runs on the worker, so it may use only the job's own values. It gathers five map paths in the
// order head, arms, body, legs, eyes and hands them to the exporter.
void runColorJob(ColorJob const & job, GuiProgressTick const & tick)
{
    std::vector<String8> maps = job.baseMaps;
    // Empty baseMaps is what marks a Daz job; the custom action fills in all five or starts no
    // job.
    if (maps.empty()) {
        // The preset's urls are library paths, percent-encoded; ".." is refused.
        for (String8 const & url : dufDiffuseMapUrls(job.materialPreset, {"Head", "Arms", "Body", "Legs"})) {
            // The library folder already ends in a separator, so a leading slash is dropped before
            // joining: "/Runtime/a.jpg" becomes materialLib + "Runtime/a.jpg".
            std::string path = url.empty() ? std::string() : dazUrlToPath(url).as_utf8();
            if (!path.empty() && path.front() == '/')
                path.erase(0, 1);
            maps.push_back(job.materialLib + path);
        }
        // The four skin maps asked for above include no eyes, so the fifth comes from the
        // program's own data folder.
        maps.push_back(dataDir() + "tavrin/daz/Genesis9/G9_Eyes03_D.jpg");
    }
    exportDazG9Color(job.coord, job.detail, job.contentDir, maps, job.group, job.name, job.forIray, tick);
}

// Runs the colour job behind the progress dialog; on a completed run records what was
// exported and turns the tab to its instructions (GUI thread, after the dialog).
void runColorExport(ExportG9Page const & page, ColorJob const & job)
{
    // The closure holds the job by shared pointer, so copying the closure copies neither the
    // coordinates nor the detail again.
    auto const shared = std::make_shared<ColorJob const>(job);
    if (!guiDialogProgress("Exporting", 5, [shared](GuiProgressTick const & tick) { runColorJob(*shared, tick); }))
        return;
    // The values come from the job, not from the input nodes, so they name what was written. The
    // page turns last, when the nodes behind its text are set.
    page.colorDir.set(job.contentDir);
    page.colorGroup.set(job.group);
    page.colorName.set(job.name);
    page.colorPage.set(1);
}

// Does the checks and copies common to both colour actions; nothing is returned when a check
// refuses the input. The caller must still add either materialPreset or baseMaps.
std::optional<ColorJob> startColorJob(ExportG9Page const & page, IPT<Sam3Coord> const & coord,
                                      IPT<std::vector<uint8_t>> const & detail, NPT<String8> const & group,
                                      NPT<String8> const & name)
{
    ColorJob job;
    // An empty result means refusal. The returned group is used from here on, not the text as
    // typed.
    job.group = checkExportGroup(group.cref(), true);
    if (job.group.empty())
        return std::nullopt;
    job.name = name.cref();
    if (!checkExportName(job.name))
        return std::nullopt;
    job.coord = coord.cref();
    job.detail = detail.cref();
    job.contentDir = page.contentDir.cref();
    job.forIray = page.forIray.cref();
    job.materialLib = page.materialLib;
    return job;
}

}
}

// Each name plus " MAT.duf" is a preset's file name, so the names must match the installed files
// exactly. The first row also serves to recognise the material library in buildExportG9.
std::vector<DazG9Material> const & dazG9Materials()
{
    static std::vector<DazG9Material> const table{
        {"G9 Feminine Skin 01", "caucasian"},  {"G9 Feminine Skin 02", "east asian"},
        {"G9 Feminine Skin 03", "african"},    {"G9 Feminine Skin 04", "south asian"},
        {"G9 Masculine Skin 01", "caucasian"}, {"G9 Masculine Skin 02", "south asian"},
        {"G9 Masculine Skin 03", "african"},   {"G9 Masculine Skin 04", "asian"},
    };
    return table;
}

// g follows "Genesis 9/Head" directly and so must bring its own leading slash. The slider has two
// files of the same name, one in the base and one in the mouth morph folder.
String8 exportG9ShapeInstructions(String8 const & c, String8 const & g, String8 const & n)
{
    return "In Daz Studio:\n\n1. Reload the Genesis 9 actor (Smart Content->Files->Figures)\n2. Select Shaping -> "
           "Editor -> Genesis 9/Head" +
           g + "\n3. The " + n +
           " slider should be listed on the right.\n4. Move to 100% instead of using the Base Feminine/Masculine "
           "Head sliders.\n\nFor reference, the slider files are here:\n\n" +
           c + VY_LOCAL::backslashed(dazG9BaseMorphFolder) + n + ".dsf\n" + c +
           VY_LOCAL::backslashed(dazG9MouthMorphFolder) + n + ".dsf";
}

String8 exportG9ColorInstructions(String8 const & c, String8 const & g, String8 const & n, String8 const & m)
{
    // colorGroup starts out empty, before an export has set it; the texture folder is then named
    // with the default group.
    String8 const group = g.empty() ? String8(dazDefaultGroup) : g;
    return "In Daz Studio:\n\n1. Load Genesis 9 base mesh then " + m +
           " Material\n2. In the Scene tab, expand Genesis 9:\n   * remove the Eyelashes and Eyebrows\n   * select "
           "both Hip and Genesis 9 Eyes (ctrl-click)\n3. In Content Library -> Daz Studio Formats, select the content "
           "library you chose for export\n   * right click on it and select 'Refresh'\n   * go to People/Genesis "
           "9/Materials" +
           g + "\n   * double-click the " + n +
           " icon\n4. If you are modifying a previous export, type ctrl-i to reload images\n\nFor reference, the "
           "diffuse map files are stored here:\n" +
           c + VY_LOCAL::backslashed(dazG9TextureFolder(group, n));
}

ExportG9Page buildExportG9(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                           std::vector<String8> const & contentDirs, NPT<String8> const & group,
                           NPT<String8> const & name, String8 const & store)
{
    // The saved index defaults to 0, which needs at least one directory to point at.
    VY_ASSERT_M(!contentDirs.empty(), "no Daz content directory");
    ExportG9Page p;
    IPT<uint64_t> const contentIdx = makeSavedIPTBounded(0, store + "ContentDirIdx", contentDirs.size());
    GuiVal<String8> const libRadio = guiRadioLabel(contentDirs, contentIdx);
    p.contentDir = libRadio.value;

    // Every node first; the actions then share a copy of the record without panes, so no
    // pane holds itself through an action.
    p.shapePage = makeIPT(uint64_t(0));
    p.shapeGroup = makeIPT(String8());
    p.shapeName = makeIPT(String8());
    p.shapeInstructions =
        link3<String8, String8, String8, String8>(p.contentDir, p.shapeGroup, p.shapeName, &exportG9ShapeInstructions);
    p.colorPage = makeIPT(uint64_t(0));
    p.colorDir = makeIPT(String8());
    p.colorGroup = makeIPT(String8());
    p.colorName = makeIPT(String8());
    p.forIray = makeSavedIPT(true, store + "ForIray", false);
    // The first table row alone decides whether a directory counts as the material library; one
    // that holds just the other presets is passed over.
    String8 const first = String8(dazG9MaterialFolder) + dazG9Materials()[0].name + " MAT.duf";
    // The first match in list order wins. This library is only read for presets and maps, and may
    // differ from the one chosen to save in.
    for (String8 const & dir : contentDirs)
        if (pathExists(dir + first)) {
            p.materialLib = dir;
            break;
        }
    // Grows in step with p.materials, so one index serves both the radio labels and the preset
    // names.
    std::vector<String8> labels;
    // Without a library, materialIdx, custom and colorInstructions stay unset; the colour pane
    // below tests the same condition before using them.
    if (!p.materialLib.empty()) {
        for (DazG9Material const & m : dazG9Materials()) {
            String8 const preset = p.materialLib + dazG9MaterialFolder + m.name + " MAT.duf";
            if (pathExists(preset) && !isDirectory(preset)) {
                p.materials.push_back(m.name);
                labels.push_back(String8(m.name) + " (" + m.ethnicity + ")");
            }
        }
        // Counts the presets found, not the table rows: if "G9 Feminine Skin 02" is absent, index
        // 1 means "G9 Feminine Skin 03". The key's spelling is part of the saved setting, and
        // changing it would lose the user's choice.
        p.materialIdx = makeSavedIPTBounded(0, store + "MateralIdx", labels.size());
        for (int i = 0; i < 5; ++i)
            p.custom.push_back(makeSavedIPT(String8(), store + "CustomBase" + toStr(i), false));
        std::vector<String8> const materials = p.materials;
        p.colorInstructions = link4<String8, String8, String8, String8, uint64_t>(
            p.colorDir, p.colorGroup, p.colorName, p.materialIdx,
            [materials](String8 const & c, String8 const & g, String8 const & n, uint64_t const & i) {
                // An index past the end falls back to the first material, as in dazCommand, so
                // text and export agree on the preset.
                return exportG9ColorInstructions(c, g, n, i < materials.size() ? materials[i] : materials.front());
            });
    }
    // Fields the actions read must be set before this copy; a later assignment to p does not reach
    // it.
    auto const page = std::make_shared<ExportG9Page const>(p);

    // Shape.
    auto const shapeCommand = [page, coord, group, name]() {
        String8 const grp = checkExportGroup(group.cref(), true);
        if (grp.empty())
            return;
        String8 const nm = name.cref();
        if (!checkExportName(nm))
            return;
        // If this throws, the lines below are skipped and the tab stays on its export button.
        exportDazG9Shape(coord.cref(), page->contentDir.cref(), grp, nm);
        page->shapeGroup.set(grp);
        page->shapeName.set(nm);
        page->shapePage.set(1);
    };
    // The start-over action captures this node alone, since capturing p would make the pane hold
    // itself.
    IPT<uint64_t> const shapePage = p.shapePage;
    p.shapeRoot = guiSelect(p.shapePage, {guiButton("Export face shape to Daz Studio", shapeCommand, true),
                                          guiSplitV({guiTextFromNode(p.shapeInstructions, GuiStretch{true, true}),
                                                     guiButton("Start over", [shapePage]() { shapePage.set(0); })})});

    // Colour.
    if (p.materialLib.empty())
        p.colorRoot = guiText(exportG9NoMaterialsText);
    else {
        // Leaves baseMaps empty, so that runColorJob takes the maps from the chosen preset.
        auto const dazCommand = [page, coord, detail, group, name]() {
            std::optional<VY_LOCAL::ColorJob> job = VY_LOCAL::startColorJob(*page, coord, detail, group, name);
            if (!job)
                return;
            uint64_t const idx = page->materialIdx.cref();
            String8 const & material = page->materials.at(idx < page->materials.size() ? idx : 0);
            job->materialPreset = page->materialLib + dazG9MaterialFolder + material + " MAT.duf";
            VY_LOCAL::runColorExport(*page, *job);
        };
        auto const customCommand = [page, coord, detail, group, name]() {
            std::optional<VY_LOCAL::ColorJob> job = VY_LOCAL::startColorJob(*page, coord, detail, group, name);
            if (!job)
                return;
            // Files are checked in part order and the first problem ends the action, before the
            // dialog opens.
            for (IPT<String8> const & in : page->custom) {
                String8 const path = in.cref();
                if (path.empty()) {
                    showMessageBox("Not yet !", "not all custom base maps have been selected");
                    return;
                }
                if (!pathExists(path) || isDirectory(path)) {
                    showMessageBox("File missing !", "the following file no longer exists:\n" + path);
                    // Clearing the entry empties the path shown beside its button, and the next
                    // press asks for a selection instead.
                    in.set(String8());
                    return;
                }
                job->baseMaps.push_back(path);
            }
            VY_LOCAL::runColorExport(*page, *job);
        };

        GuiPtr const dazTab =
            guiSplitV({guiGroupbox("Choose the most appropriate body material", guiRadio(labels, p.materialIdx)),
                       guiButton("Export diffuse color maps to Daz Studio", dazCommand, true)});
        std::vector<String8> const & parts = dazG9Parts();
        GuiPtrs cells;
        for (size_t i = 0; i < 5; ++i) {
            IPT<String8> const in = p.custom[i];
            // Cancelling the file dialog keeps the path chosen earlier.
            cells.push_back(guiButton(parts[i], [in]() {
                std::optional<String8> const path = openFileDialog("Image", imgFileExtensions(), "G9CustomBaseMap");
                if (path)
                    in.set(*path);
            }));
            // Each part adds two cells, its button and its path, which makes the ten of the 2 by 5
            // grid.
            cells.push_back(guiTextSized(in, guiTextWrapChars, exportPathLines));
        }
        std::vector<IPT<String8>> const custom = p.custom;
        auto const clearAll = [custom]() {
            for (IPT<String8> const & in : custom)
                in.set(String8());
        };
        GuiPtr const customTab =
            guiSplitV({guiGroupbox("Custom base maps (G9 UV layout)",
                                   guiSplitV({guiSplit(GuiGrid(2, 5, cells)), guiButton("Clear All", clearAll, true)})),
                       guiButton("Export diffuse color maps to Daz Studio", customCommand, true)});
        IPT<uint64_t> const colorPage = p.colorPage;
        // The checkbox stands above the inner tabs because startColorJob reads forIray for both
        // kinds of export.
        p.colorRoot = guiSelect(
            p.colorPage, {guiSplitV({guiCheckbox("Adjust colors for iRay rendering", p.forIray),
                                     guiTabs({guiTab("Daz", dazTab, false), guiTab("Custom", customTab, false)})}),
                          guiSplitV({guiTextFromNode(p.colorInstructions, GuiStretch{true, true}),
                                     guiButton("Start Over", [colorPage]() { colorPage.set(0); })})});
    }

    // The directory choice sits above both tabs, as shape and colour exports write to the same
    // contentDir.
    p.root = guiSplitScroll({guiGroupbox("Daz content directory to save files in", libRadio.pane),
                             guiTabs({guiTab("Shape", p.shapeRoot, true), guiTab("Color", p.colorRoot, true)})},
                            0);
    return p;
}

// Keeps just the pane; the nodes live on in the button actions, which hold their shared record.
GuiPtr winExportG9(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                   std::vector<String8> const & contentDirs, NPT<String8> const & group, NPT<String8> const & name,
                   String8 const & store)
{
    return buildExportG9(coord, detail, contentDirs, group, name, store).root;
}

}
