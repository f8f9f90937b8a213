// The Export pane of the File tab driven through the headless GUI host: the notice
// without a content library, the group and name rules with their messages, the figure
// panels' persisted settings, and the "Export" button's checks, exports (morph only,
// default maps behind the progress dialog, cancel) and page switches, writing into
// content libraries made by the test from the generated data/.

#include "VyLogCapture.hpp"
#include "VyTestSupport.hpp"

#include "app/VyAppExport.hpp"
#include "app/VyAppExportG9.hpp"
#include "core/VyOut.hpp"
#include "daz/VyDazInstructions.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiHeadless.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Every pane of a tree, depth first, through every container kind of the pane.
void collect(GuiPtr const & node, std::vector<GuiPtr> & out)
{
    // An empty slot in a container is passed down as it is and dropped here, so the callers below
    // need no null check of their own.
    if (!node)
        return;
    // The parent goes in before its children and children go in their container's order. The tests
    // index the results by position (tabs[0], edits[1], radios[1]), so changing this order changes
    // what they look at.
    out.push_back(node);
    // The kinds are tried one after another, and a node that matches none of them counts as a
    // leaf. A new container kind used by the pane needs its own branch here, or its contents drop
    // out of the button, text and radio counts without any error.
    if (auto const split = std::dynamic_pointer_cast<GuiSplit>(node))
        for (GuiPtr const & child : split->panes.m_data)
            collect(child, out);
    if (auto const box = std::dynamic_pointer_cast<GuiGroupbox>(node))
        collect(box->contents, out);
    // Tabs that are not selected are walked too, so one call sees the pages of each generation at
    // once.
    if (auto const tabs = std::dynamic_pointer_cast<GuiTabs>(node))
        for (GuiTabDef const & t : tabs->tabs)
            collect(t.node, out);
    // Hidden pages are walked as well: from a page's root a test reaches both the form's buttons
    // and those of the instructions behind it, whatever the page index is.
    if (auto const sel = std::dynamic_pointer_cast<GuiSelect>(node))
        for (GuiPtr const & child : sel->panes)
            collect(child, out);
    if (auto const scroll = std::dynamic_pointer_cast<GuiSplitScroll>(node))
        for (GuiPtr const & child : scroll->getPanes())
            collect(child, out);
}

// Filters the walk by dynamic type, so a class derived from T counts as a T. The walk's order is
// kept, and the returned pointers share ownership of the panes.
template<class T>
std::vector<std::shared_ptr<T>> panesOf(GuiPtr const & root)
{
    std::vector<GuiPtr> all;
    collect(root, all);
    std::vector<std::shared_ptr<T>> ret;
    for (GuiPtr const & n : all)
        if (auto const t = std::dynamic_pointer_cast<T>(n))
            ret.push_back(t);
    return ret;
}

std::vector<String8> buttonLabels(GuiPtr const & root)
{
    std::vector<String8> ret;
    for (auto const & b : panesOf<GuiButton>(root))
        ret.push_back(b->label);
    return ret;
}

// Runs the action of the first button in walk order whose label is exactly equal, upper and lower
// case included, and stops there; a second button with the same label is out of its reach. The
// action runs inside this call, so what it raises comes out here, which the tests of failing
// exports use with caught().
void press(GuiPtr const & root, String8 const & label)
{
    for (auto const & b : panesOf<GuiButton>(root))
        if (b->label == label) {
            // The list being looped over still owns the button, so it outlives its own action even
            // if that changes the pane tree.
            b->action();
            return;
        }
    // This does not end the test: it is marked as failed, and the checks after the press still
    // run.
    ADD_FAILURE() << "no button " << label;
}

using Msg = GuiHeadlessDialogs::Message;

// Gives the whole list as caption and text pairs, so one comparison checks wording, order and
// count together. The list grows until a test clears it, which is why the steps clear it before
// the next press.
std::vector<std::pair<String8, String8>> messages()
{
    std::vector<std::pair<String8, String8>> r;
    for (Msg const & m : guiHeadlessDialogs().messages)
        r.emplace_back(m.caption, m.text);
    return r;
}

