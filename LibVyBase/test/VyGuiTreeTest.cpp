// Pane trees turned into implementations by the headless host: minimum sizes and
// placement through the containers, the dataflow protocol of every control, and the
// state files of tabs and adjustable splits.
#include "core/VyOut.hpp"
#include "gui/VyGuiContainers.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "gui/VyGuiHeadless.hpp"
#include "image/VyImgGrid.hpp"
#include "io/VyFile.hpp"

#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

struct GuiTree : ::testing::Test
{
    void SetUp() override { installGuiHeadless(); }
};

template<class T>
T & implAs(GuiImplPtr const & impl)
{
    return guiHeadlessAs<T>(impl);
}

// A pane of this minimum size that records where it is placed.
GuiPtr sized(uint32_t ww, uint32_t hh)
{
    auto pane = std::make_shared<GuiImage>();
    pane->minSize = makeIPT(Vec2UI(ww, hh));
    return pane;
}

GuiImplPtr made(GuiPtr const & pane, String8 const & store = "")
{
    GuiImplPtr impl = pane->makeImpl();
    impl->makeWin(nullptr, 0, store, 0, true);
    return impl;
}

// The warnings written to the log while the object lives.
struct WarningCount
{
    std::ostringstream text;
    std::vector<OutStreamEntry> previous;
    WarningCount() { previous = outStreams.swapEntries({OutStreamEntry{&text, 0}}); }
    ~WarningCount() { outStreams.swapEntries(previous); }
    size_t count() const
    {
        std::string const all = text.str();
        size_t n = 0;
        for (size_t pos = all.find("WARNING"); pos != std::string::npos; pos = all.find("WARNING", pos + 1))
            ++n;
        return n;
    }
};

}
}
using VY_LOCAL::GuiTree;

TEST_F(GuiTree, GridOfControlsSizesAndPlaces)
{
    IPT<bool> const flag = makeIPT(false);
    IPT<double> const val = makeIPT(0.0);
    // Row 0: a 90 x 24 button and a 10-character check box (102 x 24).
    // Row 1: a stretching slider (230 x 30 without a label) and a 40 x 40 spacer.
    GuiGrid const grid = imgJoinBelow(
        imgJoinRight(guiCell(guiButton("Go", [] {})), guiCell(guiCheckbox("0123456789", flag))),
        imgJoinRight(guiCell(guiSlider(val, "", Mat<double, 1, 2>(0.0, 1.0), 0.1)), guiCell(guiSpacer(40, 40))));
    GuiImplPtr const impl = VY_LOCAL::made(guiSplit(grid), "S");
    GuiSplitWin & split = dynamic_cast<GuiSplitWin &>(*impl);
    // Columns 230 and 102 wide, gap 8; rows 24 and 40 high, gap 4.
    EXPECT_EQ(impl->minimumSize(), Vec2UI(340, 68));
    EXPECT_EQ(impl->stretchWanted(), (GuiStretch{true, false}));
    impl->place(Vec2I(10, 20), Vec2UI(500, 100));
    // The stretching first column takes 500 - 8 - 102 = 390; no row stretches.
    auto const & button = VY_LOCAL::implAs<GuiButtonHeadless>(split.impls.xy(0, 0));
    auto const & box = VY_LOCAL::implAs<GuiCheckboxHeadless>(split.impls.xy(1, 0));
    auto const & slider = VY_LOCAL::implAs<GuiSliderHeadless>(split.impls.xy(0, 1));
    EXPECT_EQ(button.position, Vec2I(10, 20));
    EXPECT_EQ(button.size, Vec2UI(390, 24));
    EXPECT_EQ(box.position, Vec2I(408, 20));
    EXPECT_EQ(box.size, Vec2UI(102, 24));
    EXPECT_EQ(slider.position, Vec2I(10, 48));
    EXPECT_EQ(slider.size, Vec2UI(390, 40));
    EXPECT_EQ(button.store, String8("S_0"));
    EXPECT_EQ(slider.store, String8("S_2"));
    // A size of zero in either direction leaves every child where it was.
    impl->place(Vec2I(0, 0), Vec2UI(0, 100));
    EXPECT_EQ(button.position, Vec2I(10, 20));
    EXPECT_EQ(button.placeCount, 1u);
}

