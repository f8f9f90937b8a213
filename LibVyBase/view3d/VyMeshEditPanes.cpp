// The mesh viewer's edit panes: facets, surface points, marked and deleted vertices, saving.

#include "view3d/VyMeshEditPanes.hpp"

#include "core/VyOut.hpp"
#include "export/Vy3dMeshSave.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshMerge.hpp"
#include "mesh/Vy3dMeshNormals.hpp"
#include "mesh/VyTopology.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The input behind a mesh handle, or none for a computed mesh.
std::optional<IPT<Mesh>> meshInput(NPT<Mesh> const & mesh)
{
    // A missing node gives a null cast, so it too yields none. The edit functions go through this
    // test because only an input can be written; a mesh computed from other nodes can be displayed
    // and picked but is left alone.
    std::shared_ptr<DfgInput> const input = std::dynamic_pointer_cast<DfgInput>(mesh.node);
    if (!input)
        return std::nullopt;
    return IPT<Mesh>(input);
}

std::vector<RendMesh> const & listOf(NPT<std::vector<RendMesh>> const & meshes)
{
    if (!meshes.node)
        throwBadAnyCast();
    return meshes.cref();
}

std::vector<Mesh> meshValues(std::vector<RendMesh> const & list)
{
    std::vector<Mesh> ret;
    for (RendMesh const & rm : list)
        ret.push_back(rm.mesh.cref());
    return ret;
}

// The mesh that came from the viewer's file: the given one, else the view's first.
std::optional<NPT<Mesh>> sourceOf(NPT<std::vector<RendMesh>> const & meshes, NPT<Mesh> const & sourceMesh)
{
    if (sourceMesh.node)
        return sourceMesh;
    std::vector<RendMesh> const & list = listOf(meshes);
    if (list.empty())
        return std::nullopt;
    return list[0].mesh;
}

// Adds a marked vertex unless the vertex is marked already.
void markVert(Mesh & mesh, uint32_t vert)
{
    // The scan keeps vertex indices unique in markedVerts, so marking an area twice, or crossing
    // an earlier mark, adds nothing and leaves the existing entry as it is.
    for (MarkedVert const & mv : mesh.markedVerts)
        if (mv.idx == vert)
            return;
    mesh.markedVerts.push_back(MarkedVert{vert, String8()});
}

// Moves tri t of source (with its points and, when both sides have them, its UVs) to target.
void moveTri(Surf & source, Surf & target, uint32_t t)
{
    // Facet indices of a surface count its tris first and then two per quad. With 5 tris and 1
    // quad in the target, the quad's halves are 5 and 6; the new tri takes 5 and they become 6 and
    // 7. This shift must run before the moved points are added, or a point with index 5 would be
    // shifted as well.
    uint32_t const targetTris = uint32_t(target.numTris());
    // The target's quad points move up past the added tri.
    for (SurfPoint & p : target.surfPoints)
        if (p.triEquivIdx >= targetTris)
            ++p.triEquivIdx;
    for (SurfPoint const & p : source.surfPoints)
        if (p.triEquivIdx == t)
            target.surfPoints.push_back(SurfPoint{targetTris, p.weights, p.label});
    // UV indices are usable only when there is one entry per tri. Two empty lists match too, so a
    // target without tris accepts the UVs of its first one. If either side lacks them, the target
    // drops its own, since a partly filled list would no longer line up with the tris.
    bool const uvs = source.tris.uvInds.size() == source.tris.vertInds.size() &&
                     target.tris.uvInds.size() == target.tris.vertInds.size();
    if (uvs)
        target.tris.uvInds.push_back(source.tris.uvInds[t]);
    target.tris.vertInds.push_back(source.tris.vertInds[t]);
    if (!uvs)
        target.tris.uvInds.clear();
    // Removal comes last: the copies above read the source by index t, which no longer names this
    // tri once it is gone.
    source.removeTri(t);
}