// Gives each test a fresh scratch folder, an empty content library and the inputs a panel is built
// from. The inputs are shared with the panels, so setting the name or group after a panel is built
// changes what its next export reads.
struct ExportPaneFixture : ::testing::Test
{
    String8 dir; // scratch
    String8 lib; // a content library, Windows-style trailing separator replaced by "/"
    // A prefix of file names, not a folder: store + "Group.txt" is the file "ExportGroup.txt"
    // directly in the scratch folder.
    String8 store;
    // Has its value only from SetUp on, since the face has to be filled first.
    IPT<Sam3Coord> coord;
    IPT<std::vector<uint8_t>> detail = makeIPT(std::vector<uint8_t>());
    // Starts empty, which the name check refuses, so a test that wants an export to go through has
    // to set it.
    IPT<String8> name = makeIPT(String8());
    IPT<String8> group = makeIPT(String8("Veyrane"));
    LogCapture log;

    void SetUp() override
    {
        installGuiHeadless();
        // The dialog record is global to the process; without the reset, messages, progress titles
        // and a cancel setting of an earlier test would carry over.
        guiHeadlessDialogs() = GuiHeadlessDialogs{};
        dir = testScratchDir("LibVyInternal");
        // The trailing slash is needed, as paths inside the library are made by plain
        // concatenation.
        lib = dir + "lib/";
        createPath(lib);
        store = dir + "Export";
        Sam3Coord face;
        // The three parts take 50, 30 and 50 coefficients. The 0.3 of part 0 is read back by the
        // test that checks the job's copy of the face.
        face.part(0).assign(50, 0.3f);
        face.part(1).assign(30, -0.2f);
        face.part(2).assign(50, 0.4f);
        coord = makeIPT(face);
    }
    void TearDown() override { clearGuiImplMakers(); }

    ExportPanel panel(DazGenesisVer gen, bool female, std::vector<String8> const & dirs)
    {
        return buildExportPanel(gen, female, coord, detail, name, group, dirs, store);
    }
};

// The "Veyrane" folder in this path is not the export group. The Genesis 8 test exports with the
// group "/Faces/Mine" and still finds its morph under "Morphs/Veyrane/", with the group written
// inside the file.
String8 g81Morph(String8 const & lib, String8 const & nm)
{
    return lib + "data/DAZ 3D/Genesis 8/Female 8_1/Morphs/Veyrane/" + nm + ".dsf";
}

}
}
using VY_LOCAL::ExportPaneFixture;

// With an empty list of libraries the returned pane is itself the text, not a container around it,
// so the cast is made on the root.
TEST_F(ExportPaneFixture, WithoutContentLibraryThePaneIsTheNoticeAndNoGroupFileIsTouched)
{
    {
        GuiPtr const pane = winExportSelectDirs(coord, detail, store, {});
        auto const text = std::dynamic_pointer_cast<GuiText>(pane);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->content.cref(), String8("Daz Studio does not appear to be installed.\n* Install Daz Studio "
                                                "on this computer,\n* Run it and load the desired Genesis mesh.\n* "
                                                "Restart this program."));
    }
    // Looked up after the pane is gone, so a file written while it is being destroyed would be
    // noticed too.
    EXPECT_FALSE(pathExists(store + "Group.txt"));
}

TEST_F(ExportPaneFixture, PaneHoldsTheFieldsAndOneTabPerGenerationAndRestoresABadGroupAsVeyrane)
{
    // The settings file holds a quoted string and a line end. The group "a." breaks the rule
    // against a dot at the end, so the pane starts with "Veyrane" and the file is replaced as
    // well.
    saveRawString("\"a.\"\n", store + "Group.txt");
    {
        GuiPtr const pane = winExportSelectDirs(coord, detail, store, {lib});
        auto const tabs = VY_LOCAL::panesOf<GuiTabs>(pane);
        ASSERT_FALSE(tabs.empty());
        std::vector<String8> labels;
        for (GuiTabDef const & t : tabs[0]->tabs)
            labels.push_back(t.label);
        EXPECT_EQ(labels, (std::vector<String8>{"Genesis 1", "Genesis 2", "Genesis 3", "Genesis 8", "Genesis 8.1",
                                                "Genesis 9"}));
        EXPECT_EQ(tabs[0]->tabs[5].padTop, 10u);
        EXPECT_EQ(tabs[0]->tabs[0].padTop, 0u);
        auto const edits = VY_LOCAL::panesOf<GuiTextEdit>(pane);
        ASSERT_EQ(edits.size(), 2u);
        EXPECT_EQ(edits[0]->getter(), String8("Veyrane"));
        EXPECT_EQ(edits[1]->getter(), String8());
        // Ten figure panels, each with one "Export" button.
        std::vector<String8> const buttons = VY_LOCAL::buttonLabels(pane);
        // Five tabs, Genesis 1 to 8.1, with two figures each make the ten. The Genesis 9 buttons
        // have longer labels, and the comparison is for the exact label, so they do not add to the
        // count.
        EXPECT_EQ(std::count(buttons.begin(), buttons.end(), String8("Export")), 10);
    }
    EXPECT_EQ(loadRawString(store + "Group.txt"), String8("\"Veyrane\"\n"));
}

