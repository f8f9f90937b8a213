// The pane makers: what each builds, what it shares, and what it refuses.
#include "core/VyNumberText.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "gui/VyGuiHeadless.hpp"
#include "image/VyImgGrid.hpp"

#include "VyTestSupport.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

GuiPtr spacer(uint32_t ww = 10, uint32_t hh = 10) { return guiSpacer(ww, hh); }

// A copy of the pane as its kind (copies share the children and handles).
template<class T>
T as(GuiPtr const & pane)
{
    // The cast gives null both for a null pane and for a pane of another kind, so the two end in
    // the same failure.
    T const * typed = dynamic_cast<T const *>(pane.get());
    if (typed == nullptr) {
        ADD_FAILURE() << "pane of another kind";
        // ADD_FAILURE records the failure but does not leave the function, so a value must still
        // be returned. This needs T to be default constructible.
        return T();
    }
    // Returned by value; callers bind the result to a const reference, which keeps the temporary
    // alive to the end of their scope.
    return *typed;
}

}
}

TEST(GuiApi, SplitsOfNoneOneAndManyPanes)
{
    // With no panes there is nothing to split, and the makers give a spacer of size zero rather
    // than a null pointer or an empty split.
    for (GuiPtr const & empty : {guiSplitH({}), guiSplitV({}), guiSplit(GuiGrid())}) {
        GuiSpacer const & sp = VY_LOCAL::as<GuiSpacer>(empty);
        EXPECT_EQ(sp.width, 0u);
        EXPECT_EQ(sp.height, 0u);
    }
    GuiPtr const one = VY_LOCAL::spacer();
    // A single pane comes back as the same pointer, with no split wrapped around it.
    EXPECT_EQ(guiSplitV({one}), one);
    EXPECT_EQ(guiSplitH({one}), one);
    EXPECT_EQ(guiSplit(guiCell(one)), one);

    GuiPtrs six;
    for (int ii = 0; ii < 6; ++ii)
        six.push_back(VY_LOCAL::spacer());
    // Width comes first: 3 columns by 2 rows takes exactly the six panes, and they keep their
    // order.
    GuiSplit const & grid = VY_LOCAL::as<GuiSplit>(guiSplit(GuiGrid(3, 2, six)));
    EXPECT_EQ(grid.panes.width(), 3u);
    EXPECT_EQ(grid.panes.height(), 2u);
    EXPECT_EQ(grid.panes.m_data, six);
    // A horizontal split is one row (2 by 1), a vertical split one column (1 by 2).
    EXPECT_EQ(VY_LOCAL::as<GuiSplit>(guiSplitH({six[0], six[1]})).panes.dims(), Vec2UI(2, 1));
    EXPECT_EQ(VY_LOCAL::as<GuiSplit>(guiSplitV({six[0], six[1]})).panes.dims(), Vec2UI(1, 2));
}

TEST(GuiApi, GridJoins)
{
    GuiPtr const aa = VY_LOCAL::spacer(), bb = VY_LOCAL::spacer(), cc = VY_LOCAL::spacer(), dd = VY_LOCAL::spacer();
    GuiGrid const row = imgJoinRight(guiCell(aa), guiCell(bb));
    EXPECT_EQ(row.dims(), Vec2UI(2, 1));
    GuiGrid const square = imgJoinBelow(row, imgJoinRight(guiCell(cc), guiCell(dd)));
    EXPECT_EQ(square.dims(), Vec2UI(2, 2));
    // Cells are stored row by row from the top, so the upper row (aa, bb) comes before the lower
    // one (cc, dd).
    EXPECT_EQ(square.m_data, (GuiPtrs{aa, bb, cc, dd}));
    EXPECT_EQ(imgStack(std::vector<GuiGrid>{row, row}).dims(), Vec2UI(2, 2));
    // An empty grid joins with anything and adds nothing, although its height differs from the
    // row's.
    EXPECT_EQ(imgJoinRight(GuiGrid(), row).m_data, row.m_data);
    EXPECT_TRUE(imgStack(std::vector<GuiGrid>{}).empty());
    // Joining to the right needs equal heights (here 1 and 2); joining below and stacking need
    // equal widths (here 1 and 2, then 2 and 1).
    EXPECT_INTERNAL_CHECK_IN(imgJoinRight(row, square), "VyImgGrid.hpp");
    EXPECT_INTERNAL_CHECK_IN(imgJoinBelow(guiCell(aa), row), "VyImgGrid.hpp");
    EXPECT_INTERNAL_CHECK_IN(imgStack(std::vector<GuiGrid>{row, guiCell(aa)}), "VyImgGrid.hpp");
}

