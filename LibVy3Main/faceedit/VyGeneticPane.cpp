/*
 * Offers random neighbours of the current face as a clickable grid of pictures. Generating builds
 * all nine faces first, has them rendered through the shared coordinate input, and then stores
 * faces and pictures under the same cell index. Clicking copies a stored face back into that
 * input, so the next generation starts from the chosen one. The widgets' callbacks share ownership
 * of one state object.
 */
#include "faceedit/VyGeneticPane.hpp"

#include "dataflow/VyDataflowSaved.hpp"
#include "faceedit/VyFaceSnapshot.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"

namespace Vy {

GeneticState::GeneticState(IPT<Sam3Coord> const & coordIn, std::shared_ptr<Gui3d::Capture> const & captureIn,
                           String8 const & store)
    : coord(coordIn), capture(captureIn), variation(makeSavedIPT(0.3, store + "Variation", false))
{
    // Each cell starts as a default coordinate, the value that click() takes to mean "nothing here
    // yet", with the grey picture to match.
    for (size_t ii = 0; ii < 9; ++ii) {
        cells[ii] = makeIPT(Sam3Coord());
        images[ii] = makeIPT(greyFaceThumb());
    }
}

void GeneticState::generate()
{
    Sam3Coord const centre = coord.cref();
    // The slider holds 0.1 .. 0.5; a restored amount outside it is held to it.
    double const vv = variation.cref();
    // The finite test comes first because clamping a NaN gives NaN back. A stored 0.7 becomes 0.5,
    // while NaN or infinity becomes 0.3.
    float const amount = static_cast<float>(std::isfinite(vv) ? std::clamp(vv, 0.1, 0.5) : 0.3);
    std::vector<Sam3Coord> faces(9);
    for (size_t ii = 0; ii < 9; ++ii)
        faces[ii] = ii == 4 ? centre : mutateFace(centre, amount);
    // Without a view to capture there is nothing to show: an internal error, raised before
    // any cell changes (the cells would otherwise stay grey without a word).
    VY_ASSERT_M(capture != nullptr, "3D view capture not available");
    std::vector<ImgRgba8> const thumbs = captureFaces(coord, *capture, faces);
    // Reached only when all nine captures have succeeded, so a failed run leaves the earlier faces
    // and pictures in place together.
    for (size_t ii = 0; ii < 9; ++ii) {
        cells[ii].set(faces[ii]);
        images[ii].set(thumbs[ii]);
    }
}

void GeneticState::click(size_t cell)
{
    VY_ASSERT(cell < 9);
    Sam3Coord const & face = cells[cell].cref();
    if (face == Sam3Coord())
        return; // never filled
    coord.set(face);
}

GuiPtr sam3GuiGenetic(Sam3Controls const &, IPT<Sam3Coord> const & coord,
                      std::shared_ptr<Gui3d::Capture> const & capture, String8 const & store)
{
    return sam3GuiGenetic(std::make_shared<GeneticState>(coord, capture, store));
}

GuiPtr sam3GuiGenetic(std::shared_ptr<GeneticState> const & state)
{
    using Range = Mat<double, 1, 2>;
    Range const range(0.1, 0.5);
    GuiGrid grid(3, 3, GuiPtr());
    // Cells run row by row: cell 5 lands at x = 5 % 3 = 2, y = 5 / 3 = 1, and the unchanged face,
    // cell 4, at the middle (1, 1).
    for (size_t ii = 0; ii < 9; ++ii)
        grid.xy(static_cast<unsigned>(ii % 3), static_cast<unsigned>(ii / 3)) =
            guiImage(state->images[ii], [state, ii](Vec2F) { state->click(ii); });
    return guiSplitV({guiText("Generate random variations around current (center) face. Click to view"),
                      guiSplitH({guiButton("Generate", [state]() { state->generate(); }),
                                 guiSlider(state->variation, "Variation", range, 0.1, makeTickLabels(range, 0.1, 0.1),
                                           {}, 5, false)}),
                      guiSplit(grid)});
}

}