TEST_F(ExportPaneFixture, TextsWrapAtTheUsualWidthSoThePagesFitASmallWindow)
{
    // A custom colour map's path and the instructions were 80 characters wide, which made
    // the window 1036 pixels wide at least; every text of every figure's pages wraps at
    // the usual width instead.
    GuiPtr const pane = winExportSelectDirs(coord, detail, store, {lib});
    auto const texts = VY_LOCAL::panesOf<GuiText>(pane);
    // Keeps the loop from passing on an empty or nearly empty list, for instance if the walk no
    // longer reached the pages.
    ASSERT_GT(texts.size(), 20u);
    for (auto const & text : texts)
        EXPECT_LE(text->minWidthChars, guiTextWrapChars) << text->content.cref();
}

TEST_F(ExportPaneFixture, GroupAndNameRulesShowOneMessageEach)
{
    // Serves both tables. In the second one the group field holds an export name, and the result
    // is just non-empty for accepted and empty for refused.
    struct Case
    {
        char const * group;
        char const * result;
        char const * message;
    };
    // An accepted group comes back with one leading slash, backslashes turned into slashes and
    // empty pieces dropped: "a//b\" gives "/a/b". A lone "\" leaves no piece and is told as a
    // missing group. The dot rule holds for each piece, not just the last, as "a./b" shows.
    // "a?/b." breaks two rules, but one message comes, about the character.
    Case const groups[] = {
        {"Veyrane", "/Veyrane", ""},
        {"My\\Faces/", "/My/Faces", ""},
        {"a//b\\", "/a/b", ""},
        {".hidden", "/.hidden", ""},
        {"\\", "", "Please enter a Daz Studio Export Group\n(for example 'Veyrane')"},
        {"a./b", "", "Export Group names cannot end with a ."},
        {"a?/b.", "", "Export Group names cannot contain the character ?"},
        {"x/a#b", "", "Export Group names cannot contain the character #"},
        {"nul", "", "Export Group names cannot be the reserved device name nul"},
    };
    for (Case const & c : groups) {
        guiHeadlessDialogs().messages.clear();
        EXPECT_EQ(checkExportGroup(c.group, true), String8(c.result)) << c.group;
        if (*c.message)
            EXPECT_EQ(VY_LOCAL::messages(), (std::vector<std::pair<String8, String8>>{{"Not Yet!", c.message}}))
                << c.group;
        else
            EXPECT_TRUE(VY_LOCAL::messages().empty()) << c.group;
        guiHeadlessDialogs().messages.clear();
        // With false as the second argument a refused group brings up no message; the entries that
        // have one above must stay quiet here.
        checkExportGroup(c.group, false);
        EXPECT_TRUE(VY_LOCAL::messages().empty());
    }
    // Unlike a group, a name may not contain slashes, and it is not rewritten. A name of spaces
    // passes while an empty one does not. The two UTF-8 bytes of the accented letter pass, but
    // 0x7f is refused. "x?." is told about the character, not the dot, and "COM1.txt" stays
    // reserved in spite of its extension.
    Case const names[] = {
        {"My Face", "1", ""},
        {"   ", "1", ""},
        {"caf\xc3\xa9", "1", ""},
        {"a\x7f", "", "The Export Name cannot contain the character \x7f"},
        {"", "", "Please enter an Export Name"},
        {"a/b", "", "The Export Name cannot contain the character /"},
        {"a\\b", "", "The Export Name cannot contain the character \\"},
        {"a\tb", "", "The Export Name cannot contain the character \t"},
        {"x?.", "", "The Export Name cannot contain the character ?"},
        {"x.", "", "The Export Name cannot end with a ."},
        {"50%", "", "The Export Name cannot contain the character %"},
        {"COM1.txt", "", "The Export Name cannot be the reserved device name COM1.txt"},
    };
    for (Case const & c : names) {
        guiHeadlessDialogs().messages.clear();
        EXPECT_EQ(checkExportName(c.group), *c.result != 0) << c.group;
        if (*c.message)
            EXPECT_EQ(VY_LOCAL::messages(), (std::vector<std::pair<String8, String8>>{{"Not Yet!", c.message}}))
                << c.group;
        else
            EXPECT_TRUE(VY_LOCAL::messages().empty()) << c.group;
    }
}