TEST(GuiApi, TabsAndTabMargins)
{
    GuiPtr const pane = VY_LOCAL::spacer();
    // The last argument asks for margins: 5 at the sides, 10 above and none below.
    GuiTabDef const padded = guiTab("A", pane, true);
    EXPECT_EQ(padded.padLeft, 5u);
    EXPECT_EQ(padded.padRight, 5u);
    EXPECT_EQ(padded.padTop, 10u);
    EXPECT_EQ(padded.padBottom, 0u);
    GuiTabDef const plain = guiTab("B", pane, false);
    EXPECT_EQ(plain.padLeft + plain.padRight + plain.padTop + plain.padBottom, 0u);
    // Unlike a split, a tab pane with no tabs is refused instead of becoming a spacer.
    EXPECT_INTERNAL_CHECK_IN(guiTabs({}), "VyGuiApi.cpp");
    GuiTabs const & tabs = VY_LOCAL::as<GuiTabs>(guiTabs({padded}));
    // ASSERT rather than EXPECT, because the next lines index the first tab and must not run if it
    // is missing.
    ASSERT_EQ(tabs.tabs.size(), 1u);
    EXPECT_EQ(tabs.tabs[0].node, pane);
    EXPECT_EQ(tabs.tabs[0].label, String8("A"));
}

TEST(GuiApi, ScrollRowsAndSelectSharing)
{
    GuiPtrs six;
    for (int ii = 0; ii < 6; ++ii)
        six.push_back(VY_LOCAL::spacer());
    // The grid is 2 wide and 3 high, and each of its rows becomes one pane of the scroll list.
    GuiSplitScroll const & scroll = VY_LOCAL::as<GuiSplitScroll>(guiSplitScrollRows(GuiGrid(2, 3, six)));
    EXPECT_EQ(scroll.spacing, 0u);
    GuiPtrs const rows = scroll.getPanes();
    ASSERT_EQ(rows.size(), 3u);
    // Row yy starts at index 2 * yy, so row 1 holds panes 2 and 3.
    for (size_t yy = 0; yy < 3; ++yy)
        EXPECT_EQ(VY_LOCAL::as<GuiSplit>(rows[yy]).panes.m_data, (GuiPtrs{six[2 * yy], six[2 * yy + 1]}));
    // The fixed list's flag is dirty once, at birth.
    EXPECT_TRUE(scroll.updateFlag->checkUpdate());
    // The check above also cleared the flag, so a second one with no change in between reports
    // nothing.
    EXPECT_FALSE(scroll.updateFlag->checkUpdate());

    IPT<size_t> const sel = makeIPT<size_t>(0);
    GuiSelect const & select = VY_LOCAL::as<GuiSelect>(guiSelect(sel, {six[0], six[1]}));
    EXPECT_EQ(select.selection.node, sel.node);
    // Clears whatever the flag holds from its making, so that the check after the set can be true
    // only because of the new selection.
    select.updateFlag->checkUpdate();
    sel.set(1);
    EXPECT_TRUE(select.updateFlag->checkUpdate());
}

