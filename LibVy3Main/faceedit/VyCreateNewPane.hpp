// The "New" page of the Create tab: a random face of a chosen race group and gender with
// adjustable variation ("Generate"), or the average face of that group and gender ("Set
// Average"). Both replace the coordinate and empty the detail texture. The choices are
// persisted under the store prefix: "RandomRace" (0..4), "RandomGend" (0 "Any", 1 "Male",
// 2 "Female"), "ShapeSymmVar", "ShapeAsymVar", "ColorSymmVar" (default 1.0 each).
// The controls are held by reference and must outlive the pane. GUI thread only.
#ifndef VY_CREATE_NEW_PANE_HPP
#define VY_CREATE_NEW_PANE_HPP

#include "face/VanControls.hpp"
#include "gui/VyGuiApi.hpp"

namespace Vy {

// The gender type of the control operations (0 male, 1 female, 2 either) for a gender
// choice (0 "Any", 1 "Male", 2 "Female").
uint32_t genderTypeOfChoice(uint64_t choice);

GuiPtr guiCreateNew(Sam3Controls const & controls, IPT<Sam3Coord> const & coord,
                    IPT<std::vector<uint8_t>> const & detail, String8 const & store);

}

#endif
