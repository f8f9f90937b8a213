// The face editing panes driven through the headless GUI host: undo ring and pane,
// demographics, modify tab, face files and drops, create-new, interactive deformation,
// texture library, tween and genetic panes.
#include "face/VyDetailTexture.hpp"
#include "faceedit/VyCreateNewPane.hpp"
#include "faceedit/VyDemographicsPane.hpp"
#include "faceedit/VyFaceFilePane.hpp"
#include "faceedit/VyGeneticPane.hpp"
#include "faceedit/VyInteractiveDeform.hpp"
#include "faceedit/VyModifyPane.hpp"
#include "faceedit/VyTexturePane.hpp"
#include "faceedit/VyTweenPane.hpp"
#include "faceedit/VyUndoRedo.hpp"

#include "../../LibVyBase/test/VyPaneFind.hpp"
#include "VyFaceTestUtil.hpp"

#include "core/VyPath.hpp"
#include "gui/VyGuiHeadless.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFileOps.hpp"
#include "io/VySerial.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Drives the editing panes without a window and checks the data under them. A test builds a pane
// on shared coordinate and detail values, finds widgets by type or label, calls their setters,
// actions or click handlers directly, and reads the shared values back. Dialog answers have to be
// queued before the button is pressed, and messages are collected in the same place. The undo ring
// and the drag arithmetic are also tested as plain data. Files go to a scratch folder.
Face3 faceOf(float shape0, uint8_t detailByte = 0, bool withDetail = false)
{
    Face3 face;
    face.coord.crd[0][0] = shape0;
    // detailByte counts only with the flag. Without it the texture is empty, which is not the same
    // as a texture of one zero byte.
    if (withDetail)
        face.detail = {detailByte};
    return face;
}

// Equal within the face file's precision (values are stored in thousandths).
void expectNearCoord(Sam3Coord const & aa, Sam3Coord const & bb)
{
    // The size check leaves this helper on a mismatch, so the loop below never reads past the
    // shorter list. The tolerance is half of one stored thousandth.
    for (size_t pp = 0; pp < 4; ++pp) {
        ASSERT_EQ(aa.crd[pp].size(), bb.crd[pp].size());
        for (size_t ii = 0; ii < aa.crd[pp].size(); ++ii)
            EXPECT_NEAR(aa.crd[pp][ii], bb.crd[pp][ii], 5e-4) << pp << "," << ii;
    }
}

// Each test gets fresh headless widgets, empty dialog queues and its own scratch folder name in
// dir. Tests that build panes need this fixture; the plain data tests do without it.
struct Headless : ::testing::Test
{
    String8 dir;
    void SetUp() override
    {
        installGuiHeadless();
        // The dialog record is shared between tests. Without this reset, leftover answers or
        // messages would upset the message counts checked below.
        guiHeadlessDialogs() = GuiHeadlessDialogs();
        dir = faceScratchDir();
    }
    void TearDown() override { clearGuiImplMakers(); }

    // Runs the button's action at once in the caller, so an exception from the action reaches the
    // test; the capture failure tests rely on that.
    static void press(GuiPtr const & pane, char const * label)
    {
        VyTest::paneLabelled<GuiButton>(pane, label)->action();
    }
};

}
}
using VY_LOCAL::Headless;

// ---- Undo ring ----

TEST(UndoRing, PushThresholdAndCounters)
{
    // A push is compared with the newest stored entry, not with the last attempt. The refused 1.1
    // leaves 0.0 as the reference, so the later 1.2 is measured from 0.0.
    UndoRedo ur;
    EXPECT_TRUE(ur.push(VY_LOCAL::faceOf(0.0f)));
    // RMS over 130: a change of 1.1 in one value is sqrt(1.21/130) = 0.096 < 0.1.
    EXPECT_FALSE(ur.push(VY_LOCAL::faceOf(1.1f)));
    EXPECT_TRUE(ur.push(VY_LOCAL::faceOf(0.0f, 5, true))); // same coordinate, other detail
    EXPECT_TRUE(ur.push(VY_LOCAL::faceOf(1.2f, 5, true))); // sqrt(1.44/130) = 0.105
    // Three of the four pushes were stored.
    EXPECT_EQ(ur.next, 3u);

    // The ring has 32 slots, so the 33rd push drops the oldest face and first moves to 1.
    UndoRedo ring;
    for (int ii = 0; ii < 33; ++ii)
        ASSERT_TRUE(ring.push(VY_LOCAL::faceOf(float(10 * (ii + 1)))));
    EXPECT_EQ(ring.first, 1u);
    EXPECT_EQ(ring.next, 33u);
    // Equal to the newest entry, so the first undo has nothing unrecorded to store before it steps
    // back.
    Face3 current = VY_LOCAL::faceOf(330.0f);
    int undos = 0;
    while (undoStep(ring, current))
        ++undos;
    // The 32 entries allow 31 steps, because the oldest one stays as the face to stand on.
    EXPECT_EQ(undos, 31);
    EXPECT_EQ(current.coord.crd[0][0], 20.0f); // counter value 1 holds the second face
    // After 64 pushes the counters would be 32 and 64. Both are lowered by 32, which leaves each
    // entry in its slot, so the 64th face (640) is found at slot 31.
    UndoRedo full;
    for (int ii = 0; ii < 64; ++ii)
        full.push(VY_LOCAL::faceOf(float(10 * (ii + 1))));
    EXPECT_EQ(full.first, 0u);
    EXPECT_EQ(full.next, 32u);
    EXPECT_EQ(full.validEub, 32u);
    EXPECT_EQ(full.coords[31].crd[0][0], 640.0f);
    EXPECT_TRUE(full.countersValid());

    Face3 shorter = VY_LOCAL::faceOf(9.0f);
    shorter.coord.crd[1].resize(10);
    // A face whose lists have other lengths cannot be compared with the stored ones. The push
    // raises and must leave the whole ring as it was.
    UndoRedo const before = full;
    EXPECT_EQ(failureOf([&] { full.push(shorter); }).msg, String8("Internal program error"));
    EXPECT_EQ(full, before);
}