TEST(GuiApi, TextSizesFromTheText)
{
    struct Case
    {
        // The text, then the expected minimum width in characters and minimum height in lines.
        String8 text;
        uint32_t chars, lines;
    };
    // 20 characters in 40 bytes: the expected width of 20 shows that characters are counted, not
    // bytes.
    String8 twenty;
    for (int ii = 0; ii < 20; ++ii)
        twenty += String8("\xc3\xa9"); // e acute, two bytes
    // The width is the longest line held between 12 and 48 characters, and longer lines are
    // wrapped at 48. So 200 characters need 5 lines (4 * 48 = 192, with 8 left over), and 48 plus
    // 49 characters need 1 + 2 = 3. A carriage return and a line feed count as a break each, so
    // "one\r\ntwo\n" has 4 lines: one, an empty one, two and another empty one.
    for (Case const & cc :
         {Case{"", 12, 1}, Case{String8(std::string(200, 'x')), 48, 5},
          Case{String8(std::string(48, 'x') + "\n" + std::string(49, 'y')), 48, 3}, Case{"abcde", 12, 1},
          Case{"one\r\ntwo\n", 12, 4}, Case{twenty, 20, 1}, Case{"a\rb", 12, 2}}) {
        GuiText const & text = VY_LOCAL::as<GuiText>(guiText(cc.text));
        EXPECT_EQ(text.minWidthChars, cc.chars) << cc.text;
        EXPECT_EQ(text.minHeightLines, cc.lines) << cc.text;
        EXPECT_TRUE(text.rich);
        EXPECT_EQ(text.wantStretch, GuiStretch{});
    }
    // Given sizes are taken as they are; measured from its text, "x" would get 12 by 1.
    GuiText const & sized = VY_LOCAL::as<GuiText>(guiTextSized(makeIPT(String8("x")), 40, 3, GuiStretch{true, false}));
    EXPECT_EQ(sized.minWidthChars, 40u);
    EXPECT_EQ(sized.minHeightLines, 3u);
    EXPECT_TRUE(sized.rich);
    // The node holds a double, so reading it as text throws instead of converting the number.
    EXPECT_THROW_MSG(guiTextFromNode(NPT<String8>(makeIPT(1.0).node)), std::bad_any_cast, "any_cast");
}