TEST_F(GuiTree, NestedStorePathsAndContainers)
{
    GuiPtr const inner = guiSplitH({guiButton("a", [] {}), guiButton("b", [] {}), guiButton("c", [] {})});
    GuiImplPtr const outer = VY_LOCAL::made(guiSplitV({guiSpacer(1, 1), inner}), "X");
    GuiSplitWin const & innerImpl =
        dynamic_cast<GuiSplitWin const &>(*dynamic_cast<GuiSplitWin &>(*outer).impls.m_data[1]);
    EXPECT_EQ(VY_LOCAL::implAs<GuiButtonHeadless>(innerImpl.impls.m_data[2]).store, String8("X_1_2"));

    // Group box: contents plus 16 x 25, contents at (8, 20) inside, same store path.
    GuiImplPtr const group = VY_LOCAL::made(guiGroupbox("Box", guiSpacer(100, 50)), "G");
    EXPECT_EQ(group->minimumSize(), Vec2UI(116, 75));

    // Select: the largest minimum over all choices, whichever is shown.
    IPT<size_t> const sel = makeIPT<size_t>(0);
    GuiImplPtr const select =
        VY_LOCAL::made(guiSelect(sel, {guiSpacer(100, 20), guiButton("b", [] {}), guiSpacer(40, 60)}), "Q");
    EXPECT_EQ(select->minimumSize(), Vec2UI(100, 60));
    GuiSelectWin & sw = dynamic_cast<GuiSelectWin &>(*select);
    auto & choice1 = VY_LOCAL::implAs<GuiButtonHeadless>(sw.impls[1]);
    // A change before any positive place puts the new choice at (0, 0), size (0, 0).
    sel.set(1);
    select->refreshIfChanged();
    EXPECT_TRUE(choice1.made);
    EXPECT_EQ(choice1.store, String8("Q_1"));
    EXPECT_EQ(choice1.size, Vec2UI(0, 0));
    select->place(Vec2I(3, 4), Vec2UI(50, 60));
    EXPECT_EQ(choice1.position, Vec2I(3, 4));
    // The same index again rebuilds nothing; another one unmakes the old choice.
    unsigned const placed = choice1.placeCount;
    sel.set(1);
    select->refreshIfChanged();
    EXPECT_EQ(choice1.placeCount, placed);
    sel.set(0);
    select->refreshIfChanged();
    EXPECT_FALSE(choice1.made);
    sel.set(3);
    EXPECT_INTERNAL_CHECK_IN(select->refreshIfChanged(), "VyGuiContainers.cpp");

    // Sized as shown: the minimum and stretch of the choice the selection names, at once
    // (before the refresh that shows it), so a column gives an empty choice no room.
    IPT<size_t> const shown = makeIPT<size_t>(0);
    GuiImplPtr const column = VY_LOCAL::made(
        guiSplitV({guiSelectSizedAsShown(shown, {guiSpacer(0, 0), guiSpacer(200, 50)}), guiSpacer(10, 30)}), "S");
    EXPECT_EQ(column->minimumSize(), Vec2UI(10, 33)); // 0 + 30 and a gap of min(8, 30 / 10)
    shown.set(1);
    EXPECT_EQ(column->minimumSize(), Vec2UI(200, 85)); // 50 + 30 + 5
    shown.set(0);
    EXPECT_EQ(column->minimumSize(), Vec2UI(10, 33));

    // Spacer: its size, no stretch.
    GuiImplPtr const sp = VY_LOCAL::made(guiSpacer(10, 5));
    EXPECT_EQ(sp->minimumSize(), Vec2UI(10, 5));
    EXPECT_EQ(sp->stretchWanted(), GuiStretch{});

    // Null children are refused when the implementation is made.
    EXPECT_INTERNAL_CHECK_IN(guiGroupbox("x", nullptr)->makeImpl(), "VyGuiContainers.cpp");
    EXPECT_INTERNAL_CHECK_IN(guiSplitH({guiSpacer(1, 1), nullptr})->makeImpl(), "VyGuiContainers.cpp");
    EXPECT_INTERNAL_CHECK_IN(guiSelect(sel, {})->makeImpl(), "VyGuiContainers.cpp");
    EXPECT_INTERNAL_CHECK_IN(guiSplitAdj(true, guiSpacer(1, 1), nullptr)->makeImpl(), "VyGuiContainers.cpp");
}

