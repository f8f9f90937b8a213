// The Genetic tab: "Generate" fills a 3 x 3 grid with the current face in the centre
// (cell 4) and eight random variations of it (mutateFace with the persisted "Variation"
// amount, 0.1 to 0.5, default 0.3); a click on a cell makes its face the current face.
// Cells are numbered x + 3 y. The thumbnails are captured from the Generate action with
// the face restored by a scope guard, so the face is bit for bit what it was, also when a
// capture raises; a capture handle without a function raises before any cell changes.
// A cell never filled (all zero) ignores clicks. GUI thread only.
#ifndef VY_GENETIC_PANE_HPP
#define VY_GENETIC_PANE_HPP

#include "face/VanControls.hpp"
#include "gui/VyGuiApi.hpp"
#include "view3d/VyGuiApi3d.hpp"

#include <array>

namespace Vy {

struct GeneticState
{
    IPT<Sam3Coord> coord;
    std::shared_ptr<Gui3d::Capture> capture;
    IPT<double> variation;
    std::array<IPT<Sam3Coord>, 9> cells;
    std::array<IPT<ImgRgba8>, 9> images;

    GeneticState(IPT<Sam3Coord> const & coordIn, std::shared_ptr<Gui3d::Capture> const & captureIn,
                 String8 const & store);

    void generate();
    void click(size_t cell);
};

GuiPtr sam3GuiGenetic(Sam3Controls const & controls, IPT<Sam3Coord> const & coord,
                      std::shared_ptr<Gui3d::Capture> const & capture, String8 const & store);

// The pane over its state.
GuiPtr sam3GuiGenetic(std::shared_ptr<GeneticState> const & state);

}

#endif