void moveQuad(Surf & source, Surf & target, uint32_t q)
{
    uint32_t const T = uint32_t(source.numTris());
    // Quads are numbered after the tris, so the new quad takes the two indices at the end and no
    // existing target point moves. With 4 source tris, quad 1 covers 6 and 7; into a target of 10
    // tris and 2 quads, base is 14 and a point on 7 lands on 15.
    uint32_t const base = uint32_t(target.numTris() + 2 * target.numQuads());
    for (SurfPoint const & p : source.surfPoints)
        if (p.triEquivIdx >= T && (p.triEquivIdx - T) / 2 == q)
            target.surfPoints.push_back(SurfPoint{base + (p.triEquivIdx - T) % 2, p.weights, p.label});
    bool const uvs = source.quads.uvInds.size() == source.quads.vertInds.size() &&
                     target.quads.uvInds.size() == target.quads.vertInds.size();
    if (uvs)
        target.quads.uvInds.push_back(source.quads.uvInds[q]);
    target.quads.vertInds.push_back(source.quads.vertInds[q]);
    if (!uvs)
        target.quads.uvInds.clear();
    source.removeQuad(q);
}

// Filled by pickForAssign, which ensures that target is a valid surface index of the mesh and
// differs from hit.surfIdx; moveTri and moveQuad depend on that, as they work on both surfaces at
// once.
struct PickedEdit
{
    SurfHit hit;
    IPT<Mesh> mesh;
    uint64_t target = 0;
};

// The pick and its editable mesh and target surface, or nothing to do.
std::optional<PickedEdit> pickForAssign(NPT<std::vector<RendMesh>> const & meshes, NPT<uint64_t> const & selection,
                                        Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip, bool bothSides)
{
    std::vector<RendMesh> const & list = listOf(meshes);
    std::optional<SurfHit> const hit = pickSurface(viewport, pixel, worldToClip, list, bothSides);
    if (!hit)
        return std::nullopt;
    std::optional<IPT<Mesh>> const input = meshInput(list.at(hit->meshIdx).mesh);
    if (!input)
        return std::nullopt;
    // A facet already on the selected surface ends here, before the caller asks for write access,
    // so a drag that stays over moved facets changes nothing. The upper bound covers a selection
    // left from a mesh that had more surfaces.
    uint64_t const s = selection.cref();
    if (s == hit->surfIdx || s >= input->cref().surfaces.size())
        return std::nullopt;
    return PickedEdit{*hit, *input, s};
}

}
}

void assignFacet(NPT<std::vector<RendMesh>> const & meshes, NPT<uint64_t> const & selection, Vec2UI viewport,
                 Vec2I pixel, Mat44F const & worldToClip, bool bothSides)
{
    std::optional<VY_LOCAL::PickedEdit> const pick =
        VY_LOCAL::pickForAssign(meshes, selection, viewport, pixel, worldToClip, bothSides);
    if (!pick)
        return;
    Mesh & mesh = pick->mesh.ref();
    Surf & source = mesh.surfaces.at(pick->hit.surfIdx);
    Surf & target = mesh.surfaces.at(pick->target);
    uint32_t const t = pick->hit.triEquivIdx;
    uint32_t const T = uint32_t(source.numTris());
    // An index below T is a tri; from T on, each quad has two consecutive indices. With T = 4,
    // hits 6 and 7 both give quad 1, so hitting either half moves the whole quad.
    if (t < T)
        VY_LOCAL::moveTri(source, target, t);
    else
        VY_LOCAL::moveQuad(source, target, (t - T) / 2);
}

void assignConnectedTris(NPT<std::vector<RendMesh>> const & meshes, NPT<uint64_t> const & selection, Vec2UI viewport,
                         Vec2I pixel, Mat44F const & worldToClip, bool bothSides)
{
    std::optional<VY_LOCAL::PickedEdit> const pick =
        VY_LOCAL::pickForAssign(meshes, selection, viewport, pixel, worldToClip, bothSides);
    if (!pick)
        return;
    // The pieces are worked out on the read-only value and ref() is called only when a piece is
    // found, so a failed search leaves the mesh unedited.
    Mesh const & current = pick->mesh.cref();
    Surf const & hitSurf = current.surfaces.at(pick->hit.surfIdx);
    Vec3UI const facet = hitSurf.triEquivVertInds(pick->hit.triEquivIdx);
    std::vector<Surf> pieces = hitSurf.splitConnected();
    // The piece is recognised by the exact vertex triple of the hit facet among its tris. Half of
    // a quad has such a triple too, but quads are not searched, so clicking a quad normally finds
    // nothing.
    auto const found = std::find_if(pieces.begin(), pieces.end(), [&](Surf const & piece) {
        return std::find(piece.tris.vertInds.begin(), piece.tris.vertInds.end(), facet) != piece.tris.vertInds.end();
    });
    if (found == pieces.end())
        return;
    // Copied before the erase, which invalidates the iterator and shifts later pieces down.
    Surf const moved = *found;
    pieces.erase(found);
    Surf const rest = Surf::merge(pieces);
    Mesh & mesh = pick->mesh.ref();
    mesh.surfaces.at(pick->target).append(moved);
    Surf & source = mesh.surfaces.at(pick->hit.surfIdx);
    // The geometry is replaced member by member so that the rest of the source surface, such as
    // its name, is kept.
    source.tris = rest.tris;
    source.quads = rest.quads;
    source.surfPoints = rest.surfPoints;
}

