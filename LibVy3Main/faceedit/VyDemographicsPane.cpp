/*
 * Builds the sliders that show and change the demographic properties of a face. No property has a
 * stored value of its own: a getter computes it from the shared coordinate and a setter writes the
 * change back into it, so moving one slider can move the others. A family fixes the range, ticks
 * and typing bounds of a kind of property, makeDemoRow turns family, getter and setter into a row
 * of widgets, and the make functions stack such rows into the group boxes of the final scrolling
 * pane.
 */
#include "faceedit/VyDemographicsPane.hpp"

#include "gui/VyGuiApiText.hpp"
#include "image/VyImgGrid.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

using Range = Mat<double, 1, 2>;

GuiTickLabels ticks(std::initializer_list<GuiTickLabel> list) { return GuiTickLabels(list); }

GuiGrid cell(GuiPtr const & pane) { return guiCell(pane); }

// Adds a column on the left, so rows stacked under one another should either all be labelled or
// all be plain.
GuiGrid labelled(String8 const & name, GuiGrid const & row) { return imgJoinRight(cell(guiText(name)), row); }

// Getter and setter over one coordinate operation.
DemoGetter getterOf(IPT<Sam3Coord> const & coord, std::function<float(Sam3Coord const &)> const & get)
{
    // The closure keeps its own handle and operation, because the widget calls it long after the
    // building function has returned.
    return [coord, get]() { return static_cast<double>(get(coord.cref())); };
}

DemoSetter setterOf(IPT<Sam3Coord> const & coord, std::function<void(Sam3Coord &, float)> const & set)
{
    // Writes through ref() into the shared coordinate, so the setter starts from its current state
    // and not from the one at building time.
    return [coord, set](double val) { set(coord.ref(), static_cast<float>(val)); };
}

// The "Shape", "Color", "Both" rows of the detailed layout, stacked.
GuiGrid detailedRows(GuiGrid const & shape, GuiGrid const & color, GuiGrid const & both)
{
    return imgStack(std::vector<GuiGrid>{labelled("Shape", shape), labelled("Color", color), labelled("Both", both)});
}

}
}

// The text field accepts more than the slider shows: an age of 72 can be typed although the slider
// ends at 65. The other families have wider typing bounds as well.
DemoSliderFamily demoAgeFamily()
{
    VY_LOCAL::Range const range(15.0, 65.0);
    return DemoSliderFamily{range, 5.0, makeTickLabels(range, 10.0, 20.0), VY_LOCAL::Range(0.0, 99.99)};
}

DemoSliderFamily demoGenderFamily()
{
    return DemoSliderFamily{
        VY_LOCAL::Range(-3.0, 3.5), 1.0,
        VY_LOCAL::ticks({{-3.0, "Hypermale"}, {-1.0, "Male"}, {1.0, "Female"}, {3.0, "Hyperfemale"}}),
        VY_LOCAL::Range(-9.99, 9.99)};
}

DemoSliderFamily demoCaricatureFamily()
{
    return DemoSliderFamily{VY_LOCAL::Range(0.0, 3.0), 0.5,
                            VY_LOCAL::ticks({{0.0, "None"}, {1.0, "Typical"}, {2.0, "Caricature"}, {3.0, "Monster"}}),
                            VY_LOCAL::Range(0.0, 99.99)};
}

DemoSliderFamily demoAsymmetryFamily()
{
    return DemoSliderFamily{VY_LOCAL::Range(0.0, 4.0), 0.5,
                            VY_LOCAL::ticks({{0.0, "None"}, {1.0, "Typical"}, {2.5, "Asymmetric"}, {4.0, "Warped"}}),
                            VY_LOCAL::Range(0.0, 9.99)};
}

// "None" sits at -1 and not at 0, so the slider runs below it to -2 and a value of 0 already lies
// halfway to "Typical".
DemoSliderFamily demoRaceFamily()
{
    return DemoSliderFamily{VY_LOCAL::Range(-2.0, 3.0), 1.0,
                            VY_LOCAL::ticks({{-1.0, "None"}, {1.0, "Typical"}, {2.0, "Very"}}),
                            VY_LOCAL::Range(-99.99, 9.99)};
}