TEST(UndoRing, UndoRedoSequences)
{
    // Steps of 10 in one value give an RMS of 10 / sqrt(130) = 0.88, far above the threshold, so
    // each of these pushes is stored.
    Face3 const aa = VY_LOCAL::faceOf(10.0f), bb = VY_LOCAL::faceOf(20.0f), cc = VY_LOCAL::faceOf(30.0f),
                dd = VY_LOCAL::faceOf(40.0f);
    UndoRedo ur;
    ur.push(aa), ur.push(bb), ur.push(cc);
    Face3 cur = cc;
    EXPECT_TRUE(undoStep(ur, cur));
    EXPECT_EQ(cur, bb);
    EXPECT_TRUE(undoStep(ur, cur));
    EXPECT_EQ(cur, aa);
    // At the oldest entry undo returns false and leaves the face alone; next stays at 1 and does
    // not reach 0.
    EXPECT_FALSE(undoStep(ur, cur));
    EXPECT_EQ(ur.next, 1u);
    EXPECT_TRUE(redoStep(ur, cur));
    EXPECT_EQ(cur, bb);
    EXPECT_TRUE(redoStep(ur, cur));
    EXPECT_EQ(cur, cc);
    EXPECT_FALSE(redoStep(ur, cur));
    // Undo and redo move only next. validEub keeps marking the end of the entries that redo can
    // reach.
    EXPECT_EQ(ur.validEub, 3u);

    // An edit after an Undo drops the redo entries.
    undoStep(ur, cur);
    // The undo put next back to 2, so this push overwrites the third entry and validEub is cut to
    // 3 with it.
    ur.push(dd);
    EXPECT_EQ(ur.next, 3u);
    EXPECT_EQ(ur.validEub, 3u);
    cur = dd;
    EXPECT_FALSE(redoStep(ur, cur));

    // Undo with an unrecorded edit records it first; Redo returns to it.
    UndoRedo u2;
    u2.push(aa), u2.push(bb), u2.push(cc);
    cur = dd;
    // The ring first stores dd as a fourth entry and then steps back, which is why next is 3 and
    // cc is shown, not bb.
    EXPECT_TRUE(undoStep(u2, cur));
    EXPECT_EQ(u2.next, 3u);
    EXPECT_EQ(cur, cc);
    EXPECT_TRUE(redoStep(u2, cur));
    EXPECT_EQ(cur, dd);
    // Redo after an unrecorded edit: recorded, face unchanged, nothing to redo.
    undoStep(u2, cur);
    // next is 3 and validEub 4 here, with dd waiting for redo. The unrecorded 70 takes dd's place,
    // so both counters end at 4.
    cur = VY_LOCAL::faceOf(70.0f);
    EXPECT_FALSE(redoStep(u2, cur));
    EXPECT_EQ(cur, VY_LOCAL::faceOf(70.0f));
    EXPECT_EQ(u2.next, u2.validEub);
}

TEST(UndoRing, BinaryFormAndRestoredHistories)
{
    UndoRedo const def;
    // A changed size means a changed file layout, and a history saved in another layout is not
    // restored, as the test of the earlier file shows.
    EXPECT_EQ(toMessage(def).size(), 17952u - 32u * 8u + 128u + 16u);
    String8 const dir = faceScratchDir();
    IPT<Sam3Coord> coord;
    coord.set(Sam3Coord());
    IPT<std::vector<uint8_t>> detail;
    {
        // The inner scopes end the first history before its file is looked for, and let the second
        // one start from that file alone.
        SamGuiUndo undo = sam3GuiUndo(coord, detail, dir + "Undo");
        EXPECT_EQ(undo.history.cref().next, 1u); // start-up face recorded
    }
    ASSERT_TRUE(pathExists(dir + "Undo.bin"));
    {
        SamGuiUndo undo = sam3GuiUndo(coord, detail, dir + "Undo");
        EXPECT_EQ(undo.history.cref().next, 1u); // equal to the restored newest entry
    }
    // Counters that break the ring's invariants, and an entry of 80 values: the default.
    std::vector<std::function<void(UndoRedo &)>> const damage{
        [](UndoRedo & ur) { ur.first = 40, ur.next = 41, ur.validEub = 41; },
        [](UndoRedo & ur) { ur.first = 0, ur.next = 33, ur.validEub = 33; },
        [](UndoRedo & ur) { ur.first = 3, ur.next = 2, ur.validEub = 3; },
        [](UndoRedo & ur) { ur.coords[5].crd[0].resize(80); },
        [](UndoRedo & ur) { ur.detailOf[7] = 2; }, // a texture that is not there
        [](UndoRedo & ur) {
            // The first texture in the list has to be the empty one, so bytes in its place break
            // the ring's rules too.
            ur.details[0] = {1, 2};
        },
        [](UndoRedo & ur) { ur.details.clear(); },
    };
    for (auto const & fn : damage) {
        // The ring holds one valid entry before the damage, so only the damage can be the cause of
        // the refusal, and a restored ring would differ from the default.
        UndoRedo bad;
        bad.push(VY_LOCAL::faceOf(5.0f));
        fn(bad);
        saveRaw(toMessage(bad), dir + "Bad.bin");
        LogCapture log;
        // The name is given without its ending; the saved value adds .bin itself.
        IPT<UndoRedo> restored = makeSavedIPT(UndoRedo(), dir + "Bad", true);
        EXPECT_EQ(restored.cref(), UndoRedo());
        EXPECT_EQ(log.count("Settings file not restored"), 1u);
    }
}

namespace {
namespace VY_LOCAL {

// The earlier layout of the history file: one detail copy in every entry.
struct UndoRedoOld
{
    // With a texture in each entry, 32 faces sharing one texture of 1 MiB would take 32 MiB.
    std::array<Face3, 32> history;
    uint64_t first = 0;
    uint64_t next = 0;
    uint64_t validEub = 0;
};
// Makes the old layout writable by toMessage, so the test can produce such a file.
VY_RECORD(UndoRedoOld, history, first, next, validEub)

}
}

