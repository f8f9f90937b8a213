// The pose panel: one slider per pose control (expression morph or joint angle) of a view's
// meshes, in a "FACS" tab for action units (names beginning with "AU") and a "Composite"
// tab for the others, with "Set All Zero", "Load File" and "Save File" (the expression
// settings file). GUI thread only.
#ifndef VY_POSE_CTRLS_HPP
#define VY_POSE_CTRLS_HPP

#include "gui/VyGuiApi.hpp"
#include "mesh/Vy3dMeshPose.hpp"

#include <map>

namespace Vy {

// Building the panel gives the map exactly one entry per definition: the value it held for
// that name when it had one (so rebuilding after a mesh edit keeps the values of controls
// that still exist), else the definition's neutral value.
GuiPtr cPoseControlW(NPT<std::vector<PoseDef>> const & defs, IPT<std::map<String8, float>> const & pose,
                     bool editBoxes);

// The map a panel over these definitions starts from.
std::map<String8, float> poseValuesFor(std::vector<PoseDef> const & defs, std::map<String8, float> const & previous);

// Whether a control goes to the "FACS" tab: at least two bytes, beginning with "AU".
bool isFacsName(String8 const & name);

}

#endif