TEST_F(GuiTree, DynamicPaneRebuildsOnChange)
{
    IPT<int> const count = makeIPT(1);
    int builds = 0;
    GuiPtr const dyn = guiDynamic(
        [count, &builds]() {
            ++builds;
            GuiPtrs buttons;
            for (int ii = 0; ii < count.cref(); ++ii)
                buttons.push_back(guiButton("b", [] {}));
            return guiSplitH(buttons);
        },
        makeDirtyFlag(count.node));
    GuiImplPtr const impl = VY_LOCAL::made(dyn, "D");
    impl->place(Vec2I(1, 2), Vec2UI(300, 30));
    GuiDynamicWin & dw = dynamic_cast<GuiDynamicWin &>(*impl);
    EXPECT_EQ(VY_LOCAL::implAs<GuiButtonHeadless>(dw.child).store, String8("D"));
    impl->refreshIfChanged(); // the flag is dirty at birth: one rebuild
    count.set(2);
    impl->refreshIfChanged();
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(impl->minimumSize(), Vec2UI(188, 24));
    GuiSplitWin & row = dynamic_cast<GuiSplitWin &>(*dw.child);
    EXPECT_TRUE(VY_LOCAL::implAs<GuiButtonHeadless>(row.impls.m_data[1]).made);
    EXPECT_EQ(VY_LOCAL::implAs<GuiButtonHeadless>(row.impls.m_data[0]).position, Vec2I(1, 2));
    impl->refreshIfChanged();
    EXPECT_EQ(builds, 3);
}

TEST_F(GuiTree, ControlsFollowTheirInputs)
{
    IPT<bool> const flag = makeIPT(false);
    GuiImplPtr const box = VY_LOCAL::made(guiCheckbox("Check", flag));
    auto & cb = VY_LOCAL::implAs<GuiCheckboxHeadless>(box);
    cb.click();
    EXPECT_TRUE(flag.cref());
    EXPECT_FALSE(cb.checked); // the mark follows the getter at the next pass
    box->refreshIfChanged();
    EXPECT_TRUE(cb.checked);
    flag.set(false); // changed by other code, e.g. a settings reset
    box->refreshIfChanged();
    EXPECT_FALSE(cb.checked);

    IPT<size_t> const sel = makeIPT<size_t>(2);
    GuiImplPtr const radio = VY_LOCAL::made(guiRadio({"one", "two", "three"}, sel));
    auto & rb = VY_LOCAL::implAs<GuiRadioHeadless>(radio);
    EXPECT_EQ(rb.current, 2u);
    EXPECT_EQ(radio->minimumSize(), Vec2UI(80, 84));
    rb.click(0);
    EXPECT_EQ(sel.cref(), 0u);
    rb.click(9); // not below the number of labels: 0
    EXPECT_EQ(sel.cref(), 0u);
    radio->refreshIfChanged();
    EXPECT_EQ(rb.current, 0u);

    IPT<double> const val = makeIPT(0.0);
    GuiImplPtr const slider = VY_LOCAL::made(guiSlider(val, "Level", Mat<double, 1, 2>(-1.0, 1.0), 0.5));
    auto & sl = VY_LOCAL::implAs<GuiSliderHeadless>(slider);
    EXPECT_EQ(sl.thumb, 500);
    sl.moveThumb(750);
    EXPECT_EQ(val.cref(), 0.5);
    int writes = 0;
    OPT<int> const watch = link1<double, int>(val, [&writes](double const &) { return ++writes; });
    watch.cref();
    sl.moveThumb(750); // the same position again: no write
    watch.cref();
    EXPECT_EQ(writes, 1);
    val.set(-1);
    slider->refreshIfChanged();
    EXPECT_EQ(sl.thumb, 0);
    val.set(5); // outside the range: the thumb at the nearer end, the value untouched
    slider->refreshIfChanged();
    EXPECT_EQ(sl.thumb, 1000);
    EXPECT_EQ(val.cref(), 5.0);

    IPT<String8> const content = makeIPT(String8("hello"));
    GuiImplPtr const text = VY_LOCAL::made(guiTextSized(content, 40, 3));
    EXPECT_EQ(text->minimumSize(), Vec2UI(323, 49));
    content.set("bye");
    text->refreshIfChanged();
    EXPECT_EQ(VY_LOCAL::implAs<GuiTextHeadless>(text).text, String8("bye"));
    EXPECT_INTERNAL_CHECK_IN(guiTextSized(content, 0, 3)->makeImpl(), "VyGuiHeadless.cpp");
}

