/*
 * Builds a panel of rows that read and write one shared map from control name to value.
 * makePoseCtrls wraps the panel in a dynamic pane tied to the definitions node, and each build
 * first brings the map in line with the current definitions, because the rows look up their names
 * and require them to exist. Sliders, edit boxes, the zero button and file loading all write the
 * same input, whose dirty flags tell the widgets to refresh.
 */
#include "view3d/VyPoseCtrls.hpp"

#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "view3d/Vy3dDisplay.hpp"
#include "view3d/VyPoseFile.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

using PoseMap = std::map<String8, float>;

String8 const fileTypeName = "TXT expression settings file";

// The callbacks hold the name by value because def belongs to a list that may change while the row
// lives. They look the entry up on each call instead of keeping a reference into the map, since a
// rebuild replaces the map's contents.
GuiPtr poseRow(PoseDef const & def, IPT<PoseMap> const & pose, bool editBoxes)
{
    String8 const name = def.name;
    std::function<double()> const getter = [pose, name] {
        PoseMap const & map = pose.cref();
        auto const it = map.find(name);
        VY_ASSERT_M(it != map.end(), "pose control without a value: " + name);
        return double(it->second);
    };
    std::function<void(double)> const setter = [pose, name](double v) { pose.ref().at(name) = float(v); };
    auto slider = std::make_shared<GuiSlider>();
    slider->getter = getter;
    slider->setter = setter;
    slider->updateFlag = makeDirtyFlag(pose.node);
    slider->label = name;
    slider->range = Mat<double, 1, 2>(def.bounds[0], def.bounds[1]);
    slider->tickSpacing = 0.1;
    slider->sideMargin = 5;
    if (!editBoxes)
        return slider;
    // The box shares the slider's getter and setter, so both show and change the same map entry.
    GuiPtr const box = guiTextEditFixed(makeDirtyFlag(pose.node), getter, setter, Mat<double, 1, 2>(-1, 2), 2);
    return guiSplitH({slider, box});
}

}
}

bool isFacsName(String8 const & name) { return name.size() >= 2 && name.beginsWith("AU"); }

// Starting from an empty map is what drops names that are no longer defined. With previous values
// A = 0.5 and B = 1, and definitions A and C (neutral 0), the result is A = 0.5 and C = 0.
std::map<String8, float> poseValuesFor(std::vector<PoseDef> const & defs, std::map<String8, float> const & previous)
{
    VY_LOCAL::PoseMap ret;
    for (PoseDef const & def : defs) {
        auto const it = previous.find(def.name);
        ret[def.name] = it != previous.end() ? it->second : def.neutral;
    }
    return ret;
}

GuiPtr cPoseControlW(NPT<std::vector<PoseDef>> const & defsNode, IPT<VY_LOCAL::PoseMap> const & pose, bool editBoxes)
{
    std::vector<PoseDef> const & defs = defsNode.cref();
    VY_LOCAL::PoseMap next = poseValuesFor(defs, pose.cref());
    // This runs before the test for an empty list, so the map is also emptied when there are no
    // definitions.
    pose.ref() = std::move(next);
    if (defs.empty())
        return guiText("\nThe currently selected models contain no expression morphs.");
    // Writes 0 to each entry whatever neutral value its definition has.
    GuiPtr const zero = guiButton("Set All Zero", [pose] {
        for (auto & entry : pose.ref())
            entry.second = 0.0f;
    });
    GuiPtr const load = guiButton("Load File", [pose] {
        std::optional<String8> const path = openFileDialog(VY_LOCAL::fileTypeName, {"txt"}, "");
        // A cancelled dialog leaves the pose untouched.
        if (!path || path->empty())
            return;
        std::vector<PoseFileEntry> const entries = loadPoseFile(*path); // before anything changes
        applyPoseEntries(entries, pose.ref());
    });
    GuiPtr const save = guiButton("Save File", [pose] {
        std::optional<String8> const path = saveFileDialog(VY_LOCAL::fileTypeName, "txt");
        if (!path || path->empty())
            return;
        savePoseFile(pose.cref(), *path);
    });
    GuiPtr const header = guiSplitV({guiSplitH({zero, load, save}), guiSpacer(0, 7)});
    GuiPtrs facs, composite;
    for (PoseDef const & def : defs)
        (isFacsName(def.name) ? facs : composite).push_back(VY_LOCAL::poseRow(def, pose, editBoxes));
    // The definitions are not empty here, so at least one of the two lists has rows. Tabs are made
    // only when both have; otherwise the single list stands directly under the header.
    if (facs.empty())
        return guiSplitV({header, guiSplitScroll(composite, 0)});
    if (composite.empty())
        return guiSplitV({header, guiSplitScroll(facs, 0)});
    return guiSplitV({header, guiTabs({guiTab("FACS", guiSplitScroll(facs, 0), true),
                                       guiTab("Composite", guiSplitScroll(composite, 0), true)})});
}

GuiPtr GuiPosedMeshes::makePoseCtrls(bool editBoxes) const
{
    // The lambda captures copies of the handles rather than this, so the pane does not depend on
    // the GuiPosedMeshes object staying alive.
    NPT<std::vector<PoseDef>> const defs = poseDefs;
    IPT<VY_LOCAL::PoseMap> const values = pose;
    return guiDynamic([defs, values, editBoxes] { return cPoseControlW(defs, values, editBoxes); },
                      makeDirtyFlag(poseDefs.node));
}

}