TEST(UndoRing, OneCopyPerDistinctDetailTexture)
{
    // 40 edits over two 1 MiB textures: the history holds each texture once, in memory
    // and in its file, and gives every entry back with its own texture.
    std::vector<uint8_t> const texA(1 << 20, 0xA1), texB(1 << 20, 0xB2);
    UndoRedo ur;
    std::vector<Face3> pushed;
    for (int ii = 0; ii < 40; ++ii) {
        Face3 face = VY_LOCAL::faceOf(float(10 * ii));
        // Every third face takes B, so both textures are still in use among the last 32 entries.
        face.detail = ii % 3 == 0 ? texB : texA;
        ASSERT_TRUE(ur.push(face));
        pushed.push_back(face);
    }
    EXPECT_EQ(ur.details.size(), 3u); // the empty texture, A and B
    EXPECT_TRUE(ur.detailsValid());
    // Faces are counted back from the newest: entry next - 1 is pushed[39] and the oldest is
    // pushed[8], whether or not the counters have been lowered in between.
    for (uint64_t cc = ur.first; cc < ur.next; ++cc)
        EXPECT_EQ(ur.entry(cc), pushed[size_t(cc + 40 - ur.next)]) << cc;
    size_t const bytes = toMessage(ur).size();
    // Two textures of 1 MiB plus at most 40000 bytes for coordinates, indices and counters; a
    // third copy of either texture would not fit.
    EXPECT_GT(bytes, size_t(2) << 20);
    EXPECT_LT(bytes, (size_t(2) << 20) + 40000);
    // A texture no entry holds any more is dropped: 32 more edits with texture A only.
    for (int ii = 0; ii < 32; ++ii) {
        Face3 face = VY_LOCAL::faceOf(float(1000 + 10 * ii));
        face.detail = texA;
        ur.push(face);
    }
    // Texture A and the empty texture, which stays in the list although no entry uses it.
    EXPECT_EQ(ur.details.size(), 2u);
    EXPECT_LT(toMessage(ur).size(), (size_t(1) << 20) + 40000);
    // Undo back to the oldest entry and redo: the textures come back unchanged.
    Face3 cur = ur.entry(ur.next - 1);
    while (undoStep(ur, cur))
        EXPECT_EQ(cur.detail, texA);
    // The 32 later edits filled the ring exactly, so the oldest reachable face is the first of
    // them.
    EXPECT_EQ(cur.coord.crd[0][0], 1000.0f);
}

TEST(UndoRing, EarlierHistoryFileGivesTheDefaultWithOneWarning)
{
    String8 const dir = faceScratchDir();
    VY_LOCAL::UndoRedoOld old;
    old.history[0].coord.crd[0][0] = 3.0f;
    // The counters are valid for one entry, so the refusal comes from the layout and not from
    // broken counters.
    old.next = old.validEub = 1;
    saveRaw(toMessage(old), dir + "Old.bin");
    LogCapture log;
    IPT<UndoRedo> restored = makeSavedIPT(UndoRedo(), dir + "Old", true);
    EXPECT_EQ(restored.cref(), UndoRedo());
    EXPECT_EQ(log.count("Settings file not restored"), 1u);
}

TEST_F(Headless, UndoPaneRecordsBatchesAndSteps)
{
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> detail;
    SamGuiUndo undo = sam3GuiUndo(coord, detail, dir + "Undo");
    EXPECT_EQ(undo.history.cref().next, 1u);
    press(undo.pane, "Undo"); // the only entry cannot be undone
    EXPECT_EQ(coord.cref(), Sam3Coord());
    coord.ref().crd[0][0] = 2.0f;
    coord.ref().crd[0][1] = 2.0f; // one batch: one entry
    // No window loop runs here, so the test calls the hook itself. It records the current face
    // once, however many values were written since the last call.
    undo.updateHook();
    EXPECT_EQ(undo.history.cref().next, 2u);
    // The coordinate stays the same here; a change of texture alone is enough for an entry.
    detail.set({1, 2, 3});
    undo.updateHook();
    EXPECT_EQ(undo.history.cref().next, 3u);
    // Both shared values come from the second entry: the texture is empty again, while the
    // coordinate keeps its 2.0.
    press(undo.pane, "Undo");
    EXPECT_TRUE(detail.cref().empty());
    EXPECT_EQ(coord.cref().crd[0][0], 2.0f);
    undo.updateHook(); // the shown face is the newest entry: nothing recorded
    EXPECT_EQ(undo.history.cref().next, 2u);
    // Works only because the hook before it recorded nothing. A new entry there would have dropped
    // the one to redo.
    press(undo.pane, "Redo");
    EXPECT_EQ(detail.cref(), std::vector<uint8_t>({1, 2, 3}));
}

// ---- Demographics ----