TEST_F(ExportPaneFixture, PanelSettingsDefaultsAndRestoredValues)
{
    String8 const other = dir + "other/";
    createPath(other);
    // Each figure has its own prefix for its settings files: for the Genesis 8.1 male the library
    // choice is in "ExportG8.1MContentLib.txt".
    String8 const prefix = exportPanelPrefix(store, DazGenesisVer::g81, false);
    EXPECT_EQ(prefix, store + "G8.1M");
    {
        // Only the second library holds the figure: it is the default.
        createPath(lib + dazFigureDir(DazGenesisVer::g81, false));
        ExportPanel const p = panel(DazGenesisVer::g81, false, {other, lib});
        EXPECT_EQ(p.args.contentDir.cref(), lib);
        // The index counts the radio's labels, checked below: 0 is no maps, 1 the default maps, 2
        // the custom ones.
        EXPECT_EQ(p.args.mapSelect.cref(), 1u);
        EXPECT_TRUE(p.args.eyeCorrection.cref());
        EXPECT_EQ(p.args.pageIdx.cref(), 0u);
        std::vector<String8> rows;
        for (auto const & b : VY_LOCAL::panesOf<GuiButton>(p.form))
            rows.push_back(b->label);
        EXPECT_EQ(rows, (std::vector<String8>{"face", "arms", "body", "head", "legs", "Clear All", "Export"}));
        auto const radios = VY_LOCAL::panesOf<GuiRadio>(p.form);
        ASSERT_EQ(radios.size(), 2u);
        EXPECT_EQ(radios[1]->labels, (std::vector<String8>{"None", "Default (G8.1M Base)", "Custom (see below)"}));
        auto const texts = VY_LOCAL::panesOf<GuiText>(p.form);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0]->content.cref(),
                  String8("Genesis 8.1 Male Starter Essentials must be installed to view this export in Daz "
                          "Studio\n\nExport to Daz Studio Genesis 8.1 Male mesh as:"));
    }
    // Two libraries are offered and three map choices exist, so the stored 5 and 7 are both out of
    // range. The panel must then take its usual defaults, the library that holds the figure and
    // choice 1, while the valid "false" for the eyes is kept.
    saveRawString("5\n", prefix + "ContentLib.txt");
    saveRawString("7\n", prefix + "MapSelect.txt");
    saveRawString("false\n", prefix + "EyeCorrection.txt");
    // The file has single backslashes, and they are read back as they stand: the "\f" in the path
    // does not become a control character. The other four parts have no file and come back as
    // empty strings, so the list keeps its five entries.
    saveRawString("\"C:\\maps\\f.jpg\"\n", prefix + "MapCustomface.txt");
    {
        ExportPanel const p = panel(DazGenesisVer::g81, false, {other, lib});
        EXPECT_EQ(p.args.contentDir.cref(), lib);
        EXPECT_EQ(p.args.mapSelect.cref(), 1u);
        EXPECT_FALSE(p.args.eyeCorrection.cref());
        EXPECT_EQ(p.args.customMaps.cref(), (std::vector<String8>{"C:\\maps\\f.jpg", "", "", "", ""}));
        // "Clear All" empties this panel's paths only.
        ExportPanel const female = panel(DazGenesisVer::g81, true, {other, lib});
        // Set on a second panel that lives at the same time, so that a "Clear All" reaching shared
        // state would show.
        female.customInputs[0].set(String8("kept.jpg"));
        VY_LOCAL::press(p.form, "Clear All");
        EXPECT_EQ(p.args.customMaps.cref(), std::vector<String8>(5));
        EXPECT_EQ(female.args.customMaps.cref()[0], String8("kept.jpg"));
    }
    // No library holds the figure: the first one is chosen.
    ExportPanel const g1 = panel(DazGenesisVer::g1, true, {other, lib});
    EXPECT_EQ(g1.args.contentDir.cref(), other);
    auto const texts = VY_LOCAL::panesOf<GuiText>(g1.form);
    // The panel is built for the female figure, but the Genesis 1 text names neither sex, unlike
    // the Genesis 8.1 text above.
    EXPECT_EQ(texts[0]->content.cref(), String8("Genesis Starter Essentials must be installed to view this export "
                                                "in Daz Studio\n\nExport to Daz Studio Genesis 1 mesh as:"));
}