TEST(GuiApi, TypedNumbersAreTakenClampedWithANoteOrRefusedWithTheReason)
{
    // What the box says: nothing (taken as typed), that the number was set to the nearer
    // end of the range, or why the text is refused.
    enum class Said
    {
        nothing,
        outside,
        unit,
        notNumber
    };
    struct Case
    {
        char const * text;
        // Empty when the text is refused; otherwise the value after it was brought into the range.
        std::optional<double> set;
        Said said;
    };
    Mat<double, 1, 2> const bounds(0.0, 1.0);
    // Spaces around a number are ignored. A number, a space and letters alone ("12 cm") counts as
    // a number with a unit, while "0.5x", "0.5 m2" and "0.25 m 3" are no numbers at all. "1e300"
    // fits a double and is set to the end of the range, but "1e999" overflows and is refused. The
    // "-0" case compares equal to plain zero, so it does not test the sign.
    for (Case const & cc : {Case{"0.5", 0.5, Said::nothing},       Case{"  0.75", 0.75, Said::nothing},
                            Case{"0.75 ", 0.75, Said::nothing},    Case{"1e-1", 0.1, Said::nothing},
                            Case{"0", 0.0, Said::nothing},         Case{"1", 1.0, Said::nothing},
                            Case{"-0", -0.0, Said::nothing},       Case{"2.", 1.0, Said::outside},
                            Case{"7", 1.0, Said::outside},         Case{"1e300", 1.0, Said::outside},
                            Case{"-3", 0.0, Said::outside},        Case{"-0.5", 0.0, Said::outside},
                            Case{"12 cm", {}, Said::unit},         Case{"0.25 m", {}, Said::unit},
                            Case{"abc", {}, Said::notNumber},      Case{"0.25 m 3", {}, Said::notNumber},
                            Case{"-8.01.2", {}, Said::notNumber},  Case{"0.5x", {}, Said::notNumber},
                            Case{"0.5 5", {}, Said::notNumber},    Case{"0.5 m2", {}, Said::notNumber},
                            Case{"\xc3\xa9", {}, Said::notNumber}, Case{"0.5\xc3\xa9", {}, Said::notNumber},
                            Case{"", {}, Said::notNumber},         Case{"-", {}, Said::notNumber},
                            Case{".", {}, Said::notNumber},        Case{"1e999", {}, Said::notNumber},
                            Case{"   ", {}, Said::notNumber},      Case{"nan", {}, Said::notNumber}}) {
        // Stays empty unless parseNumber calls back, which is how a refusal shows here. Both
        // readers are held to the same expected value.
        std::optional<double> got;
        parseNumber(cc.text, bounds, [&got](double val) { got = val; });
        EXPECT_EQ(got, cc.set) << cc.text;
        GuiTypedNumber const read = readTypedNumber(cc.text, bounds, [](double val) { return toStrFixed(val, 2); });
        EXPECT_EQ(read.value, cc.set) << cc.text;
        // Both kinds of message end with the range, written by the formatter passed in, hence the
        // two decimals.
        String8 const quoted = "\"" + String8(cc.text) + "\"", range = "\nType a number from 0.00 to 1.00.";
        String8 note, refusal;
        // Reading *cc.set is valid in this branch because each outside case in the table has a
        // value. For Said::nothing both strings stay empty, so the checks below also prove that
        // nothing is said.
        if (cc.said == Said::outside)
            note = quoted + " is outside the range: set to " + toStrFixed(*cc.set, 2) + "." + range;
        else if (cc.said == Said::unit)
            refusal = quoted + ": this box takes a number without a unit." + range;
        else if (cc.said == Said::notNumber)
            refusal = quoted + " is not a number." + range;
        EXPECT_EQ(read.note, note) << cc.text;
        EXPECT_EQ(read.refusal, refusal) << cc.text;
    }
    // The whole note, in the box's notation; a long text is quoted in part.
    EXPECT_EQ(readTypedNumber("12", Mat<double, 1, 2>(0.0, 10.0), [](double val) { return toStrFixed(val, 2); }).note,
              String8("\"12\" is outside the range: set to 10.00.\nType a number from 0.00 to 10.00."));
    // Of the 26 letters the first 21 are quoted, followed by three dots. The range reads 0 to 1
    // because this formatter writes no trailing zeros.
    EXPECT_EQ(
        readTypedNumber("abcdefghijklmnopqrstuvwxyz", bounds, [](double val) { return toStrGeneral(val, 3); }).refusal,
        String8("\"abcdefghijklmnopqrstu...\" is not a number.\nType a number from 0 to 1."));
}