GuiPtr surfSelectPane(NPT<std::vector<RendMesh>> const & meshes, IPT<uint64_t> const & selection)
{
    std::vector<RendMesh> const & list = VY_LOCAL::listOf(meshes);
    VY_ASSERT_M(!list.empty(), "surfSelectPane: no meshes");
    std::optional<IPT<Mesh>> const input = VY_LOCAL::meshInput(list[0].mesh);
    VY_ASSERT_M(input.has_value(), "surfSelectPane: the first mesh is not editable");
    Mesh & mesh = input->ref();
    std::vector<String8> names;
    // Names are pushed in surface order, so the radio position is the surface index that
    // pickForAssign reads. An unnamed surface gets its index as text, surface 2 becoming "2",
    // stored in the mesh itself.
    for (size_t i = 0; i < mesh.surfaces.size(); ++i) {
        if (mesh.surfaces[i].name.empty())
            mesh.surfaces[i].name = toStr(i);
        names.push_back(mesh.surfaces[i].name);
    }
    if (names.empty())
        return guiText("There are no surfaces to edit");
    return guiSplitV({guiText("Assign tri to surface selection: shift-right-drag\nAssign connected tris (not quads) to "
                              "surface: shift-middle-click"),
                      guiGroupbox("Surface Selection", guiRadio(names, selection))});
}

// ---- Surface points ----

GuiPtr makeEditPoints(Gui3d & view)
{
    IPT<String8> const label = makeIPT(String8());
    NPT<std::vector<RendMesh>> const meshes = view.meshes;
    RPT<RendOptions> const opts = view.rendOptions;
    view.clickActions[clickActionIndex(0, true, true)] = [meshes, label, opts](Vec2UI vp, Vec2I pixel,
                                                                               Mat44F const & w) {
        Gui3d::markSurfPoint(meshes, label, vp, pixel, w, drawsBothSides(opts));
    };
    // A plain click selects rather than marks: it finds the hit position, takes the closest
    // surface point on any surface of that mesh and copies its label into the name box. There is
    // no distance limit, and a mesh without points leaves the box as it is.
    view.clickActions[clickActionIndex(0, false, false)] = [meshes, label, opts](Vec2UI vp, Vec2I pixel,
                                                                                 Mat44F const & w) {
        std::vector<RendMesh> const & list = VY_LOCAL::listOf(meshes);
        std::optional<SurfHit> const hit = pickSurface(vp, pixel, w, list, drawsBothSides(opts));
        if (!hit)
            return;
        VY_ASSERT(hit->meshIdx < list.size());
        Mesh const & mesh = list[hit->meshIdx].mesh.cref();
        VY_ASSERT(hit->surfIdx < mesh.surfaces.size());
        Vec3F const pos =
            mesh.surfaces[hit->surfIdx].surfPointPos(mesh.verts, SurfPoint{hit->triEquivIdx, hit->weights, String8()});
        SurfPoint const * best = nullptr;
        double bestDist = 0;
        for (Surf const & surf : mesh.surfaces)
            for (SurfPoint const & sp : surf.surfPoints) {
                Vec3F const d = surf.surfPointPos(mesh.verts, sp) - pos;
                double const dist = double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
                if (!best || dist < bestDist) {
                    best = &sp;
                    bestDist = dist;
                }
            }
        if (best)
            label.set(best->label);
    };
    GuiPtr const list = guiDynamic(
        [meshes]() {
            String8 text;
            // Tracks whether a point was seen, which the text cannot tell because a label may be
            // empty: a single unnamed point gives an empty text, not "No surface points".
            bool any = false;
            for (RendMesh const & rm : VY_LOCAL::listOf(meshes))
                for (Surf const & surf : rm.mesh.cref().surfaces)
                    for (SurfPoint const & sp : surf.surfPoints) {
                        text += (any ? "\n" : "") + sp.label;
                        any = true;
                    }
            return guiText(any ? text : String8("No surface points"));
        },
        makeDirtyFlag(meshes.node));
    return guiSplitV({guiText("Mark Surface Point: ctrl-shift-left-click on surface.\nA point with an identical "
                              "non-null name will be overwritten"),
                      guiSplitH({guiText("Name:"), guiTextEdit(label, true)}),
                      guiButton("Clear all surface points",
                                [meshes]() {
                                    for (RendMesh const & rm : VY_LOCAL::listOf(meshes))
                                        if (std::optional<IPT<Mesh>> const in = VY_LOCAL::meshInput(rm.mesh))
                                            for (Surf & surf : in->ref().surfaces)
                                                surf.surfPoints.clear();
                                }),
                      guiGroupbox("Surface Points", guiSplitScroll({list}))});
}