TEST_F(GuiTree, EditBoxFocusProtocol)
{
    IPT<double> const val = makeIPT(0.5);
    GuiImplPtr const impl = VY_LOCAL::made(guiTextEditFixed(val, Mat<double, 1, 2>(0.0, 1.0), 2));
    auto & edit = VY_LOCAL::implAs<GuiTextEditHeadless>(impl);
    EXPECT_EQ(edit.text, String8("0.50"));
    EXPECT_EQ(impl->minimumSize(), Vec2UI(50, 22));
    // Typing applies nothing until the number is complete: Enter applies it and shows the
    // value held.
    int numWrites = 0;
    OPT<int> const counted = link1<double, int>(val, [&numWrites](double) { return ++numWrites; });
    counted.cref();
    edit.focus();
    for (char const * typed : {"-", "-8", "-8.", "-8.0", "-8.01"})
        edit.changed(typed);
    counted.cref();
    EXPECT_EQ(val.cref(), 0.5);
    EXPECT_EQ(numWrites, 1);
    edit.changed("0.9");
    edit.enter();
    EXPECT_EQ(val.cref(), 0.9);
    EXPECT_EQ(edit.text, String8("0.90"));
    EXPECT_EQ(edit.told, GuiTextVerdict{});
    // Text that is not one number is refused on Enter: the value stays, the text stays in
    // the box with the reason beside it until typing again.
    for (char const * typed : {"-8.01.2", "12 cm"}) {
        edit.changed(typed);
        edit.enter();
        EXPECT_EQ(val.cref(), 0.9) << typed;
        EXPECT_EQ(edit.text, String8(typed));
        EXPECT_NE(edit.told.refusal.as_utf8().find("Type a number from 0.00 to 1.00."), std::string::npos) << typed;
        EXPECT_EQ(edit.told.note, String8()) << typed;
    }
    counted.cref();
    EXPECT_EQ(numWrites, 2);
    edit.changed("12 c");
    EXPECT_EQ(edit.told, GuiTextVerdict{});
    // A number outside the range is set to the nearer end: the box shows the value held and
    // says so.
    edit.changed("7");
    edit.enter();
    EXPECT_EQ(val.cref(), 1.0);
    EXPECT_EQ(edit.text, String8("1.00"));
    EXPECT_EQ(edit.told.refusal, String8());
    EXPECT_EQ(edit.told.note, String8("\"7\" is outside the range: set to 1.00.\nType a number from 0.00 to 1.00."));
    counted.cref();
    EXPECT_EQ(numWrites, 3);
    edit.changed("7x");
    val.set(0.25); // arrives while focused: not shown
    impl->refreshIfChanged();
    EXPECT_EQ(edit.text, String8("7x"));
    edit.blur(); // refuses the text, says why and shows the held value again
    EXPECT_EQ(edit.text, String8("0.25"));
    EXPECT_EQ(val.cref(), 0.25);
    EXPECT_EQ(edit.told.refusal, String8("\"7x\" is not a number.\nType a number from 0.00 to 1.00."));
    // Leaving the box with a number below the range sets the lower end and says so.
    edit.focus();
    edit.changed("-3");
    edit.blur();
    EXPECT_EQ(val.cref(), 0.0);
    EXPECT_EQ(edit.text, String8("0.00"));
    EXPECT_NE(edit.told.note.as_utf8().find("set to 0.00."), std::string::npos);
    // Leaving the box applies a complete number.
    edit.focus();
    edit.changed("0.6");
    EXPECT_EQ(val.cref(), 0.0);
    edit.blur();
    EXPECT_EQ(val.cref(), 0.6);
    EXPECT_EQ(edit.text, String8("0.60"));
    val.set(0.75);
    impl->refreshIfChanged();
    EXPECT_EQ(edit.text, String8("0.75"));

    IPT<String8> const str = makeIPT(String8(""));
    GuiImplPtr const free = VY_LOCAL::made(guiTextEdit(str));
    auto & fe = VY_LOCAL::implAs<GuiTextEditHeadless>(free);
    int writes = 0;
    OPT<int> const watch = link1<String8, int>(str, [&writes](String8 const &) { return ++writes; });
    watch.cref();
    fe.focus();
    for (char const * typed : {"a", "ab", "ab", "abc"}) {
        fe.changed(typed);
        watch.cref();
    }
    EXPECT_EQ(str.cref(), String8("abc"));
    EXPECT_EQ(writes, 4); // once at first, then once per change of the text
}