TEST_F(Headless, DemographicsLayoutsAndMappings)
{
    Sam3Controls const ctl = makeTestControls();
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    GuiPtr const simple = sam3GuiDemographics(ctl, coord, false);
    auto boxes = VyTest::panesOf<GuiGroupbox>(simple);
    std::vector<String8> titles;
    for (auto const & box : boxes)
        titles.push_back(box->title);
    EXPECT_EQ(titles, (std::vector<String8>{"Age", "Gender", "Caricature", "Asymmetry", "African", "East Asian",
                                            "South Asian", "European"}));
    // Eight boxes but nine sliders, because Caricature has one row for shape and one for colour.
    EXPECT_EQ(VyTest::panesOf<GuiSlider>(simple).size(), 9u);
    EXPECT_TRUE(VyTest::panesOf<GuiTextEdit>(simple).empty());
    auto const age = VyTest::panesOf<GuiSlider>(boxes[0]->contents).at(0);
    std::vector<double> ageTicks;
    for (GuiTickLabel const & tick : age->tickLabels)
        ageTicks.push_back(tick.value);
    EXPECT_EQ(ageTicks, (std::vector<double>{20, 30, 40, 50, 60}));
    // The slider reaches 5 beyond the outer tick labels on either side.
    EXPECT_EQ(age->range, (Mat<double, 1, 2>(15.0, 65.0)));
    EXPECT_EQ(age->sideMargin, 22u);
    auto const caric = VyTest::panesOf<GuiSlider>(boxes[2]->contents);
    ASSERT_EQ(caric.size(), 2u);
    EXPECT_TRUE(caric[0]->tickLabels.empty()); // shape row on top, without labels
    // Only the bottom row of a box carries labels; the detailed layout below keeps to the same
    // rule.
    EXPECT_EQ(caric[1]->tickLabels.size(), 4u);

    // The setters go through the control operations.
    age->setter(40.0);
    EXPECT_NEAR(ctl.age(coord.cref()), 40.0f, 1e-3);
    auto const gender = VyTest::panesOf<GuiSlider>(boxes[1]->contents).at(0);
    // Setting the gender must leave the age of 40 in place, apart from a little rounding.
    gender->setter(1.5);
    EXPECT_NEAR(gender->getter(), 1.5, 1e-3);
    EXPECT_NEAR(ctl.age(coord.cref()), 40.0f, 1e-2);
    auto const african = VyTest::panesOf<GuiSlider>(boxes[4]->contents).at(0);
    african->setter(1.0);
    EXPECT_NEAR(ctl.van.raceMorph(0, 1, coord.cref(), 2), 1.0f, 1e-3);

    GuiPtr const detailed = sam3GuiDemographics(ctl, coord, true);
    auto dboxes = VyTest::panesOf<GuiGroupbox>(detailed);
    auto const ageGrid = std::dynamic_pointer_cast<GuiSplit>(dboxes[0]->contents);
    ASSERT_TRUE(ageGrid);
    // Three rows, one for each slider checked below.
    EXPECT_EQ(ageGrid->panes.dims(), Vec2UI(3, 3));
    auto const ageSliders = VyTest::panesOf<GuiSlider>(dboxes[0]->contents);
    ASSERT_EQ(ageSliders.size(), 3u);
    EXPECT_TRUE(ageSliders[0]->tickLabels.empty());
    EXPECT_FALSE(ageSliders[2]->tickLabels.empty());
    // The top row of the detailed box sets the age of the shape part alone, which is read back as
    // part 0.
    ageSliders[0]->setter(50.0); // shape age only
    EXPECT_NEAR(ctl.agePart(coord.cref(), 0), 50.0f, 1e-3);
    EXPECT_EQ(VyTest::panesOf<GuiSlider>(dboxes[7]->contents).size(), 3u);
}

// ---- Modify tab ----

TEST_F(Headless, ModifyBanksAndButtons)
{
    Sam3Controls const ctl = makeTestControls();
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> detail;
    // A capture without a drawing function is enough here, since nothing in this test presses a
    // button that renders.
    GuiPtr const tab =
        sam3GuiModify(ctl, coord, detail, makeIPT(1.0), std::make_shared<Gui3d::Capture>(), dir + "Modify", false);
    auto const tabs = std::dynamic_pointer_cast<GuiTabs>(tab);
    ASSERT_TRUE(tabs);
    std::vector<String8> labels;
    for (GuiTabDef const & def : tabs->tabs)
        labels.push_back(def.label);
    EXPECT_EQ(labels,
              (std::vector<String8>{"Demographics", "Interactive", "Shape", "Color", "Texture", "Tween", "Genetic"}));
    // The index relies on the tab order checked just above.
    GuiPtr const shape = tabs->tabs[2].node;
    // The Shape tab holds tabs of its own, one for each slider bank; this is the first.
    auto const bank0 = VyTest::panesOf<GuiSlider>(std::dynamic_pointer_cast<GuiTabs>(shape)->tabs[0].node);
    ASSERT_EQ(bank0.size(), 3u);
    EXPECT_EQ(bank0[2]->label, String8("Größe"));
    // The same non-zero value in all three lists, so a slider that wrote into a list it does not
    // own would show.
    Sam3Coord start;
    for (size_t pp = 0; pp < 3; ++pp)
        for (float & val : start.crd[pp])
            val = 0.25f;
    coord.set(start);
    bank0[1]->setter(3.0);
    EXPECT_NEAR(ctl.linearValue(coord.cref(), 0, 0, 1), 3.0f, 1e-4);
    EXPECT_EQ(coord.cref().crd[1], start.crd[1]);
    EXPECT_EQ(coord.cref().crd[2], start.crd[2]);

    // Mirroring negates the asymmetric shape values. Negation is exact for floats, so doing it
    // twice gives the start back without a tolerance.
    mirrorAsymmetric(coord);
    EXPECT_EQ(coord.cref().crd[1][0], -0.25f);
    mirrorAsymmetric(coord);
    EXPECT_EQ(coord.cref().crd[1], start.crd[1]);
    // Clears the one list named by the index; the other two keep their values.
    setListZero(coord, 0);
    EXPECT_EQ(coord.cref().crd[0], std::vector<float>(50, 0.0f));
    EXPECT_EQ(coord.cref().crd[2], start.crd[2]);
    EXPECT_EQ(coord.cref().crd[1], start.crd[1]);
}

// ---- Face files ----

