/*
 * Turns persisted inputs into the RendOptions a renderer reads. A table describes the switches;
 * each row yields one saved input and one check box, and the inputs are collected into a vector
 * that is linked with the colour source and background colour to form the options. That node
 * becomes the receptor's source. The rest is layout: the flags choose which of the boxes already
 * made are placed in the panel, so a hidden switch still feeds its saved value into the options.
 */
#include "view3d/VyRendCtrls.hpp"

#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "view3d/VyBackgroundCtrls.hpp"
#include "view3d/VyLightingCtrls.hpp"

#include <algorithm>

namespace Vy {

namespace {
namespace VY_LOCAL {

// One row of the switch table: the value used when nothing is saved, the text added to the store
// prefix to name the setting, and the check box's label.
struct Switch
{
    bool def;
    char const * key;
    char const * label;
};

// The order must match the rows of the table below, since these values index the table, the boxes
// and the linked vector alike: facets is 3, the fourth row. numSwitches must stay last, as it
// gives the count.
enum SwitchIdx : size_t
{
    shiny,
    wireframe,
    flatShaded,
    facets,
    surfPoints,
    markedVerts,
    allVerts,
    twoSidedIdx,
    showAxes,
    numSwitches
};

}
}

GuiPtr makeRendCtrls(RPT<RendOptions> const & receptor, BackgroundImage const & background, String8 const & storePrefix,
                     bool detail, bool twoSided, bool points, IPT<bool> const * gpuChoice)
{
    // A new enumerator needs its row at the same position. Too few rows would still compile,
    // leaving zeroed ones at the end with null key and label.
    VY_LOCAL::Switch const table[VY_LOCAL::numSwitches] = {
        {false, "Shiny", "Shiny"},
        {false, "Wireframe", "Wireframe"},
        {false, "FlatShaded", "Flat Shaded"},
        {true, "Facets", "Facets"},
        {points, "SurfacePoints", "Surface Points"},
        {points, "MarkedVerts", "Marked Vertices"},
        {false, "AllVertices", "All Vertices"},
        {true, "TwoSided", "Two Sided"},
        {false, "ShowAxes", "Show origin and axes (red:X green:Y blue:Z)"},
    };
    std::vector<IPT<bool>> inputs;
    GuiPtrs boxes;
    for (VY_LOCAL::Switch const & sw : table) {
        // The key is part of the setting's stored name, so changing one loses the value users have
        // saved under it.
        inputs.push_back(makeSavedIPT<bool>(sw.def, storePrefix + sw.key, false));
        boxes.push_back(guiCheckbox(sw.label, inputs.back()));
    }
    OPT<std::vector<bool>> const switches = linkCollect(inputs);
    // The bound of 4 matches the four entries of albedoModeNames() and has to grow with them.
    IPT<uint64_t> const albedoMode = makeSavedIPTBounded(0, storePrefix + "albedoMode", 4);
    GuiVal<Vec3F> const bgColour = makeRgbSliders(storePrefix + "BgColor", 0.0f, 0.1);
    OPT<RendOptions> const options = link3<RendOptions, uint64_t, std::vector<bool>, Vec3F>(
        albedoMode, switches, bgColour.value,
        [](uint64_t const & mode, std::vector<bool> const & sw, Vec3F const & bg) {
            RendOptions o;
            o.albedoMode = uint32_t(mode);
            o.shiny = sw[VY_LOCAL::shiny];
            o.wireframe = sw[VY_LOCAL::wireframe];
            o.flatShaded = sw[VY_LOCAL::flatShaded];
            o.facets = sw[VY_LOCAL::facets];
            o.surfPoints = sw[VY_LOCAL::surfPoints];
            o.markedVerts = sw[VY_LOCAL::markedVerts];
            o.allVerts = sw[VY_LOCAL::allVerts];
            o.twoSided = sw[VY_LOCAL::twoSidedIdx];
            o.showAxes = sw[VY_LOCAL::showAxes];
            o.bgColor = bg;
            return o;
        });
    receptor.setSource(options);

    GuiPtrs shown = {boxes[VY_LOCAL::shiny]};
    if (detail)
        shown.insert(shown.end(), {boxes[VY_LOCAL::wireframe], boxes[VY_LOCAL::flatShaded], boxes[VY_LOCAL::facets],
                                   boxes[VY_LOCAL::allVerts]});
    if (twoSided)
        shown.push_back(boxes[VY_LOCAL::twoSidedIdx]);
    if (points)
        shown.insert(shown.end(), {boxes[VY_LOCAL::surfPoints], boxes[VY_LOCAL::markedVerts]});
    size_t const n = shown.size();
    // The first column takes the larger half, but at least two boxes if there are that many. Five
    // boxes split into 3 and 2, three into 2 and 1, and one or two stay in a single column.
    size_t const k = std::min(std::max<size_t>((n + 1) / 2, 2), n);
    GuiPtr columns = guiSplitV(GuiPtrs(shown.begin(), shown.begin() + k));
    if (k < n)
        columns = guiSplitH({columns, guiSplitV(GuiPtrs(shown.begin() + k, shown.end()))});

    std::vector<String8> const & names = albedoModeNames();
    // The radio shows only the first names of the list, so the order of albedoModeNames() decides
    // which sources a smaller panel offers.
    size_t const numModes = points ? 4 : (detail ? 3 : 2);
    GuiPtr const colour =
        guiGroupbox("Color", guiRadio(std::vector<String8>(names.begin(), names.begin() + numModes), albedoMode));
    GuiPtr row = guiSplitH({colour, guiSpacer(10, 0), guiSplitV({guiSpacer(0, 15), columns})});
    if (points)
        row = guiSplitV({row, boxes[VY_LOCAL::showAxes]});

    GuiPtrs rows = {guiGroupbox("Render", row), guiGroupbox("Background Color", bgColour.pane),
                    backgroundCtrls(background, storePrefix + "BgImage")};
    if (gpuChoice) {
        // The handle is copied because the radio's callbacks outlive this call, while the pointer
        // need not.
        IPT<bool> const wish = *gpuChoice;
        auto radio = std::make_shared<GuiRadio>();
        radio->labels = {"Direct3D 11.1 (transparency; only works if supported)",
                         "Direct3D 11.0 (no transparency; use if hair is not rendering)"};
        // Index 0, the first label, stands for true; getter and setter must keep the same mapping.
        radio->getter = [wish] { return wish.cref() ? 0u : 1u; };
        radio->setter = [wish](uint32_t idx) { wish.set(idx == 0); };
        rows.push_back(guiGroupbox("GPU Feature Level - restart program after selection", radio));
    }
    return guiSplitV(rows);
}

}