// ---- Marked vertices ----

void markMeshVerts(NPT<std::vector<RendMesh>> const & meshes, NPT<uint64_t> const & mode, Vec2UI viewport, Vec2I pixel,
                   Mat44F const & worldToClip, bool bothSides)
{
    std::vector<RendMesh> const & list = VY_LOCAL::listOf(meshes);
    std::optional<SurfHit> const hit = pickSurface(viewport, pixel, worldToClip, list, bothSides);
    if (!hit || !mode.node)
        return;
    std::optional<IPT<Mesh>> const input = VY_LOCAL::meshInput(list.at(hit->meshIdx).mesh);
    if (!input)
        return;
    Mesh const & current = input->cref();
    Surf const & surf = current.surfaces.at(hit->surfIdx);
    uint32_t const vert = hitVertex(*hit, surf);
    // The mode numbers follow the order of the radio names in makeEditVertsMark: 0 Single, 1 Edge
    // Seam, 2 Fold Seam, 3 Fill. Reordering the names there would change what a click does. Single
    // is handled before the topology is built, as it needs none.
    uint64_t const m = mode.cref();
    if (m == 0) {
        VY_LOCAL::markVert(input->ref(), vert);
        return;
    }
    if (m > 3)
        return;
    // Only the hit surface goes into the topology, as a list of tris, so the walks below follow
    // that surface's edges. The vertex indices remain those of the whole mesh, hence numVerts
    // counts all mesh vertices.
    std::vector<Vec3UI> const tris = surf.asTris().vertInds;
    uint32_t const numVerts = uint32_t(current.verts.size());
    SurfTopo const topo(numVerts, tris);
    std::set<uint32_t> found;
    if (m == 1) {
        for (SurfTopo::BoundEdge const & be : topo.boundaryContaining(vert))
            found.insert(SurfTopo::otherVert(topo.edges[be.edgeIdx], be.vertIdx));
    } else if (m == 2) {
        // The normals are computed from the same triangle list as the topology, so a facet index
        // means the same in both.
        Surf triSurf;
        triSurf.tris.vertInds = tris;
        MeshNormals const normals = cVertNormals({triSurf}, current.verts);
        std::vector<bool> visited(numVerts, false);
        found = topo.walkEdges(normals, visited, vert);
    } else
        found = topo.floodVerts(current, vert);
    Mesh & mesh = input->ref();
    for (uint32_t v : found)
        VY_LOCAL::markVert(mesh, v);
}