TEST_F(Headless, OpenSaveAndDropFaceFiles)
{
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> detail;
    GuiPtr const pane = sam3GuiFileFace(coord, detail, false);
    Face3 saved = VY_LOCAL::faceOf(1.5f);
    // A texture that needed conversion would not come back byte for byte, and the comparison below
    // would fail.
    saved.detail = encodeJpeg(ImgRgba8(16, 16, Rgba8(90, 60, 30, 255)), 90); // usable: kept as it is
    saved.coord.crd[2][3] = -0.75f;
    // The ending in capitals is deliberate: both Open and a drop have to accept it.
    saveVyFile(saved, dir + "FACE.VY");
    // The answer has to wait in the queue before the press, because the dialog returns at once.
    guiHeadlessDialogs().openAnswers.push_back(dir + "FACE.VY");
    press(pane, "Open");
    VY_LOCAL::expectNearCoord(coord.cref(), saved.coord);
    EXPECT_EQ(detail.cref(), saved.detail);

    coord.ref().crd[0][7] = 0.125f;
    guiHeadlessDialogs().saveAnswers.push_back(dir + "again.vy");
    press(pane, "Save As");
    VY_LOCAL::expectNearCoord(Face3(dir + "again.vy").coord, coord.cref());

    saveRaw(std::vector<uint8_t>{1, 2, 3}, dir + "photo.jpg");
    guiHeadlessDialogs().openAnswers.push_back(dir + "photo.jpg");
    press(pane, "Open");
    // The only message so far, so the successful Open and Save As above showed none.
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), 1u);
    EXPECT_EQ(guiHeadlessDialogs().messages[0].caption, String8("photo.jpg is not a Veyrane .VY file"));

    // A face with 20 shape-asymmetric values: refused by Open and by a drop alike.
    Face3 odd;
    // 20 values where a valid face has 30.
    odd.coord.crd[1].resize(20, 0.5f);
    saveVyFile(odd, dir + "odd.vy");
    Sam3Coord const before = coord.cref();
    guiHeadlessDialogs().openAnswers.push_back(dir + "odd.vy");
    press(pane, "Open");
    auto drop = cLoadVyFileFunc(coord, detail);
    drop(dir + "odd.vy");
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), 3u);
    // Message 0 is the one about photo.jpg. The two after it come from Open and from the drop, and
    // their text is the wrong count.
    for (size_t ii = 1; ii < 3; ++ii) {
        EXPECT_EQ(guiHeadlessDialogs().messages[ii].caption, String8("VY file has invalid coordinate dimension"));
        EXPECT_EQ(guiHeadlessDialogs().messages[ii].text, String8("20"));
    }
    EXPECT_EQ(coord.cref(), before);
    // A corrupt file dropped: the reader's message, nothing changed.
    saveRaw(std::vector<uint8_t>(50, 7), dir + "junk.vy");
    drop(dir + "junk.vy");
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), 4u);
    EXPECT_EQ(guiHeadlessDialogs().messages[3].caption, String8("Error loading VY file"));
    EXPECT_EQ(coord.cref(), before);
    // A dropped file with another ending is ignored without a message, unlike one chosen through
    // Open.
    drop(dir + "notes.txt");
    EXPECT_EQ(guiHeadlessDialogs().messages.size(), 4u);
    drop(dir + "FACE.VY");
    VY_LOCAL::expectNearCoord(coord.cref(), saved.coord);
}

TEST_F(Headless, OpenedAndDroppedFacesGetAUsableDetailTexture)
{
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> detail;
    GuiPtr const pane = sam3GuiFileFace(coord, detail, false);
    auto drop = cLoadVyFileFunc(coord, detail);
    // PNG bytes of a 300 x 200 image: converted to a 256 x 256 JPEG, by Open and by a drop.
    Face3 png = VY_LOCAL::faceOf(2.5f);
    // Saved first as a file, so that the face can carry raw PNG bytes as its detail data.
    saveImage(ImgRgba8(300, 200, Rgba8(200, 100, 50, 255)), dir + "wide.png");
    png.detail = loadRaw(dir + "wide.png");
    saveVyFile(png, dir + "png.vy");
    guiHeadlessDialogs().openAnswers.push_back(dir + "png.vy");
    press(pane, "Open");
    // An exact comparison works because 2.5 is a whole number of thousandths.
    EXPECT_EQ(coord.cref().crd[0][0], 2.5f);
    ASSERT_TRUE(isUsableDetailJpeg(detail.cref()));
    ImgRgba8 const shown = decodeJfif(detail.cref());
    EXPECT_EQ(shown.dims(), Vec2UI(256, 256));
    EXPECT_NEAR(shown.xy(128, 128).r(), 200, 4);
    // Cleared so that the texture checked next can only come from the drop.
    detail.set({});
    drop(dir + "png.vy");
    EXPECT_EQ(decodeJfif(detail.cref()).dims(), Vec2UI(256, 256));
    EXPECT_TRUE(guiHeadlessDialogs().messages.empty());

    // Detail bytes that are no image: the face is refused with a message, nothing changes.
    Face3 junk = VY_LOCAL::faceOf(7.5f, 9, true);
    // The file's coordinate is valid and differs from the shown one, so a loader that stored it
    // before checking the texture would be caught.
    saveVyFile(junk, dir + "junk-detail.vy");
    Sam3Coord const before = coord.cref();
    std::vector<uint8_t> const detailBefore = detail.cref();
    guiHeadlessDialogs().openAnswers.push_back(dir + "junk-detail.vy");
    press(pane, "Open");
    drop(dir + "junk-detail.vy");
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), 2u);
    // The message names the face file that holds the bad texture, so the user can tell which one
    // to mend.
    for (auto const & msg : guiHeadlessDialogs().messages) {
        EXPECT_EQ(msg.caption, String8("Error loading VY file"));
        EXPECT_NE(
            msg.text.as_utf8().find("Detail texture is not a readable image : " + (dir + "junk-detail.vy").as_utf8()),
            std::string::npos)
            << msg.text;
    }
    EXPECT_EQ(coord.cref(), before);
    EXPECT_EQ(detail.cref(), detailBefore);
}

// ---- Create new ----