TEST_F(GuiTree, SelectKeepingItsChoicesMadeHidesAndShowsThem)
{
    // Each choice is made once, then hidden and shown, never made again (its store and
    // the place of the select kept); unmaking the select unmakes them all. The choices not
    // shown are made hidden ahead, one per refresh, so that choosing one makes no windows.
    IPT<size_t> const sel = makeIPT<size_t>(0);
    GuiImplPtr const select = VY_LOCAL::made(
        guiSelect(sel, {guiButton("a", [] {}), guiButton("b", [] {}), guiButton("c", [] {})}, true), "K");
    GuiSelectWin & sw = dynamic_cast<GuiSelectWin &>(*select);
    auto & first = VY_LOCAL::implAs<GuiButtonHeadless>(sw.impls[0]);
    auto & second = VY_LOCAL::implAs<GuiButtonHeadless>(sw.impls[1]);
    auto & third = VY_LOCAL::implAs<GuiButtonHeadless>(sw.impls[2]);
    select->place(Vec2I(3, 4), Vec2UI(50, 60));
    EXPECT_TRUE(first.made && first.shown);
    EXPECT_FALSE(second.made || third.made);
    select->refreshIfChanged();
    EXPECT_TRUE(second.made);
    EXPECT_FALSE(second.shown || third.made);
    EXPECT_EQ(second.store, String8("K_1"));
    sel.set(1);
    select->refreshIfChanged();
    EXPECT_TRUE(third.made);
    EXPECT_FALSE(third.shown);
    EXPECT_TRUE(first.made);
    EXPECT_FALSE(first.shown);
    EXPECT_TRUE(second.made && second.shown);
    EXPECT_EQ(second.store, String8("K_1"));
    EXPECT_EQ(second.position, Vec2I(3, 4));
    second.store = "made once";
    select->place(Vec2I(5, 6), Vec2UI(70, 80));
    sel.set(0);
    select->refreshIfChanged();
    EXPECT_TRUE(first.shown);
    EXPECT_EQ(first.position, Vec2I(5, 6)); // placed where the select is now
    EXPECT_TRUE(second.made);
    EXPECT_FALSE(second.shown);
    sel.set(1);
    select->refreshIfChanged();
    EXPECT_TRUE(second.shown);
    EXPECT_EQ(second.store, String8("made once"));
    select->unmakeWin();
    EXPECT_FALSE(first.made || second.made || third.made);
}