TEST(GuiApi, NumericBoxesFormatAndWrite)
{
    // Both boxes edit this one input, so a write through either, or a direct set, shows in the
    // other.
    IPT<double> const val = makeIPT(0.1);
    GuiTextEdit const & fixed = VY_LOCAL::as<GuiTextEdit>(guiTextEditFixed(val, Mat<double, 1, 2>(0.0, 1.0), 3));
    // The 3 means decimals in the fixed box but significant digits here: 0.1 reads "0.100" there
    // and "0.1" here, and 1234567 becomes "1.23e+06".
    GuiTextEdit const & flt = VY_LOCAL::as<GuiTextEdit>(guiTextEditFloat(val, Mat<double, 1, 2>(0.0, 1e9), 3));
    EXPECT_EQ(fixed.minWidth, 50u);
    EXPECT_EQ(flt.minWidth, 80u);
    EXPECT_FALSE(fixed.wantStretchX);
    EXPECT_EQ(fixed.getter(), String8("0.100"));
    EXPECT_EQ(flt.getter(), String8("0.1"));
    // A direct set is not held to the boxes' ranges; those apply to typed text.
    val.set(1234567);
    EXPECT_EQ(flt.getter(), String8("1.23e+06"));
    val.set(3.14159);
    EXPECT_EQ(VY_LOCAL::as<GuiTextEdit>(guiTextEditFixed(val, Mat<double, 1, 2>(0.0, 9.0), 2)).getter(),
              String8("3.14"));
    // A value that rounds to zero shows no sign; a negative one that does not keeps it.
    for (double const tiny : {-0.0, -0.0004, -1e-300}) {
        val.set(tiny);
        EXPECT_EQ(fixed.getter(), String8("0.000")) << tiny;
    }
    // Rounds to -0.001 at three decimals, so the sign stays, whereas -0.0004 above rounds to zero
    // and loses it.
    val.set(-0.0006);
    EXPECT_EQ(fixed.getter(), String8("-0.001"));
    val.set(-0.0);
    EXPECT_EQ(flt.getter(), String8("0"));

    // Clears the marks left by the sets above, so the next check reports the setter's write alone.
    fixed.updateFlag->checkUpdate();
    EXPECT_TRUE(fixed.applyWhenComplete);
    EXPECT_TRUE(flt.applyWhenComplete);
    fixed.setter(" 0.25 ");
    EXPECT_EQ(val.cref(), 0.25);
    EXPECT_TRUE(fixed.updateFlag->checkUpdate());
    // Refused text leaves the value alone and does not mark the flag, so nothing is redrawn for
    // it.
    fixed.setter("abc");
    EXPECT_EQ(val.cref(), 0.25);
    EXPECT_FALSE(fixed.updateFlag->checkUpdate());
    // Applied as a box does (what it says in the box's own notation): refused with the
    // reason and not applied, taken, or set to the nearer end of the range with a note.
    GuiTextVerdict said = guiTextEditApply(fixed, "12 cm", "0.250");
    EXPECT_EQ(said.refusal,
              String8("\"12 cm\": this box takes a number without a unit.\nType a number from 0.000 to 1.000."));
    EXPECT_EQ(said.note, String8());
    EXPECT_EQ(val.cref(), 0.25);
    // Equal to a default verdict, which means neither a note nor a refusal.
    EXPECT_EQ(guiTextEditApply(fixed, "0.5", "0.250"), GuiTextVerdict{});
    EXPECT_EQ(val.cref(), 0.5);
    said = guiTextEditApply(flt, "2e9", "0.5");
    EXPECT_EQ(said.refusal, String8());
    EXPECT_EQ(said.note, String8("\"2e9\" is outside the range: set to 1e+09.\nType a number from 0 to 1e+09."));
    EXPECT_EQ(val.cref(), 1e9);
    // The last argument is how this box shows the 1e9 just written through the other one.
    said = guiTextEditApply(fixed, "-3", "1000000000.000");
    EXPECT_EQ(said.note, String8("\"-3\" is outside the range: set to 0.000.\nType a number from 0.000 to 1.000."));
    EXPECT_EQ(val.cref(), 0.0);
    // The text shown last is not applied again, whatever it holds.
    val.set(7.0);
    // The value 7 lies outside this box's range of 0 to 1, so applying the text would have set it
    // to 1. Because the typed text equals the text shown last, the value is left as it is.
    EXPECT_EQ(guiTextEditApply(fixed, "7.000", "7.000"), GuiTextVerdict{});
    EXPECT_EQ(val.cref(), 7.0);

    IPT<String8> const text = makeIPT(String8("start"));
    // Plain text is written through while still incomplete, such as "st" below; the number boxes
    // wait for complete input.
    GuiTextEdit const & edit = VY_LOCAL::as<GuiTextEdit>(guiTextEdit(text, true));
    EXPECT_EQ(edit.minWidth, 100u);
    EXPECT_TRUE(edit.wantStretchX);
    EXPECT_FALSE(edit.applyWhenComplete);
    // Reading the linked length first gives it a computed value of 5. The 2 read after the edit
    // then shows that the setter also makes dependent values update.
    OPT<size_t> const len = link1<String8, size_t>(text, [](String8 const & ss) { return ss.size(); });
    EXPECT_EQ(len.cref(), 5u);
    edit.setter("st");
    EXPECT_EQ(text.cref(), String8("st"));
    EXPECT_EQ(len.cref(), 2u);
}

