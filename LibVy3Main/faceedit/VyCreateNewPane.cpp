/*
 * Builds the pane that replaces the current face with a random or an average one. The choices and
 * slider values live in saved nodes, which the widgets edit and the two button callbacks read when
 * pressed. Both callbacks write the coordinate and then clear the detail texture, so no detail of
 * the former face stays on the new one.
 */
#include "faceedit/VyCreateNewPane.hpp"

#include "dataflow/VyDataflowSaved.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"

namespace Vy {

// Maps 0 to 2, 1 to 0 and 2 to 1, so "Any" comes first on the page but last in the control
// operations.
uint32_t genderTypeOfChoice(uint64_t choice) { return choice == 0 ? 2u : static_cast<uint32_t>(choice - 1); }

GuiPtr guiCreateNew(Sam3Controls const & controls, IPT<Sam3Coord> const & coord,
                    IPT<std::vector<uint8_t>> const & detail, String8 const & store)
{
    std::vector<String8> const races = raceGroupNames();
    std::vector<String8> const genders{"Any", "Male", "Female"};
    // The choice is passed on unchanged as the race group index, so the radio buttons must keep
    // the order of raceGroupNames().
    IPT<uint64_t> race = makeSavedIPTBounded(0, store + "RandomRace", races.size());
    IPT<uint64_t> gender = makeSavedIPTBounded(0, store + "RandomGend", genders.size());
    IPT<double> shapeSymm = makeSavedIPT(1.0, store + "ShapeSymmVar", false);
    IPT<double> shapeAsym = makeSavedIPT(1.0, store + "ShapeAsymVar", false);
    IPT<double> colorSymm = makeSavedIPT(1.0, store + "ColorSymmVar", false);
    // The callbacks copy what they capture; a pointer keeps them from copying the whole controls
    // object, which must therefore outlive the pane.
    Sam3Controls const * ctl = &controls;

    auto generate = [=]() {
        Sam3Coord & cc = coord.ref();
        cc = ctl->van.randomFace(static_cast<uint32_t>(race.cref()), genderTypeOfChoice(gender.cref()),
                                 static_cast<float>(shapeSymm.cref()), static_cast<float>(shapeAsym.cref()),
                                 static_cast<float>(colorSymm.cref()));
        detail.ref().clear();
    };
    auto average = [=]() {
        Sam3Coord & cc = coord.ref();
        // Works on the existing coordinate in place, whereas Generate assigns a new one.
        ctl->averageFace(cc, static_cast<uint32_t>(race.cref()), genderTypeOfChoice(gender.cref()));
        detail.ref().clear();
    };
    GuiTickLabels const caric{{0.0, "None"}, {1.0, "Typical"}, {2.0, "Caricature"}, {3.0, "Monster"}};
    GuiTickLabels const asym{{0.0, "None"}, {1.0, "Typical"}, {2.5, "Asymmetric"}, {4.0, "Warped"}};
    using Range = Mat<double, 1, 2>;
    GuiPtr random = guiSplitV({guiSlider(shapeSymm, "Symmetric Shape", Range(0.0, 3.0), 0.5, caric, {}, 30, false),
                               guiSlider(shapeAsym, "Asymmetric Shape", Range(0.0, 4.0), 0.5, asym, {}, 30, false),
                               guiSlider(colorSymm, "Symmetric Color", Range(0.0, 3.0), 0.5, caric, {}, 30, false),
                               guiButton("Generate", generate)});
    return guiSplitV({guiSplitH({guiGroupbox("Racial Group", guiRadio(races, race)),
                                 guiGroupbox("Gender", guiRadio(genders, gender))}),
                      guiButton("Set Average", average), guiGroupbox("Random", random)});
}

}