TEST_F(ExportPaneFixture, ExportChecksTheInputsInOrderAndWritesNothingOnARejection)
{
    ExportPanel const p = panel(DazGenesisVer::g81, true, {lib});
    // Name and group are now both bad, and one message must come, for the name. The steps below
    // mend one input at a time, so each press gets as far as the next check.
    group.set(String8("a?"));
    VY_LOCAL::press(p.form, "Export"); // the name is checked first
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{{"Not Yet!", "Please enter an Export Name"}}));
    name.set(String8("Face1"));
    guiHeadlessDialogs().messages.clear();
    VY_LOCAL::press(p.form, "Export");
    EXPECT_EQ(VY_LOCAL::messages(), (std::vector<std::pair<String8, String8>>{
                                        {"Not Yet!", "Export Group names cannot contain the character ?"}}));
    group.set(String8("Veyrane"));
    p.mapSelect.set(2);
    // A real image for the first part, so what remains to refuse is the four parts still empty.
    saveImage(ImgRgba8(8, 8, Rgba8(200, 150, 130, 255)), dir + "face.jpg");
    p.customInputs[0].set(dir + "face.jpg");
    guiHeadlessDialogs().messages.clear();
    VY_LOCAL::press(p.form, "Export");
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{
                  {"Missing file path", "You must specify an image file for each custom base map"}}));
    // A missing file before an empty entry: the missing file is told.
    p.customInputs[0].set(dir + "missing.jpg");
    p.customInputs[1].set(String8());
    guiHeadlessDialogs().messages.clear();
    VY_LOCAL::press(p.form, "Export");
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{{"This file no longers exists", dir + "missing.jpg"}}));
    // Five missing files still give one message, since the check ends at the first one that fails.
    for (IPT<String8> const & in : p.customInputs)
        in.set(dir + "missing.jpg");
    guiHeadlessDialogs().messages.clear();
    VY_LOCAL::press(p.form, "Export");
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{{"This file no longers exists", dir + "missing.jpg"}}));
    // Holds for the presses above taken together: no morph was written, the form stayed in front
    // and no progress dialog was opened.
    EXPECT_FALSE(pathExists(VY_LOCAL::g81Morph(lib, "Face1")));
    EXPECT_EQ(p.args.pageIdx.cref(), 0u);
    EXPECT_TRUE(guiHeadlessDialogs().progressTitles.empty());

    // An empty content library (no library found) is told, not written into.
    ExportArgs args = p.args;
    // Replaces the library in this copy of the arguments and leaves the panel's own alone. The
    // other inputs are still shared with the panel, so the map choice set two lines on reaches the
    // copy too.
    args.contentDir = makeIPT(String8());
    guiHeadlessDialogs().messages.clear();
    // Without maps the missing custom files no longer matter, and the name and group are valid by
    // now, so the empty library is the one thing left to refuse.
    p.mapSelect.set(0);
    doExport(DazGenesisVer::g81, true, args);
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{
                  {"No Daz Content Library Found", "Install then run Daz Studio, then re-start this program.\n"}}));
}