TEST(GuiApi, TickLabels)
{
    auto values = [](GuiTickLabels const & ticks) {
        std::vector<std::string> out;
        for (GuiTickLabel const & tick : ticks)
            out.push_back(tick.label.as_utf8());
        return out;
    };
    using Strs = std::vector<std::string>;
    // Arguments are the range, the spacing and a basis that one tick must hit. Steps go both ways
    // from the basis while they stay in the range: from 20 by 10, the tick at 10 falls below 15
    // and the one at 70 lies above 65.
    EXPECT_EQ(values(makeTickLabels(Mat<double, 1, 2>(15.0, 65.0), 10, 20)), (Strs{"20", "30", "40", "50", "60"}));
    EXPECT_EQ(values(makeTickLabels(Mat<double, 1, 2>(-3.0, 3.5), 1, 0)), (Strs{"-3", "-2", "-1", "0", "1", "2", "3"}));
    // The basis is the upper end here, so the other ticks are found by stepping down from it.
    EXPECT_EQ(values(makeTickLabels(Mat<double, 1, 2>(0.0, 1.0), 0.25, 1)), (Strs{"0", "0.25", "0.5", "0.75", "1"}));
    // The neighbours of 5 would be -15 and 25, both outside, which leaves the basis alone.
    EXPECT_EQ(values(makeTickLabels(Mat<double, 1, 2>(0.0, 10.0), 20, 5)), (Strs{"5"}));
    EXPECT_EQ(values(makeTickLabels(Mat<double, 1, 2>(0.0, 1000.0), 1000, 1000)), (Strs{"0", "1e+03"}));
    EXPECT_EQ(makeTickLabels(Mat<double, 1, 2>(15.0, 65.0), 10, 20).front().value, 20.0);
    EXPECT_EQ(makeTickLabels(Mat<double, 1, 2>(0.0, 1.0), 0.5, 1).size(), 3u); // basis at hi is fine
    // Refused: a basis outside the range or NaN, and spacings that would loop for ever.
    for (double basis : {-0.1, 1.1, std::nan("")})
        EXPECT_INTERNAL_CHECK_IN(makeTickLabels(Mat<double, 1, 2>(0.0, 1.0), 0.25, basis), "VyGuiApiSlider.cpp");
    // At 1e6 a step of 1e-300 is lost in rounding, so the position would never move on; zero does
    // not move either.
    for (double spacing : {0.0, -1.0, std::nan(""), 1e-300})
        EXPECT_INTERNAL_CHECK_IN(makeTickLabels(Mat<double, 1, 2>(1e6, 2e6), spacing, 1e6), "VyGuiApiSlider.cpp");
    // With an infinite end the ticks would never run out.
    EXPECT_INTERNAL_CHECK_IN(makeTickLabels(Mat<double, 1, 2>(0.0, INFINITY), 1, 0), "VyGuiApiSlider.cpp");
}

TEST(GuiApi, SliderWithAndWithoutEdit)
{
    IPT<double> const val = makeIPT(0.0);
    GuiPtr const alone = guiSlider(val, "Age", Mat<double, 1, 2>(-1.0, 1.0), 0.5);
    GuiSlider const & slider = VY_LOCAL::as<GuiSlider>(alone);
    EXPECT_EQ(slider.sideMargin, 5u);
    EXPECT_EQ(slider.label, String8("Age"));
    slider.updateFlag->checkUpdate();
    slider.setter(0.5);
    EXPECT_EQ(val.cref(), 0.5);
    EXPECT_TRUE(slider.updateFlag->checkUpdate());

    // The final true adds a number box, giving a row with the slider on the left and the box on
    // the right; the 7 replaces the default side margin of 5.
    GuiSplit const & row = VY_LOCAL::as<GuiSplit>(guiSlider(val, "", Mat<double, 1, 2>(0.0, 2.0), 1, {}, {}, 7, true));
    ASSERT_EQ(row.panes.dims(), Vec2UI(2, 1));
    EXPECT_EQ(VY_LOCAL::as<GuiSlider>(row.panes.m_data[0]).sideMargin, 7u);
    GuiTextEdit const & box = VY_LOCAL::as<GuiTextEdit>(row.panes.m_data[1]);
    // Shows the 0.5 set through the first slider, since both are made over the same input.
    EXPECT_EQ(box.getter(), String8("0.50"));
    box.setter("1.5");
    EXPECT_EQ(val.cref(), 1.5);
    box.setter("5"); // outside the slider's range: set to its end
    EXPECT_EQ(val.cref(), 2.0);
}