TEST_F(Headless, CreateNewAverageAndRandom)
{
    // The radio order differs from the gender types: the first choice, "Any", is type 2, and the
    // next two are types 0 and 1.
    EXPECT_EQ(genderTypeOfChoice(0), 2u);
    EXPECT_EQ(genderTypeOfChoice(1), 0u);
    EXPECT_EQ(genderTypeOfChoice(2), 1u);
    Sam3Controls const ctl = makeTestControls();
    // Has to be written before the pane is built, since the pane takes its saved choices then. 7
    // is no valid choice and falls back to 0.
    saveRawString("7\n", dir + "RandomRace.txt");
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    // Not empty at the start, so the test can see that a new face drops the old texture.
    IPT<std::vector<uint8_t>> detail = makeIPT(std::vector<uint8_t>{1, 2});
    {
        GuiPtr const pane = guiCreateNew(ctl, coord, detail, dir);
        auto radios = VyTest::panesOf<GuiRadio>(pane);
        ASSERT_EQ(radios.size(), 2u);
        EXPECT_EQ(radios[0]->getter(), 0u); // 7 restored: "Any"
        radios[0]->setter(2);
        radios[1]->setter(2);
        // The average face has no asymmetry, and its gender follows the second radio: choice 2 is
        // type 1, read back as 1.0.
        press(pane, "Set Average");
        EXPECT_EQ(coord.cref().crd[1], std::vector<float>(30, 0.0f));
        EXPECT_NEAR(ctl.gender(coord.cref()), 1.0f, 1e-4);
        EXPECT_TRUE(detail.cref().empty());
        detail.set({3});
        // Two presses with the same choices must give different faces.
        press(pane, "Generate");
        Sam3Coord const first = coord.cref();
        press(pane, "Generate");
        EXPECT_NE(coord.cref(), first);
        EXPECT_TRUE(detail.cref().empty());
    }
    // The first pane is gone by now, so the choice of 2 can only come from the files in the
    // folder.
    GuiPtr const again = guiCreateNew(ctl, coord, detail, dir);
    EXPECT_EQ(VyTest::panesOf<GuiRadio>(again)[0]->getter(), 2u);
}

// ---- Interactive deformation ----

TEST(InteractiveDeformation, DragArithmeticAndBounds)
{
    Ssm3 model;
    // Four vertices, so 3 is the last valid index and 4 the first one to be refused.
    model.meanVerts.assign(4, Vec3F());
    // Mode 0: every vector of length 2 along x; mode 1 all zero; mode 2 of length 1 along y.
    model.symmModes = {SsmMode(4, Vec3F(2, 0, 0)), SsmMode(4, Vec3F()), SsmMode(4, Vec3F(0, 1, 0))};
    Sam3Coord coord;
    applyVertexDrag(coord, 0, model, 3, Vec3F(10, 0, 0));
    // The drag is measured along the mode's vector at that vertex, divided by its length and
    // scaled by 0.01: 10 along a vector of length 2 adds 0.05.
    EXPECT_FLOAT_EQ(coord.crd[0][0], 0.01f * 10.0f / 2.0f);
    // A mode that does not move the vertex has length 0. It is left out; dividing by it would give
    // NaN.
    EXPECT_EQ(coord.crd[0][1], 0.0f);
    EXPECT_EQ(coord.crd[0][2], 0.0f);
    // A drag of zero adds nothing, so the 0.05 stays.
    applyVertexDrag(coord, 0, model, 0, Vec3F(0, 0, 0));
    EXPECT_FLOAT_EQ(coord.crd[0][0], 0.05f);
    Failure const fail = failureOf([&] { applyVertexDrag(coord, 0, model, 4, Vec3F(1, 1, 1)); });
    EXPECT_EQ(fail.msg, String8("Invalid vertex index for SSM data"));
    EXPECT_EQ(fail.data, String8("4"));
    Sam3Coord const before = coord;
    applyVertexDrag(coord, 1, model, 0, Vec3F(1, 1, 1)); // no asymmetric modes
    EXPECT_EQ(coord, before);
    // More modes than the list has values: only the shared ones move.
    Sam3Coord shortList = coord;
    shortList.crd[0].resize(2);
    // The model has three modes and the list two values. The third mode, the only one this drag
    // would move, has no value to go to, and the list must not grow.
    applyVertexDrag(shortList, 0, model, 1, Vec3F(0, 7, 0));
    EXPECT_EQ(shortList.crd[0].size(), 2u);

    IPT<Sam3Coord> input = makeIPT(Sam3Coord());
    // One model for each mesh, in mesh order; the mesh index of a dragged vertex selects from this
    // list.
    VertexDragFn const drag = makeInteractiveDeformation(input, {NPT<Ssm3>(makeIPT(model).node)});
    // Mode 2 has length 1 along y, so 100 gives 0.01 * 100 / 1 = 1.0. The first argument, true,
    // sends the drag to the symmetric list.
    drag(true, Gui3d::VertIdx{true, 0, 2}, Vec3F(0, 100, 0));
    EXPECT_FLOAT_EQ(input.cref().crd[0][2], 1.0f);
    drag(true, Gui3d::VertIdx{true, 5, 2}, Vec3F(0, 100, 0)); // a mesh without a model
    EXPECT_FLOAT_EQ(input.cref().crd[0][2], 1.0f);
    EXPECT_EQ(failureOf([&] {
                  // Cut down to 32 bits this index would be 0 and pass as valid, so the check has
                  // to use all 64 bits.
                  drag(false, Gui3d::VertIdx{true, 0, 1ull << 40}, Vec3F(1, 0, 0));
              }).msg,
              String8("Invalid vertex index for SSM data"));
}

// ---- Texture ----