TEST_F(GuiTree, TabsRememberTheSelectedTab)
{
    String8 const dir = testScratchDir("LibVyBase");
    auto makeTabs = [] {
        return guiTabs({guiTab("A", guiSpacer(300, 100), true), guiTab("B", guiSpacer(200, 200), true),
                        guiTab("C", guiButton("c", [] {}), false)});
    };
    struct Case
    {
        char const * file;
        uint32_t selected;
    };
    // A file that holds no tab of these gives the first tab and one warning.
    for (Case const & cc : {Case{"2", 2}, Case{"3", 0}, Case{"-1", 0}, Case{"nan", 0}, Case{"x", 0}, Case{"", 0}}) {
        saveRawString(cc.file, dir + "T_currPane.txt", false);
        VY_LOCAL::WarningCount const log;
        GuiImplPtr const impl = VY_LOCAL::made(makeTabs(), dir + "T_");
        EXPECT_EQ(VY_LOCAL::implAs<GuiTabsHeadless>(impl).current, cc.selected) << cc.file;
        EXPECT_EQ(log.count(), cc.selected == 2 ? 0u : 1u) << cc.file << log.text.str();
    }
    {
        GuiImplPtr const impl = VY_LOCAL::made(makeTabs(), dir + "T_");
        EXPECT_EQ(impl->minimumSize(), Vec2UI(310, 247));
        impl->place(Vec2I(0, 0), Vec2UI(400, 300));
        auto & tabs = VY_LOCAL::implAs<GuiTabsHeadless>(impl);
        auto & third = VY_LOCAL::implAs<GuiButtonHeadless>(tabs.panes[2]);
        tabs.select(2);
        EXPECT_TRUE(third.made);
        EXPECT_EQ(third.store, dir + "T__2");
        EXPECT_EQ(third.position, Vec2I(2, 37));
        tabs.select(1);
        EXPECT_FALSE(third.made);
    }
    EXPECT_EQ(loadRawString(dir + "T_currPane.txt"), String8("1"));
}

TEST_F(GuiTree, AdjustableSplitSavesItsRatio)
{
    String8 const dir = testScratchDir("LibVyBase");
    auto makeSplit = [] { return guiSplitAdj(true, VY_LOCAL::sized(100, 50), VY_LOCAL::sized(200, 80)); };
    for (char const * bad : {"0", "1", "-0.25", "text"}) {
        saveRawString(bad, dir + "Psplit.txt", false);
        VY_LOCAL::WarningCount const log;
        GuiImplPtr const impl = VY_LOCAL::made(makeSplit(), dir + "P");
        EXPECT_EQ(VY_LOCAL::implAs<GuiSplitAdjHeadless>(impl).ratio, 0.5) << bad;
        EXPECT_EQ(log.count(), 1u) << bad;
    }
    saveRawString("0.25", dir + "Psplit.txt", false);
    {
        GuiImplPtr const impl = VY_LOCAL::made(makeSplit(), dir + "P");
        auto & split = VY_LOCAL::implAs<GuiSplitAdjHeadless>(impl);
        EXPECT_EQ(split.ratio, 0.25);
        EXPECT_EQ(impl->minimumSize(), Vec2UI(311, 84));
        impl->place(Vec2I(0, 0), Vec2UI(803, 90));
        EXPECT_EQ(VY_LOCAL::implAs<GuiHeadlessBase>(split.first).size, Vec2UI(200, 90));
        EXPECT_EQ(VY_LOCAL::implAs<GuiHeadlessBase>(split.second).position, Vec2I(203, 0));
        split.drag(200);
        EXPECT_EQ(split.ratio, 0.5);
        // Narrowed until the second pane's minimum clamps the division.
        impl->place(Vec2I(0, 0), Vec2UI(403, 90));
        EXPECT_EQ(VY_LOCAL::implAs<GuiHeadlessBase>(split.second).size, Vec2UI(204, 90));
        // Squeezed to nothing: no negative sizes, and the ratio stays valid.
        for (uint32_t width : {3u, 2u, 1u}) {
            impl->place(Vec2I(0, 0), Vec2UI(width, 90));
            split.drag(5);
            EXPECT_GT(split.ratio, 0.0);
            EXPECT_LT(split.ratio, 1.0);
        }
    }
    std::optional<double> const saved = guiParseSplitRatio(loadRawString(dir + "Psplit.txt"));
    ASSERT_TRUE(saved);
    EXPECT_DOUBLE_EQ(*saved, 196.0 / 400.0);
}