GuiPtr makeEditVertsMark(NPT<std::vector<RendMesh>> const & meshes, Gui3d & view)
{
    IPT<uint64_t> const mode = makeIPT(uint64_t(0));
    RPT<RendOptions> const opts = view.rendOptions;
    view.clickActions[clickActionIndex(2, true, true)] = [meshes, mode, opts](Vec2UI vp, Vec2I pixel,
                                                                              Mat44F const & w) {
        markMeshVerts(meshes, mode, vp, pixel, w, drawsBothSides(opts));
    };
    return guiSplitV({guiText("Mark Vertex: ctrl-shift-right-click on surface near vertex"),
                      guiGroupbox("Mode", guiRadio({"Single", "Edge Seam", "Fold Seam", "Fill"}, mode)),
                      guiButton("Mark all seam vertices",
                                [meshes]() {
                                    for (RendMesh const & rm : VY_LOCAL::listOf(meshes)) {
                                        std::optional<IPT<Mesh>> const in = VY_LOCAL::meshInput(rm.mesh);
                                        if (!in)
                                            continue;
                                        Mesh const & current = in->cref();
                                        // Unlike the Edge Seam click, this joins the tris of the
                                        // whole mesh, so an edge where two surfaces share vertices
                                        // is not counted as a seam. Vertices are collected first
                                        // and ref() is called only for a mesh that has some,
                                        // leaving closed meshes unedited.
                                        SurfTopo const topo(uint32_t(current.verts.size()), current.allTris().vertInds);
                                        std::vector<uint32_t> seam;
                                        for (SurfTopo::Boundary const & loop : topo.boundaries())
                                            for (SurfTopo::BoundEdge const & be : loop)
                                                seam.push_back(SurfTopo::otherVert(topo.edges[be.edgeIdx], be.vertIdx));
                                        if (seam.empty())
                                            continue;
                                        Mesh & mesh = in->ref();
                                        for (uint32_t v : seam)
                                            VY_LOCAL::markVert(mesh, v);
                                    }
                                }),
                      guiButton("Clear all marked vertices", [meshes]() {
                          for (RendMesh const & rm : VY_LOCAL::listOf(meshes))
                              if (std::optional<IPT<Mesh>> const in = VY_LOCAL::meshInput(rm.mesh))
                                  in->ref().markedVerts.clear();
                      })});
}

// ---- Deleting vertices ----

std::vector<uint32_t> vertsNearCursor(RendMesh const & rm, Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip,
                                      double radius, bool deleteBackFacing)
{
    std::vector<uint32_t> ret;
    if (viewport[0] == 0 || viewport[1] == 0)
        return ret;
    std::vector<Vec3F> const & posed = rm.posedVerts.cref();
    MeshNormals const & normals = rm.normals.cref();
    // The screen test uses posed positions, while the returned indices refer to the mesh's own
    // vertices, in ascending order. The smallest of the three counts keeps each lookup in range if
    // they differ.
    size_t const numVerts = std::min({rm.mesh.cref().verts.size(), posed.size(), normals.vertNormals.size()});
    AxisAffine const toPixel = ndcToPixel(viewport);
    for (size_t i = 0; i < numVerts; ++i) {
        Vec3F const & v = posed[i];
        Mat<float, 4, 1> const c = worldToClip * Mat<float, 4, 1>(v[0], v[1], v[2], 1.0f);
        if (c[3] == 0.0f)
            continue;
        Vec2D const p = toPixel * Vec2D(double(c[0]) / c[3], double(c[1]) / c[3]);
        double const dx = p[0] - pixel[0], dy = p[1] - pixel[1];
        // Written as a negated test so that a NaN distance is rejected too; a vertex exactly at
        // the radius is not taken.
        if (!(std::sqrt(dx * dx + dy * dy) < radius))
            continue;
        Vec3F const & n = normals.vertNormals[i];
        // Only the z row of the matrix is applied to the normal: a positive result counts as
        // pointing away from the viewer. Such vertices are taken when deleteBackFacing is set and
        // passed over otherwise. Depth is not compared, so front-facing vertices behind a nearer
        // surface are taken as well.
        float const z = worldToClip.rc(2, 0) * n[0] + worldToClip.rc(2, 1) * n[1] + worldToClip.rc(2, 2) * n[2];
        if (z > 0.0f && !deleteBackFacing)
            continue;
        ret.push_back(uint32_t(i));
    }
    return ret;
}

GuiPtr makeEditVertsDelete(NPT<std::vector<RendMesh>> const & meshes, Gui3d & view, String8 const & storePrefix)
{
    IPT<bool> const backFacing = makeIPT(true);
    IPT<double> const logRadius = makeSavedIPT(-4.0, storePrefix + "delLnRadius", false);
    view.ctrlShiftMiddleDragFn = [meshes, backFacing, logRadius](Vec2UI vp, Vec2I pixel, Mat44F const & w) {
        std::vector<RendMesh> const & list = VY_LOCAL::listOf(meshes);
        // Deletion works only while the view has exactly one mesh; with more, the drag does
        // nothing.
        if (list.size() != 1)
            return;
        // The slider holds the natural logarithm of the radius as a fraction of the longer
        // viewport side. In a view 1000 pixels wide and less high, the default -4 gives about 18
        // pixels, and the ends -6 and -2 about 2.5 and 135.
        double const radius = std::exp(logRadius.cref()) * std::max(vp[0], vp[1]);
        std::vector<uint32_t> const doomed = vertsNearCursor(list[0], vp, pixel, w, radius, backFacing.cref());
        if (doomed.empty())
            return;
        std::optional<IPT<Mesh>> const in = VY_LOCAL::meshInput(list[0].mesh);
        if (!in)
            return;
        in->set(removeVerts(in->cref(), doomed));
    };
    return guiSplitV({guiText("Delete Vertices: ctrl-shift-middle-click and drag on surface near vertices"),
                      guiCheckbox("Delete back-facing polys", backFacing),
                      guiSlider(logRadius, "delete radius", Mat<double, 1, 2>(-6.0, -2.0), 1.0)});
}