TEST_F(Headless, TextureLibrary)
{
    String8 const lib = dir + "detail/";
    createDirectory(lib);
    createDirectory(lib + "Skin/");
    createDirectory(lib + "Hair/");
    for (char const * name : {"a.jpg", "b.png", "c.png", "d.jpg"})
        saveImage(ImgRgba8(8, 8, Rgba8(90, 60, 30, 255)), lib + "Skin/" + name);
    // Only a thumbnail ending in .jpg is taken up: a gets one, while c_thumb.png leaves c without.
    saveImage(ImgRgba8(20, 10, Rgba8(1, 2, 3, 255)), lib + "Skin/a_thumb.jpg");
    saveImage(ImgRgba8(20, 10, Rgba8(1, 2, 3, 255)), lib + "Skin/c_thumb.png");
    saveRawString("not an image", lib + "Skin/readme.txt");
    std::vector<DetailCategory> cats = listDetailLibrary(lib);
    // Folder listings come in no fixed order, so the categories are sorted to put Hair first and
    // Skin second.
    std::sort(cats.begin(), cats.end(), [](auto const & x, auto const & y) { return x.name < y.name; });
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_TRUE(cats[0].details.empty());
    ASSERT_EQ(cats[1].details.size(), 4u); // readme.txt and the thumbnails are not offered
    for (size_t ii = 0; ii < 4; ++ii) {
        bool const isA = pathToBase(cats[1].details[ii]) == "a";
        EXPECT_EQ(cats[1].thumbs[ii].empty(), !isA) << cats[1].details[ii];
    }

    IPT<std::vector<uint8_t>> detail;
    GuiPtr const page = sam3GuiTextureFrom(lib, detail, makeIPT(1.0));
    auto const images = VyTest::panesOf<GuiImage>(page);
    // All four come from Skin, because Hair is empty.
    ASSERT_EQ(images.size(), 4u);
    auto const tabs = VyTest::panesOf<GuiTabs>(page).at(0);
    for (GuiTabDef const & def : tabs->tabs) {
        if (def.label == "Skin") { // two rows: 3 thumbnails, then 1
            EXPECT_EQ(std::dynamic_pointer_cast<GuiSplitScroll>(def.node)->getPanes().size(), 2u);
        }
    }
    // A click on a square power-of-two JPEG stores the file's bytes unchanged; on a PNG it
    // stores the same image as a JPEG.
    for (size_t ii = 0; ii < 4; ++ii) {
        images[ii]->clickHandlers[0](Vec2I(1, 1));
        String8 const path = cats[1].details[ii]; // the same listing order as the page
        if (pathToExt(path) == "jpg") {
            EXPECT_EQ(detail.cref(), loadRaw(path)) << path;
        } else {
            EXPECT_TRUE(isUsableDetailJpeg(detail.cref())) << path;
            EXPECT_EQ(decodeJfif(detail.cref()).dims(), Vec2UI(8, 8)) << path;
        }
    }
    press(page, "None");
    EXPECT_TRUE(detail.cref().empty());

    // A missing library: a page without tabs.
    GuiPtr const none = sam3GuiTextureFrom(dir + "missing/", detail, makeIPT(1.0));
    EXPECT_TRUE(VyTest::panesOf<GuiTabs>(none).empty());
    // The slider does not depend on the library, so it is there even without one.
    EXPECT_EQ(VyTest::panesOf<GuiSlider>(none).size(), 1u);
}

// ---- Tween and Genetic ----

namespace {
namespace VY_LOCAL {

// A capture that draws a colour from the first coordinate value, and can be made to fail.
std::shared_ptr<Gui3d::Capture> fakeCapture(IPT<Sam3Coord> const & coord, bool & fail, std::vector<float> & seen)
{
    // fail and seen are held by reference, so they have to outlive the capture; the tests declare
    // them before the state that owns it.
    auto cap = std::make_shared<Gui3d::Capture>();
    cap->fn = [coord, &fail, &seen](Vec2UI size, bool) {
        // Noted before the failure check, so seen counts attempts, and its values show which face
        // was in place while drawing.
        seen.push_back(coord.cref().crd[0][0]);
        if (fail)
            throw VyException("render failed");
        // Twice the requested size on purpose, so the caller has to scale the picture down itself.
        return ImgRgba8(size[0] * 2, size[1] * 2, Rgba8(10, 20, 30, 255));
    };
    return cap;
}

}
}

TEST_F(Headless, TweenInterpolatesAndDropsTarget)
{
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    bool fail = false;
    std::vector<float> seen;
    auto state = std::make_shared<TweenState>(coord, VY_LOCAL::fakeCapture(coord, fail, seen));
    GuiPtr const pane = tween(state, false);
    auto const sliders = VyTest::panesOf<GuiSlider>(pane);
    ASSERT_EQ(sliders.size(), 3u);
    sliders[0]->setter(0.5); // no target: the value moves, the face does not
    EXPECT_EQ(state->values[0], 0.5);
    EXPECT_EQ(coord.cref(), Sam3Coord());

    // All three lists differ between start and target, so each slider's effect on its own list can
    // be told apart.
    Sam3Coord startCoord;
    startCoord.crd[0][0] = 1.0f, startCoord.crd[1][0] = 1.0f, startCoord.crd[2][0] = 1.0f;
    coord.set(startCoord);
    Face3 target;
    target.coord.crd[0][0] = 3.0f, target.coord.crd[1][0] = 5.0f, target.coord.crd[2][0] = -1.0f;
    saveVyFile(target, dir + "target.vy");
    guiHeadlessDialogs().openAnswers.push_back(dir + "target.vy");
    press(pane, "Load Target");
    // One draw, made while the target's coordinate was in place; the next checks show that the
    // former face came back.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 3.0f, 1e-3);
    // Taken from the state and not from the literals above, because the file rounds values to
    // thousandths.
    Sam3Coord const tgt = state->target->coord;
    EXPECT_EQ(coord.cref(), startCoord); // the thumbnail left the face as it was
    EXPECT_EQ(state->thumbnail.cref().dims(), Vec2UI(150, 150));
    // Loading a target puts the sliders back to 0, although this one stood at 0.5.
    EXPECT_EQ(sliders[0]->getter(), 0.0);
    // At 1.0 a slider gives exactly the target's values in its own list and leaves the other two
    // at the start.
    sliders[1]->setter(1.0);
    EXPECT_EQ(coord.cref().crd[1], tgt.crd[1]);
    EXPECT_EQ(coord.cref().crd[0], startCoord.crd[0]);
    EXPECT_EQ(coord.cref().crd[2], startCoord.crd[2]);
    // Values above 1 go beyond the target: 1 + 1.5 * (-1 - 1) = -2.
    sliders[2]->setter(1.5);
    EXPECT_NEAR(coord.cref().crd[2][0], 1.0f + 1.5f * (tgt.crd[2][0] - 1.0f), 1e-5);
    // Negative values move away from the target: 1 - 0.5 * (3 - 1) = 0.
    sliders[0]->setter(-0.5);
    EXPECT_NEAR(coord.cref().crd[0][0], 1.0f - 0.5f * (tgt.crd[0][0] - 1.0f), 1e-5);
    EXPECT_EQ(sliders[1]->getter(), 1.0); // own writes are not outside changes

    coord.ref().crd[0][5] = 2.0f; // changed elsewhere
    // Once the face is changed elsewhere, the start of the blend no longer fits. The sliders fall
    // back to 0, the target is dropped and the thumbnail turns plain grey.
    EXPECT_EQ(sliders[1]->getter(), 0.0);
    EXPECT_FALSE(state->target.has_value());
    EXPECT_EQ(state->thumbnail.cref().xy(0, 0), Rgba8(200, 200, 200, 255));

    // A capture that fails leaves the face as it was and no target.
    fail = true;
    Sam3Coord const before = coord.cref();
    guiHeadlessDialogs().openAnswers.push_back(dir + "target.vy");
    // The error passes through the button's action to the test. The face, which held the target
    // for drawing, has to be put back on this path as well.
    Failure const loadFailure = failureOf([&] { press(pane, "Load Target"); });
    EXPECT_TRUE(loadFailure.raised);
    EXPECT_NE(loadFailure.all.m_str.find("render failed"), std::string::npos) << loadFailure.all;
    EXPECT_EQ(coord.cref(), before);
    EXPECT_FALSE(state->target.has_value());
}