// A ratio saved while the window was squeezed would keep a pane below its minimum at
// every size: it is judged at the first size that holds both panes' minimums (the panes
// need 104 and 204 of the 800 shared pixels at 803 wide, 308 of 300 at 303 wide).
TEST_F(GuiTree, AdjustableSplitRefusesARestoredRatioThatSqueezesAPane)
{
    String8 const dir = testScratchDir("LibVyBase");
    struct Case
    {
        char const * file;
        std::vector<uint32_t> widths; // placed at these widths in turn
        double ratio;                 // the ratio used at the end
        uint32_t firstWidth;          // the first pane's width at the end
        size_t warnings;
    };
    Case const cases[] = {
        {"0.25", {803}, 0.25, 200, 0},
        {"0.13", {803}, 0.13, 104, 0},           // exactly the first pane's minimum
        {"0.05", {803}, 0.5, 400, 1},            // the first pane below its minimum
        {"0.9", {803}, 0.5, 400, 1},             // the second pane below its minimum
        {"0.745", {803}, 0.745, 596, 0},         // exactly the second pane's minimum
        {"0.05", {303, 803}, 0.5, 400, 1},       // judged only where both minimums fit
        {"0.05", {803, 303, 803}, 0.32, 256, 1}, // once: then narrowed and widened
        {"0.9", {200, 100}, 0.9, 0, 0},          // never judged: too narrow throughout
        {"half", {803}, 0.5, 400, 1},            // not a number
        {"", {803}, 0.5, 400, 1},                // empty
    };
    for (Case const & cc : cases) {
        saveRawString(cc.file, dir + "Qsplit.txt", false);
        VY_LOCAL::WarningCount const log;
        GuiImplPtr const impl =
            VY_LOCAL::made(guiSplitAdj(true, VY_LOCAL::sized(100, 50), VY_LOCAL::sized(200, 80)), dir + "Q");
        auto & split = VY_LOCAL::implAs<GuiSplitAdjHeadless>(impl);
        for (uint32_t width : cc.widths)
            impl->place(Vec2I(0, 0), Vec2UI(width, 90));
        std::string const what = std::string(cc.file) + " at " + std::to_string(cc.widths.size()) + " widths";
        if (cc.firstWidth != 0) {
            EXPECT_DOUBLE_EQ(split.ratio, cc.ratio) << what;
            EXPECT_EQ(VY_LOCAL::implAs<GuiHeadlessBase>(split.first).size[0], cc.firstWidth) << what;
        }
        EXPECT_EQ(log.count(), cc.warnings) << what << log.text.str();
        if (cc.warnings) {
            EXPECT_NE(log.text.str().find("Window state out of range, default used"), std::string::npos);
        }
    }
    // Made again (a page shown a second time): the ratio of the drag stays, and a bad file
    // has warned once.
    {
        saveRawString("x", dir + "Qsplit.txt", false);
        VY_LOCAL::WarningCount const log;
        GuiImplPtr const impl =
            VY_LOCAL::made(guiSplitAdj(true, VY_LOCAL::sized(100, 50), VY_LOCAL::sized(200, 80)), dir + "Q");
        auto & split = VY_LOCAL::implAs<GuiSplitAdjHeadless>(impl);
        impl->place(Vec2I(0, 0), Vec2UI(803, 90));
        split.drag(80);
        double const dragged = split.ratio;
        EXPECT_DOUBLE_EQ(dragged, 0.6);
        impl->unmakeWin();
        impl->makeWin(nullptr, 0, dir + "Q", 0, true);
        impl->place(Vec2I(0, 0), Vec2UI(803, 90));
        EXPECT_DOUBLE_EQ(split.ratio, dragged);
        EXPECT_EQ(log.count(), 1u) << log.text.str();
    }
    // A drag before the split had a size to judge at is the user's choice: no warning.
    saveRawString("0.9", dir + "Qsplit.txt", false);
    VY_LOCAL::WarningCount const log;
    GuiImplPtr const impl =
        VY_LOCAL::made(guiSplitAdj(true, VY_LOCAL::sized(100, 50), VY_LOCAL::sized(200, 80)), dir + "Q");
    impl->place(Vec2I(0, 0), Vec2UI(303, 90));
    VY_LOCAL::implAs<GuiSplitAdjHeadless>(impl).drag(-10);
    impl->place(Vec2I(0, 0), Vec2UI(803, 90));
    EXPECT_EQ(log.count(), 0u) << log.text.str();
}