TEST(GuiApi, CheckboxesRadiosAndLoadButton)
{
    IPT<bool> const aa = makeIPT(false), bb = makeIPT(true);
    // One label gives the checkbox itself, not a split with one cell.
    GuiCheckbox const & one = VY_LOCAL::as<GuiCheckbox>(guiCheckboxes({"A"}, {aa}));
    one.toggle();
    EXPECT_TRUE(aa.cref());
    OPT<int> const marks = link1<bool, int>(aa, [](bool const & vv) { return vv ? 1 : 0; });
    EXPECT_EQ(marks.cref(), 1);
    // Each toggle flips the current value, so two of them lead from true back to true.
    one.toggle();
    one.toggle();
    EXPECT_TRUE(aa.cref());
    // The same input may stand behind several boxes: the first and third both use aa.
    GuiSplit const & three = VY_LOCAL::as<GuiSplit>(guiCheckboxes({"A", "B", "C"}, {aa, bb, aa}));
    EXPECT_EQ(three.panes.dims(), Vec2UI(1, 3));
    EXPECT_EQ(VY_LOCAL::as<GuiCheckbox>(three.panes.m_data[1]).label, String8("B"));
    // Labels and inputs must match in number, here 0 against 1 and then 2 against 1.
    EXPECT_INTERNAL_CHECK_IN(guiCheckboxes({}, {aa}), "VyGuiApiCheckbox.cpp");
    EXPECT_INTERNAL_CHECK_IN(guiCheckboxes({"A", "B"}, {aa}), "VyGuiApiCheckbox.cpp");

    IPT<size_t> const sel = makeIPT<size_t>(2);
    GuiRadio const & radio = VY_LOCAL::as<GuiRadio>(guiRadio({"A", "B", "C"}, sel));
    EXPECT_EQ(radio.getter(), 2u);
    radio.setter(0);
    EXPECT_EQ(sel.cref(), 0u);
    EXPECT_INTERNAL_CHECK_IN(guiRadio({}, sel), "VyGuiApiRadio.cpp");
    GuiVal<String8> const labelled = guiRadioLabel({"A", "B", "C"}, sel);
    sel.set(1);
    EXPECT_EQ(labelled.value.cref(), String8("B"));
    // An index past the last label falls back to the first one instead of failing.
    sel.set(7);
    EXPECT_EQ(labelled.value.cref(), String8("A"));

    // The load button opens a file dialog, which the headless host answers from a prepared list,
    // so the host must be in place before the action runs.
    installGuiHeadless();
    IPT<String8> const path = makeIPT(String8("old"));
    GuiButton const & load = VY_LOCAL::as<GuiButton>(guiLoadButton("Load", "Images", {"jpg", "png"}, "photo", path));
    EXPECT_FALSE(load.wantStretchX);
    OPT<size_t> const len = link1<String8, size_t>(path, [](String8 const & ss) { return ss.size(); });
    // Reading the length computes it and leaves its node clean. Without this read, the dirty check
    // after the cancelled dialog would say nothing about whether the path was written.
    EXPECT_EQ(len.cref(), 3u);
    // Answers are used in order, one for each dialog: first a cancel, then a chosen path.
    guiHeadlessDialogs().openAnswers = {std::nullopt, String8("C:\\photos\\face.jpg")};
    load.action(); // cancelled: nothing written, nothing marked
    EXPECT_EQ(path.cref(), String8("old"));
    EXPECT_FALSE(len.node->dirty);
    load.action();
    EXPECT_EQ(path.cref(), String8("C:\\photos\\face.jpg"));
    EXPECT_INTERNAL_CHECK_IN(openFileDialog("Images", {}, ""), "VyGuiDialogs.cpp");
}