// ---- The edit tab ----

GuiPtr makeEditPane(Gui3d & view, String8 const & meshPath, String8 const & storePrefix, NPT<Mesh> const & sourceMesh)
{
    // Lives outside the facets pane, which is rebuilt when the meshes change, so the chosen
    // surface survives a rebuild and is seen by both mouse actions.
    IPT<uint64_t> const selection = makeIPT(uint64_t(0));
    NPT<std::vector<RendMesh>> const meshes = view.meshes;
    RPT<RendOptions> const opts = view.rendOptions;
    view.shiftRightDragFn = [meshes, selection, opts](Vec2UI vp, Vec2I pixel, Mat44F const & w) {
        assignFacet(meshes, selection, vp, pixel, w, drawsBothSides(opts));
    };
    view.clickActions[clickActionIndex(1, true, false)] = [meshes, selection, opts](Vec2UI vp, Vec2I pixel,
                                                                                    Mat44F const & w) {
        assignConnectedTris(meshes, selection, vp, pixel, w, drawsBothSides(opts));
    };
    GuiPtr const facets =
        guiDynamic([meshes, selection]() { return surfSelectPane(meshes, selection); }, makeDirtyFlag(meshes.node));
    GuiPtr const verts = guiTabs({guiTab("Mark", makeEditVertsMark(meshes, view), true),
                                  guiTab("Delete", makeEditVertsDelete(meshes, view, storePrefix + "VertsDel"), true)});
    GuiPtr const tabs = guiTabs(
        {guiTab("Points", makeEditPoints(view), true), guiTab("Verts", verts, true), guiTab("Facets", facets, true)});

    // Saves the meshes' own vertices, not the posed ones, and passes the meshes of the whole view
    // to one file. An empty view returns before the dialog, and a cancelled dialog writes nothing.
    auto saveAs = [meshes](String8 const & extension) {
        if (VY_LOCAL::listOf(meshes).empty())
            return;
        std::optional<String8> const path = saveFileDialog("Veyrane", extension);
        if (!path)
            return;
        saveMergeMesh(VY_LOCAL::meshValues(VY_LOCAL::listOf(meshes)), *path, "png");
    };
    GuiPtrs buttons;
    if (!meshPath.empty())
        buttons.push_back(guiButton("reload original mesh", [meshes, meshPath, sourceMesh]() {
            std::optional<NPT<Mesh>> const source = VY_LOCAL::sourceOf(meshes, sourceMesh);
            if (!source)
                return;
            std::optional<IPT<Mesh>> const in = VY_LOCAL::meshInput(*source);
            if (!in)
                return;
            // The file is loaded and validated in a local and only then set, so an exception from
            // either step leaves the edited mesh in place.
            Mesh reloaded = loadMesh(meshPath);
            reloaded.validate();
            in->set(reloaded);
        }));
    buttons.push_back(guiText("Save pre-morphed as:"));
    buttons.push_back(guiButton("TRI", [saveAs]() { saveAs("tri"); }));
    buttons.push_back(guiButton("VYMESH", [saveAs]() { saveAs("vymesh"); }));
    if (!meshPath.empty())
        // Writes back the first mesh alone (the file holds that mesh), and only when the user
        // agrees to replace the file.
        buttons.push_back(guiButton(
            meshPath,
            [meshes, meshPath, sourceMesh]() {
                std::optional<NPT<Mesh>> const source = VY_LOCAL::sourceOf(meshes, sourceMesh);
                if (!source)
                    return;
                if (!askYesNo("Overwrite mesh file", "Replace " + meshPath + " with the edited mesh?"))
                    return;
                saveMergeMesh({source->cref()}, meshPath, "png");
            },
            true));
    return guiSplitV({tabs, guiSplitV(buttons)});
}

}