TEST_F(ExportPaneFixture, ExportWithoutMapsRunsAtOnceAndShowsTheInstructions)
{
    ExportPanel const p = panel(DazGenesisVer::g81, true, {lib});
    p.mapSelect.set(0);
    name.set(String8("Face1"));
    VY_LOCAL::press(p.form, "Export");
    EXPECT_TRUE(VY_LOCAL::messages().empty());
    EXPECT_TRUE(guiHeadlessDialogs().progressTitles.empty());
    EXPECT_TRUE(pathExists(VY_LOCAL::g81Morph(lib, "Face1")));
    EXPECT_EQ(p.args.pageIdx.cref(), 1u);
    // The expected text comes from the same function the pane uses, so this checks what is passed
    // to it (figure, library, name, no maps) and not the wording.
    EXPECT_EQ(p.instructions.cref(), exportInstructionsG81(true, lib, "Face1", false));
    // The text follows the name at once, and "Start Over" returns to the form.
    name.set(String8("Face2"));
    EXPECT_EQ(p.instructions.cref(), exportInstructionsG81(true, lib, "Face2", false));
    // Pressed on the instructions page, as the form has no button of this label.
    VY_LOCAL::press(p.instructionsPage, "Start Over");
    EXPECT_EQ(p.args.pageIdx.cref(), 0u);

    // A morph that cannot be written raises, keeps what was there, and the form stays.
    name.set(String8("Blocked"));
    // The slash at the end makes a folder with the morph's own file name, so the file cannot be
    // written. This works for root as well, whom read-only permission bits would not stop.
    createPath(VY_LOCAL::g81Morph(lib, "Blocked") + "/");
    VyException const e = caught([&] { VY_LOCAL::press(p.form, "Export"); });
    EXPECT_TRUE(mentions(e, "Blocked.dsf"));
    // The page turns only after the files are written; the exception leaves the press before that.
    EXPECT_EQ(p.args.pageIdx.cref(), 0u);
    EXPECT_TRUE(isDirectory(VY_LOCAL::g81Morph(lib, "Blocked")));
}

TEST_F(ExportPaneFixture, ExportWithDefaultMapsRunsBehindTheProgressDialogOnASnapshot)
{
    ExportPanel const p = panel(DazGenesisVer::g8, false, {lib});
    name.set(String8("Face1"));
    group.set(String8("Faces\\Mine"));
    // A cancel leaves the form (the maps written before it stay).
    guiHeadlessDialogs().progressCancelAfterTicks = 1;
    VY_LOCAL::press(p.form, "Export");
    EXPECT_EQ(guiHeadlessDialogs().progressTitles, std::vector<String8>{"Exporting"});
    EXPECT_EQ(p.args.pageIdx.cref(), 0u);
    // The group "Faces\Mine" becomes two nested folders in the texture path, with the export name
    // as the last folder.
    String8 const tex = lib + "Runtime/Textures/Veyrane/Genesis8M/Faces/Mine/Face1/";
    guiHeadlessDialogs().progressCancelAfterTicks = 0;
    VY_LOCAL::press(p.form, "Export");
    EXPECT_EQ(p.args.pageIdx.cref(), 1u);
    for (char const * part : {"face", "eyes", "arms", "legs", "torso"})
        EXPECT_TRUE(pathExists(tex + "Face1_" + part + ".jpg")) << part;
    String8 const morph = lib + "data/DAZ 3D/Genesis 8/Male/Morphs/Veyrane/Face1.dsf";
    ASSERT_TRUE(pathExists(morph));
    // The morph file carries the group in its cleaned form, with the leading slash and forward
    // slashes, and not as it was typed.
    EXPECT_NE(loadRawString(morph).as_utf8().find("\"/Faces/Mine\""), std::string::npos);
    EXPECT_EQ(p.instructions.cref(), exportInstructionsG8(false, lib, "Face1", true, "/Faces/Mine"));

    // The job holds copies: a face changed after the press does not reach it.
    std::optional<ExportJob> const job = prepareExport(DazGenesisVer::g8, false, p.args);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->group, String8("/Faces/Mine"));
    EXPECT_EQ(job->baseMaps, exportDefaultMaps(DazGenesisVer::g8, false));
    // Changes the shared input itself; a job that only referred to it would read 9 below instead
    // of the 0.3 from SetUp.
    coord.ref().part(0)[0] = 9.0f;
    EXPECT_FLOAT_EQ(job->coord.part(0)[0], 0.3f);
}