TEST(GuiApi, ImageFromNodeAndClicks)
{
    IPT<ImgRgba8> const img = makeIPT(ImgRgba8(4, 2, Rgba8(1)));
    GuiImage const & pic = VY_LOCAL::as<GuiImage>(guiImageFrom(img));
    EXPECT_EQ(pic.minSize.cref(), Vec2UI(4, 2));
    // Both kinds of redraw share one flag, so a check through either clears it for both.
    EXPECT_EQ(pic.updateErase, pic.updateNoErase);
    // Compares addresses: the pane shows the input's own picture, not a copy, and does not scale
    // it to the 100 by 100 asked for.
    EXPECT_EQ(pic.getDisp(Vec2UI(100, 100)).img, &img.cref());
    std::vector<Vec2F> clicks;
    // The handler keeps a reference to clicks, so that vector must outlive any call made through
    // the pane.
    GuiImage const & clicky = VY_LOCAL::as<GuiImage>(guiImage(img, [&clicks](Vec2F uv) { clicks.push_back(uv); }));
    // A click is mapped from the centre of its pixel to a fraction of the picture: in the 4 by 2
    // picture, (0, 0) gives 0.5 / 4 = 0.125 and 0.5 / 2 = 0.25. Pixel 7 gives 7.5 / 4 = 1.875, so
    // a handler can receive fractions above 1. These values are exact in a float, which allows the
    // plain equality checks.
    clicky.clickHandlers[0](Vec2I(0, 0));
    clicky.clickHandlers[0](Vec2I(3, 1));
    clicky.clickHandlers[0](Vec2I(7, 1)); // beside the picture: no range test
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0], Vec2F(0.125f, 0.25f));
    EXPECT_EQ(clicks[1], Vec2F(0.875f, 0.75f));
    EXPECT_EQ(clicks[2], Vec2F(1.875f, 0.75f));
    // A picture of size zero has no fractions to compute, so the handler is not called.
    img.set(ImgRgba8());
    clicky.clickHandlers[0](Vec2I(0, 0)); // an empty picture: nothing
    EXPECT_EQ(clicks.size(), 3u);
    // The function given fills slot 0; slot 1 stays unset, so it must be tested before it is
    // called.
    EXPECT_FALSE(clicky.clickHandlers[1]);
}

TEST(GuiApi, MakeImplNeedsAHost)
{
    // The makers are shared by the whole process, and another test may have installed the headless
    // ones already. Without clearing them the check below would depend on the order of the tests.
    clearGuiImplMakers();
    IPT<bool> const flag = makeIPT(false);
    // Describing a pane needs no host; one is needed when makeImpl turns it into a working
    // control.
    GuiPtr const box = guiCheckbox("B", flag);
    EXPECT_INTERNAL_CHECK_IN(box->makeImpl(), "VyGuiApi.cpp");
    installGuiHeadless();
    // Two independent implementations over the one shared input.
    GuiImplPtr const one = box->makeImpl(), two = box->makeImpl();
    EXPECT_NE(one, two);
    // The click writes the shared input and leaves the control's own checked state alone; that
    // state follows at its next refresh.
    guiHeadlessAs<GuiCheckboxHeadless>(one).click();
    EXPECT_TRUE(flag.cref());
    two->refreshIfChanged();
    EXPECT_TRUE(guiHeadlessAs<GuiCheckboxHeadless>(two).checked);
    EXPECT_FALSE(guiHeadlessAs<GuiCheckboxHeadless>(one).checked); // not refreshed yet
}
