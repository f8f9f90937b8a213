// The mesh viewer's pane tree.

#include "view3d/VyMeshViewer.hpp"

#include "core/VyNumberText.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiText.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshPrint.hpp"
#include "view3d/VyCameraCtrls.hpp"
#include "view3d/VyMeshEditPanes.hpp"

#include <cmath>
#include <limits>
#include <sstream>

namespace Vy {

// The box starts inverted (low ends at infinity, high ends at minus infinity), so the first vertex
// sets both ends: a lone vertex with x = 2 gives min(inf, 2) = 2 and max(-inf, 2) = 2.
Mat<double, 3, 2> meshViewerBounds(std::vector<Mesh> const & meshes)
{
    double const big = std::numeric_limits<double>::infinity();
    Mat<double, 3, 2> box(big, -big, big, -big, big, -big);
    bool any = false;
    for (Mesh const & mesh : meshes)
        for (Vec3F const & v : mesh.verts) {
            // This check must come before the box is widened: a comparison with NaN is false, so
            // std::min and std::max would skip a NaN unnoticed, and an infinity would make the box
            // infinite.
            for (size_t d = 0; d < 3; ++d)
                if (!std::isfinite(v[d]))
                    throwVyExceptionMsg("viewMesh: Mesh vertices contain invalid floating point values");
            for (size_t d = 0; d < 3; ++d) {
                box.rc(d, 0) = std::min(box.rc(d, 0), double(v[d]));
                box.rc(d, 1) = std::max(box.rc(d, 1), double(v[d]));
            }
            any = true;
        }
    // With no vertex the box is still inverted, so it must not be handed to the camera.
    return any ? box : Mat<double, 3, 2>();
}

// Names may repeat, which does no harm here because the selection goes by position in the list,
// not by name.
std::vector<String8> meshDisplayNames(std::vector<Mesh> const & meshes)
{
    std::vector<String8> names;
    for (size_t i = 0; i < meshes.size(); ++i)
        names.push_back(meshes[i].name.empty() ? toStrDigits(i, 2) : meshes[i].name);
    return names;
}

namespace {
namespace VY_LOCAL {

// The number printed is the position among the shown meshes, not among all of them: with only the
// third mesh selected, its text is headed "Mesh 0".
String8 infoText(std::vector<RendMesh> const & shown)
{
    std::ostringstream os = classicOStream();
    for (size_t i = 0; i < shown.size(); ++i) {
        os << "\nMesh " << i;
        // Each summary goes through a stream of its own so that it can be split into lines,
        // indented, and stripped of empty lines.
        std::ostringstream summary = classicOStream();
        meshPrint(summary, shown[i].mesh.cref());
        std::istringstream lines(summary.str());
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                os << "\n|   " << line;
    }
    return String8(os.str());
}

}
}

// Wires the graph from source to picture. Each mesh becomes an input, its vertices and map images
// are added to posed, the resulting render meshes are filtered by a mask into v.shown, and the
// view draws v.shown. The tabs then write to the inputs at the start of that chain, so an edit or
// a new selection reaches the picture without rebuilding the tree.
MeshViewer makeMeshViewer(std::vector<Mesh> const & meshes, bool compare, String8 const & meshPath,
                          String8 const & settingsDir)
{
    VY_ASSERT_M(!meshes.empty(), "viewMesh: no meshes");
    MeshViewer v;
    IPT<Mat<double, 3, 2>> const bounds = makeIPT(meshViewerBounds(meshes));
    GuiPosedMeshes posed;
    std::vector<String8> const names = meshDisplayNames(meshes);
    for (Mesh const & mesh : meshes) {
        mesh.validate();
        IPT<Mesh> const in = makeIPT(mesh);
        // The vertices are linked to the input rather than copied from the mesh, so they follow
        // later edits and a dropped file.
        OPT<std::vector<Vec3F>> const verts =
            link1<Mesh, std::vector<Vec3F>>(in, [](Mesh const & m) { return m.allVerts(); });
        // Surfaces without a map share this one empty image. Each surface still adds one entry to
        // both lists, which keeps them aligned with the mesh's surface order.
        IPT<ImgRgba8> const empty = makeIPT(ImgRgba8());
        ImgNodes albedo, second;
        for (Surf const & surf : mesh.surfaces) {
            albedo.push_back(surf.material.albedoMap ? NPT<ImgRgba8>(makeIPT(*surf.material.albedoMap))
                                                     : NPT<ImgRgba8>(empty));
            second.push_back(surf.material.secondMap ? NPT<ImgRgba8>(makeIPT(*surf.material.secondMap))
                                                     : NPT<ImgRgba8>(empty));
        }
        posed.addMesh(in, verts, albedo, second, {});
        v.meshes.push_back(in);
    }
    // Taken only after the loop, when posed holds the render meshes of all the given meshes.
    v.allMeshes = makeIPT(posed.rendMeshes);

    GuiPtr selectPane;
    // Both branches below must fill this with one flag per mesh, in mesh order.
    OPT<std::vector<bool>> mask;
    size_t const n = meshes.size();
    if (compare) {
        v.selected = makeIPT(uint64_t(0));
        mask = link1<uint64_t, std::vector<bool>>(v.selected, [n](uint64_t const & sel) {
            std::vector<bool> bits(n, false);
            // A selection outside the list leaves all flags false, so nothing is shown, instead of
            // writing past the end of bits.
            if (sel < n)
                bits[sel] = true;
            return bits;
        });
        selectPane = guiSplitScroll({guiRadio(names, v.selected)}, 0);
    } else {
        for (size_t i = 0; i < n; ++i)
            v.checked.push_back(makeIPT(true));
        // The button keeps its own copy of the handles because v is a local that is returned. The
        // copies refer to the same inputs as the check boxes.
        std::vector<IPT<bool>> const checked = v.checked;
        mask = linkCollect(v.checked);
        selectPane = guiSplitV({guiCheckboxes(names, v.checked), guiButton("Flip Selections", [checked]() {
                                    for (IPT<bool> const & c : checked)
                                        c.set(!c.cref());
                                })});
    }
    // Flags and meshes are matched by position. The copies made here share nodes and cache slots
    // with allMeshes, so hiding a mesh and showing it again does not by itself discard the
    // renderer's objects.
    v.shown = link2<std::vector<RendMesh>, std::vector<RendMesh>, std::vector<bool>>(
        v.allMeshes, mask, [](std::vector<RendMesh> const & all, std::vector<bool> const & bits) {
            VY_ASSERT_M(bits.size() == all.size(), "viewMesh: selection and mesh counts differ");
            std::vector<RendMesh> ret;
            for (size_t i = 0; i < all.size(); ++i)
                if (bits[i])
                    ret.push_back(all[i]);
            return ret;
        });
    v.view = std::make_shared<Gui3d>(v.shown, true);
    Gui3d & view = *v.view;
    // A mesh file dropped on the view replaces the first mesh (checked before it is shown).
    IPT<Mesh> const first = v.meshes[0];
    // The order matters: loading, validating and the bounds check can all raise, and the input is
    // set only after they pass, so a bad file leaves the current mesh in place. The box returned
    // by meshViewerBounds is dropped, as the call is made for its check alone.
    view.dropFileFn = [first](String8 const & path) {
        Mesh dropped = loadMesh(path);
        dropped.validate();
        meshViewerBounds({dropped});
        first.set(dropped);
    };
    OPT<String8> const info = link1<std::vector<RendMesh>, String8>(v.shown, &VY_LOCAL::infoText);

    std::vector<GuiTabDef> tabs;
    tabs.push_back(guiTab("View", makeViewCtrls(view, bounds, settingsDir + "View"), false));
    tabs.push_back(guiTab("Morphs", posed.makePoseCtrls(false), true));
    tabs.push_back(guiTab("Select", selectPane, true));
    tabs.push_back(guiTab("Edit", makeEditPane(view, meshPath, settingsDir + "Edit", v.meshes[0]), true));
    tabs.push_back(guiTab("Info", guiSplitScroll({guiTextFromNode(info)}, 0), true));
    tabs.push_back(guiTab("System", guiTextSized(view.gpuDescription, 40, 40, GuiStretch{true, true}), true));
    // The split gets a copy of the view, so this must stay after the tabs are built and dropFileFn
    // is stored; whatever is set in v.view itself later is not in that copy.
    v.root = guiSplitAdj(true, std::make_shared<Gui3d>(view), guiTabs(tabs));
    return v;
}

}