// Slider and text field share getter and setter but get separate dirty flags on the coordinate's
// node, so a change made through one of them, or through another row, refreshes both.
GuiGrid makeDemoRow(DemoSliderFamily const & family, IPT<Sam3Coord> const & coord, DemoGetter const & getter,
                    DemoSetter const & setter, bool edit, bool labels)
{
    auto slider = std::make_shared<GuiSlider>();
    slider->getter = getter;
    slider->setter = setter;
    slider->updateFlag = makeDirtyFlag(coord.node);
    slider->range = family.range;
    slider->tickSpacing = family.tickSpacing;
    // Rows of one family stacked together have the same scale, so callers ask for labels on the
    // bottom row alone.
    if (labels)
        slider->tickLabels = family.tickLabels;
    slider->sideMargin = 22;
    GuiGrid row = VY_LOCAL::cell(slider);
    // The field joins on the right as a further column; rows to be stacked need the same edit
    // setting to have equally many columns.
    if (edit)
        row = imgJoinRight(
            row, VY_LOCAL::cell(guiTextEditFixed(makeDirtyFlag(coord.node), getter, setter, family.editBounds, 2)));
    return row;
}

GuiGrid makeAgeRow(IPT<Sam3Coord> const & coord, DemoGetter const & getter, DemoSetter const & setter, bool edit,
                   bool labels)
{
    return makeDemoRow(demoAgeFamily(), coord, getter, setter, edit, labels);
}

GuiGrid makeGenderRow(IPT<Sam3Coord> const & coord, DemoGetter const & getter, DemoSetter const & setter, bool edit,
                      bool labels)
{
    return makeDemoRow(demoGenderFamily(), coord, getter, setter, edit, labels);
}

GuiGrid makeRaceRow(IPT<Sam3Coord> const & coord, DemoGetter const & getter, DemoSetter const & setter, bool edit,
                    bool labels)
{
    return makeDemoRow(demoRaceFamily(), coord, getter, setter, edit, labels);
}

// The simple layout is one labelled slider for the whole face; the detailed one adds separate
// shape and colour rows and text fields. The controls are kept by pointer, so they must outlive
// the pane.
GuiPtr makeAge(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, bool detailed)
{
    Sam3Controls const * ctl = &controls;
    DemoGetter const both = VY_LOCAL::getterOf(coord, [ctl](Sam3Coord const & cc) { return ctl->age(cc); });
    DemoSetter const setBoth = VY_LOCAL::setterOf(coord, [ctl](Sam3Coord & cc, float xx) { ctl->setAge(cc, xx); });
    if (!detailed)
        return guiSplit(makeAgeRow(coord, both, setBoth, false, true));
    // Part 0 lands in the "Shape" row and part 1 in the "Color" row. The helper may capture by
    // reference as it runs before the return, but the stored closures copy ctl and pp.
    auto part = [&](uint32_t pp) {
        return makeAgeRow(
            coord, VY_LOCAL::getterOf(coord, [ctl, pp](Sam3Coord const & cc) { return ctl->agePart(cc, pp); }),
            VY_LOCAL::setterOf(coord, [ctl, pp](Sam3Coord & cc, float xx) { ctl->setAgePart(cc, pp, xx); }), true,
            false);
    };
    return guiSplit(VY_LOCAL::detailedRows(part(0), part(1), makeAgeRow(coord, both, setBoth, true, true)));
}

// Same construction as makeAge, with the gender operations and scale.
GuiPtr makeGender(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, bool detailed)
{
    Sam3Controls const * ctl = &controls;
    DemoGetter const both = VY_LOCAL::getterOf(coord, [ctl](Sam3Coord const & cc) { return ctl->gender(cc); });
    DemoSetter const setBoth = VY_LOCAL::setterOf(coord, [ctl](Sam3Coord & cc, float xx) { ctl->setGender(cc, xx); });
    if (!detailed)
        return guiSplit(makeGenderRow(coord, both, setBoth, false, true));
    auto part = [&](uint32_t pp) {
        return makeGenderRow(
            coord, VY_LOCAL::getterOf(coord, [ctl, pp](Sam3Coord const & cc) { return ctl->genderPart(cc, pp); }),
            VY_LOCAL::setterOf(coord, [ctl, pp](Sam3Coord & cc, float xx) { ctl->setGenderPart(cc, pp, xx); }), true,
            false);
    };
    return guiSplit(VY_LOCAL::detailedRows(part(0), part(1), makeGenderRow(coord, both, setBoth, true, true)));
}