TEST_F(Headless, GeneticGeneratesAroundTheFace)
{
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    bool fail = false;
    std::vector<float> seen;
    auto state = std::make_shared<GeneticState>(coord, VY_LOCAL::fakeCapture(coord, fail, seen), dir + "Genetic");
    GuiPtr const pane = sam3GuiGenetic(state);
    auto const images = VyTest::panesOf<GuiImage>(pane);
    // A grid of nine pictures; cell 4 in the middle stands for the face itself.
    ASSERT_EQ(images.size(), 9u);
    images[0]->clickHandlers[0](Vec2I(0, 0)); // nothing generated yet
    EXPECT_EQ(coord.cref(), Sam3Coord());

    // A ramp starting at -0.2, so a value that is swapped or lost on the way through the cells
    // would show.
    Sam3Coord centre;
    for (size_t pp = 0; pp < 3; ++pp)
        for (size_t ii = 0; ii < centre.crd[pp].size(); ++ii)
            centre.crd[pp][ii] = 0.01f * float(ii) - 0.2f;
    coord.set(centre);
    // Spread of the variations grows with the amount; the face is left bit for bit.
    auto spread = [&](double amount) {
        state->variation.set(amount);
        press(pane, "Generate");
        // The face takes on other coordinates while the cells are drawn, so it has to be put back
        // exactly, not by computing it back.
        EXPECT_EQ(coord.cref(), centre);
        EXPECT_EQ(state->cells[4].cref(), centre);
        double sum = 0.0;
        size_t count = 0;
        // RMS over 8 cells of 50 values each, 400 differences; the middle cell is left out because
        // it equals the centre.
        for (size_t cc = 0; cc < 9; ++cc)
            if (cc != 4)
                for (size_t ii = 0; ii < 50; ++ii, ++count) {
                    double const dd = state->cells[cc].cref().crd[0][ii] - centre.crd[0][ii];
                    sum += dd * dd;
                }
        return std::sqrt(sum / double(count));
    };
    // The draws are random, so the bounds are loose: five times the amount need only give more
    // than twice the spread.
    double const small = spread(0.1), large = spread(0.5);
    EXPECT_LT(small, 0.2);
    EXPECT_GT(large, 2.0 * small);
    // Two runs with nine cells each.
    EXPECT_EQ(seen.size(), 18u);
    // A click makes that cell's variation the current face.
    images[2]->clickHandlers[0](Vec2I(0, 0));
    EXPECT_EQ(coord.cref(), state->cells[2].cref());

    fail = true;
    Sam3Coord const before = coord.cref();
    // A failure during drawing has to restore the face too, as in the tween pane.
    Failure const generateFailure = failureOf([&] { press(pane, "Generate"); });
    EXPECT_TRUE(generateFailure.raised);
    EXPECT_NE(generateFailure.all.m_str.find("render failed"), std::string::npos) << generateFailure.all;
    EXPECT_EQ(coord.cref(), before);
}

TEST_F(Headless, TweenAndGeneticRaiseWithoutACaptureFunction)
{
    // A capture handle whose view never set its function: the actions raise instead of
    // leaving grey cells or a grey target without a word, and change nothing.
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    Sam3Coord centre;
    centre.crd[0][0] = 1.5f;
    coord.set(centre);
    auto genetic = std::make_shared<GeneticState>(coord, std::make_shared<Gui3d::Capture>(), dir + "GeneticEmpty");
    Failure const gen = failureOf([&] { genetic->generate(); });
    EXPECT_EQ(gen.msg, String8("Internal program error"));
    EXPECT_NE(gen.data.as_utf8().find("3D view capture not available"), std::string::npos);
    // Still the default and not the centre, so the check for a drawing function comes before any
    // cell is filled.
    EXPECT_EQ(genetic->cells[4].cref(), Sam3Coord());
    EXPECT_EQ(coord.cref(), centre);

    auto tw = std::make_shared<TweenState>(coord, std::make_shared<Gui3d::Capture>());
    Face3 target;
    target.coord.crd[0][0] = 3.0f;
    Failure const twf = failureOf([&] { tw->loadTarget(target); });
    EXPECT_EQ(twf.msg, String8("Internal program error"));
    // The target must not stay behind after the failure, or the sliders would start to blend
    // towards it.
    EXPECT_FALSE(tw->target.has_value());
    EXPECT_EQ(coord.cref(), centre);
    // A null handle has to end in the same error as a capture whose function is not set.
    auto twNull = std::make_shared<TweenState>(coord, nullptr);
    EXPECT_EQ(failureOf([&] { twNull->loadTarget(target); }).msg, String8("Internal program error"));
}