namespace {
namespace VY_LOCAL {

// One of Daz Studio's base material presets with its four skin maps, in the library.
void writeBaseMaterial(String8 const & lib, String8 const & material)
{
    String8 const folder = lib + dazG9MaterialFolder;
    createPath(folder);
    String8 lib8 = "{\"image_library\":[";
    char const * parts[] = {"Head", "Arms", "Body", "Legs"};
    for (size_t i = 0; i < 4; ++i) {
        // For "Arms" the file is "G9 Skin/Arms D.jpg" while the preset's url says
        // "G9%20Skin/Arms%20D.jpg", so an export finds the image only if it decodes the url.
        String8 const rel = "Runtime/Textures/DAZ/G9 Skin/" + String8(parts[i]) + " D.jpg";
        // Makes the folders up to the last slash; the file name after it is left for saveImage to
        // create.
        createPath(lib + rel);
        saveImage(ImgRgba8(32, 32, Rgba8(200, 150, 130, 255)), lib + rel);
        lib8 += String8(i ? "," : "") + "{\"id\":\"G9_" + parts[i] + "_D_1001\",\"map\":[{\"url\":\"/Runtime/" +
                "Textures/DAZ/G9%20Skin/" + parts[i] + "%20D.jpg\"}]}";
    }
    // The page lists a material by this file name without " MAT.duf", so "G9 Feminine Skin 01
    // MAT.duf" is shown as "G9 Feminine Skin 01".
    saveRawString(lib8 + "]}", folder + material + " MAT.duf");
}

}
}

TEST_F(ExportPaneFixture, Genesis9WithoutBaseMaterialsShowsTheNoticeOnTheColourTab)
{
    ExportG9Page const p = buildExportG9(coord, detail, {lib}, group, name, store + "G9");
    auto const text = std::dynamic_pointer_cast<GuiText>(p.colorRoot);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->content.cref(), String8(exportG9NoMaterialsText));
    // Missing materials affect the colour tab alone: the shape can still be exported.
    EXPECT_EQ(VY_LOCAL::buttonLabels(p.shapeRoot),
              (std::vector<String8>{"Export face shape to Daz Studio", "Start over"}));
}