TEST_F(GuiTree, ScrollingListShowsTheRowsInView)
{
    IPT<int> const rowsWanted = makeIPT(3);
    GuiPtrs rowsA;
    for (uint32_t hh : {30u, 40u, 50u})
        rowsA.push_back(guiSpacer(60, hh));
    auto scroll = std::make_shared<GuiSplitScroll>();
    scroll->updateFlag = makeDirtyFlag(rowsWanted.node);
    scroll->getPanes = [rowsA, rowsWanted]() { return GuiPtrs(rowsA.begin(), rowsA.begin() + rowsWanted.cref()); };
    scroll->spacing = 10;
    GuiImplPtr const impl = VY_LOCAL::made(scroll, "L");
    auto & list = VY_LOCAL::implAs<GuiSplitScrollHeadless>(impl);
    EXPECT_EQ(impl->minimumSize(), Vec2UI(76, 256));
    EXPECT_EQ(impl->stretchWanted(), (GuiStretch{false, true}));
    impl->place(Vec2I(0, 0), Vec2UI(200, 60));
    EXPECT_EQ(list.rowShown, (std::vector<bool>{true, true, false}));
    list.scroll(GuiScrollRequest::lineDown);
    EXPECT_EQ(list.scrollPos, 20);
    list.scroll(GuiScrollRequest::pageDown);
    EXPECT_EQ(list.scrollPos, 80);
    EXPECT_EQ(list.rowShown, (std::vector<bool>{false, true, true}));
    list.scroll(GuiScrollRequest::bottom);
    EXPECT_EQ(list.scrollPos, 91);
    rowsWanted.set(1);
    impl->refreshIfChanged();
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.scrollPos, 0);
    EXPECT_EQ(list.rowShown, (std::vector<bool>{true}));
}

TEST_F(GuiTree, HeadlessDialogs)
{
    guiHeadlessDialogs() = GuiHeadlessDialogs{};
    showMessageBox("Caption", "Text");
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), 1u);
    EXPECT_EQ(guiHeadlessDialogs().messages[0].text, String8("Text"));
    guiHeadlessDialogs().saveAnswers = {String8("out.obj")};
    EXPECT_EQ(saveFileDialog("Mesh", "obj"), String8("out.obj"));
    EXPECT_EQ(saveFileDialog("Mesh", "obj"), std::nullopt);
    EXPECT_INTERNAL_CHECK_IN(saveFileDialog("Mesh", ""), "VyGuiDialogs.cpp");
    EXPECT_TRUE(guiDialogProgress("Job", 10, [](GuiProgressTick const & tick) {
        for (int ii = 0; ii < 10; ++ii)
            tick(true);
    }));
}