// Asymmetry has no shape and colour parts here, so the detailed layout differs only by the text
// field.
GuiPtr makeAsymmetry(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, bool detailed)
{
    Sam3Controls const * ctl = &controls;
    return guiSplit(makeDemoRow(
        demoAsymmetryFamily(), coord,
        VY_LOCAL::getterOf(coord, [ctl](Sam3Coord const & cc) { return ctl->asymmetry(cc); }),
        VY_LOCAL::setterOf(coord, [ctl](Sam3Coord & cc, float xx) { ctl->setAsymmetry(cc, xx); }), detailed, true));
}

// Returns a grid and not a finished pane, so that the caller can label the shape and colour rows
// and join them in one box.
GuiGrid makeCaricature(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, VanTypeE type, bool detailed,
                       bool labels)
{
    Sam3Controls const * ctl = &controls;
    return makeDemoRow(
        demoCaricatureFamily(), coord,
        VY_LOCAL::getterOf(coord, [ctl, type](Sam3Coord const & cc) { return ctl->caricature(cc, 0, type); }),
        VY_LOCAL::setterOf(coord, [ctl, type](Sam3Coord & cc, float xx) { ctl->setCaricature(cc, 0, type, xx); }),
        detailed, labels);
}

GuiPtr sam3GuiDemographics(Sam3Controls const & controls, IPT<Sam3Coord> coord, bool detailed)
{
    Sam3Controls const * ctl = &controls;
    GuiGrid const colorRow =
        VY_LOCAL::labelled("Color", makeCaricature(controls, coord, VanTypeE::color, detailed, true));
    // Built without tick labels because the colour row, joined below it, carries them for both.
    GuiGrid const shapeRow =
        VY_LOCAL::labelled("Shape", makeCaricature(controls, coord, VanTypeE::shape, detailed, false));
    GuiPtrs boxes{guiGroupbox("Age", makeAge(controls, coord, detailed)),
                  guiGroupbox("Gender", makeGender(controls, coord, detailed)),
                  guiGroupbox("Caricature", guiSplit(imgJoinBelow(shapeRow, colorRow))),
                  guiGroupbox("Asymmetry", makeAsymmetry(controls, coord, detailed))};
    std::vector<String8> const names = raceGroupNames();
    // Starts at 1, so group 0 gets no box; names is indexed by the same number and must hold at
    // least numRaceGroups entries.
    for (uint32_t rr = 1; rr < numRaceGroups; ++rr) {
        // The stored closures copy rr and part, since both are gone when the widgets call them;
        // capturing them by reference would leave dangling references.
        auto row = [&](uint32_t part, bool edit, bool labels) {
            return makeRaceRow(
                coord,
                VY_LOCAL::getterOf(
                    coord, [ctl, rr, part](Sam3Coord const & cc) { return ctl->van.raceMorph(0, rr, cc, part); }),
                VY_LOCAL::setterOf(
                    coord, [ctl, rr, part](Sam3Coord & cc, float xx) { ctl->van.setRaceMorph(0, rr, xx, cc, part); }),
                edit, labels);
        };
        // Part 2 is the combined value: it forms the "Both" row of the detailed layout and is the
        // single slider of the simple one.
        GuiGrid rows = detailed ? VY_LOCAL::detailedRows(row(0, true, false), row(1, true, false), row(2, true, true))
                                : row(2, false, true);
        boxes.push_back(guiGroupbox(names[rr], guiSplit(rows)));
    }
    return guiSplitScroll(boxes, 4);
}

}