TEST_F(ExportPaneFixture, Genesis9ShapeAndColourExportsTurnToTheirInstructions)
{
    String8 const other = dir + "other/";
    createPath(other);
    VY_LOCAL::writeBaseMaterial(lib, "G9 Feminine Skin 01");
    VY_LOCAL::writeBaseMaterial(lib, "G9 Masculine Skin 04");
    // Index 3 is stored but two materials are found, so the choice must fall back to 0.
    saveRawString("3\n", store + "G9MateralIdx.txt");
    ExportG9Page const p = buildExportG9(coord, detail, {lib, other}, group, name, store + "G9");
    EXPECT_EQ(p.materialLib, lib);
    EXPECT_EQ(p.materials, (std::vector<String8>{"G9 Feminine Skin 01", "G9 Masculine Skin 04"}));
    EXPECT_EQ(p.materialIdx.cref(), 0u);
    auto const radios = VY_LOCAL::panesOf<GuiRadio>(p.colorRoot);
    ASSERT_EQ(radios.size(), 1u);
    // The radio adds a word in brackets to each name. The names in p.materials stay bare, and it
    // is the bare name that the colour instructions are given below.
    EXPECT_EQ(radios[0]->labels,
              (std::vector<String8>{"G9 Feminine Skin 01 (caucasian)", "G9 Masculine Skin 04 (asian)"}));

    // Shape: the group is checked first, then the name; then the files and page 1.
    VY_LOCAL::press(p.shapeRoot, "Export face shape to Daz Studio");
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{{"Not Yet!", "Please enter an Export Name"}}));
    name.set(String8("G9 Face"));
    group.set(String8("a\\b"));
    VY_LOCAL::press(p.shapeRoot, "Export face shape to Daz Studio");
    EXPECT_EQ(p.shapePage.cref(), 1u);
    // One shape export writes two morphs of the same name, one for the base figure and one for the
    // mouth, which is a figure of its own.
    EXPECT_TRUE(pathExists(lib + "data/DAZ 3D/Genesis 9/base/Morphs/Veyrane/G9 Face.dsf"));
    EXPECT_TRUE(pathExists(lib + "data/DAZ 3D/Genesis 9/Genesis 9 Mouth/Morphs/Veyrane/G9 Face.dsf"));
    EXPECT_EQ(p.shapeInstructions.cref(), exportG9ShapeInstructions(lib, "/a/b", "G9 Face"));
    EXPECT_NE(p.shapeInstructions.cref().as_utf8().find("Genesis 9/Head/a/b\n"), std::string::npos);
    VY_LOCAL::press(p.shapeRoot, "Start over");
    EXPECT_EQ(p.shapePage.cref(), 0u);

    // Colour from the second material, behind the progress dialog.
    p.materialIdx.set(1);
    guiHeadlessDialogs().messages.clear();
    VY_LOCAL::press(p.colorRoot, "Export diffuse color maps to Daz Studio");
    EXPECT_TRUE(VY_LOCAL::messages().empty());
    EXPECT_EQ(guiHeadlessDialogs().progressTitles, std::vector<String8>{"Exporting"});
    EXPECT_EQ(p.colorPage.cref(), 1u);
    String8 const tex = lib + "Runtime/Textures/Veyrane/Genesis9/a/b/G9 Face/";
    for (char const * f : {"Head.jpg", "Arms-SSS.jpg", "Legs.jpg", "Eyes.jpg"})
        EXPECT_TRUE(pathExists(tex + f)) << f;
    EXPECT_TRUE(pathExists(lib + "People/Genesis 9/Materials/a/b/G9 Face.duf"));
    EXPECT_EQ(p.colorInstructions.cref(), exportG9ColorInstructions(lib, "/a/b", "G9 Face", "G9 Masculine Skin 04"));
    // The instructions show the texture folder with backslashes, while the files on disk were
    // checked with forward slashes.
    EXPECT_NE(p.colorInstructions.cref().as_utf8().find("Runtime\\Textures\\Veyrane\\Genesis9\\a\\b\\G9 Face\\"),
              std::string::npos);
    VY_LOCAL::press(p.colorRoot, "Start Over");
    EXPECT_EQ(p.colorPage.cref(), 0u);

    // Custom maps: the first failing entry in part order wins and is cleared.
    p.custom[0].set(lib + dazG9MaterialFolder + "G9 Feminine Skin 01 MAT.duf");
    // The first entry exists on disk although it is no image, and it passes: at this point the
    // check asks whether a file is there, not what is in it. The second entry is therefore the
    // first to fail.
    p.custom[1].set(dir + "gone.jpg");
    guiHeadlessDialogs().messages.clear();
    auto const exports = VY_LOCAL::panesOf<GuiButton>(p.colorRoot);
    std::vector<std::shared_ptr<GuiButton>> colourButtons;
    for (auto const & b : exports)
        if (b->label == "Export diffuse color maps to Daz Studio")
            colourButtons.push_back(b);
    // Both colour buttons have the same label, and press() would take the first one each time. The
    // first exports from the chosen material, the second from the custom maps, so they are called
    // by index.
    ASSERT_EQ(colourButtons.size(), 2u);
    colourButtons[1]->action();
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{
                  {"File missing !", "the following file no longer exists:\n" + dir + "gone.jpg"}}));
    EXPECT_EQ(p.custom[1].cref(), String8());
    guiHeadlessDialogs().messages.clear();
    // The failed entry was emptied by the press before, so the same button now finds an unset map
    // and gives the other message.
    colourButtons[1]->action();
    EXPECT_EQ(VY_LOCAL::messages(),
              (std::vector<std::pair<String8, String8>>{{"Not yet !", "not all custom base maps have been selected"}}));
    EXPECT_EQ(p.colorPage.cref(), 0u);

    // A preset whose map url climbs out of the library is refused; the form stays.
    saveRawString("{\"image_library\":[{\"id\":\"G9_Head_D_1\",\"map\":[{\"url\":\"/Runtime/../../x.jpg\"}]}]}",
                  lib + dazG9MaterialFolder + "G9 Masculine Skin 04 MAT.duf");
    // The page was built before the preset was overwritten, so the refusal shows that the preset
    // is read at the press. In its url the first ".." leads from "Runtime" back to the library and
    // the second one out of it.
    VyException const e = caught([&] { colourButtons[0]->action(); });
    EXPECT_TRUE(mentions(e, "Daz url leaves the content library"));
    EXPECT_EQ(p.colorPage.cref(), 0u);
}
