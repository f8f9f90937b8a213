/*
 * Turns mouse movement and clicks over a 3D view into changes of dataflow inputs or calls of the
 * view's callbacks. Camera operations write pan, tilt, pose, shift and scale, from which the
 * camera panel's links compute the Camera. Picking projects the posed vertices to pixels and tests
 * the facets one by one; vertex grabbing and surface point placement build on it. grabVertex
 * leaves indices in dragVert for the dragVertex calls that follow, so it has to run first. Handles
 * that a panel must fill are read through valueOf, which throws while they are empty.
 */
#include "view3d/VyGuiApi3d.hpp"

#include "core/VyOut.hpp"
#include "math/VyGeometry.hpp"
#include "math/VyMatrixSolverEigen.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The value of a node handle; an empty handle fails like a node without a value.
template<class T>
T const & valueOf(NPT<T> const & handle)
{
    if (!handle.node)
        throwBadAnyCast();
    return handle.cref();
}

// One entry per posed vertex, in the same order, so facet indices can be used on it directly. A
// vertex that cannot be projected keeps its entry with valid false.
struct ProjVert
{
    double x = 0, y = 0, depth = 0;
    bool valid = false;
};

std::vector<ProjVert> projectVerts(std::vector<Vec3F> const & verts, Mat44F const & worldToClip,
                                   AxisAffine const & toPixel)
{
    Mat44D const m = worldToClip.cast<double>();
    std::vector<ProjVert> ret(verts.size());
    for (size_t ii = 0; ii < verts.size(); ++ii) {
        Vec3F const & v = verts[ii];
        Vec4D const c = m * Vec4D(v[0], v[1], v[2], 1.0);
        // At or behind the eye (w <= 0) a vertex has no place on the screen.
        if (!(c[3] > 0.0))
            continue;
        Vec2D const p = toPixel * Vec2D(c[0] / c[3], c[1] / c[3]);
        ret[ii] = ProjVert{p[0], p[1], c[2] / c[3], true};
    }
    return ret;
}

double const ln20 = std::log(20.0);

}
}

// The half pixel puts pixel centres at integers. For a 400 x 200 viewport the corner (-1, 1) maps
// to (-0.5, -0.5), the outer corner of pixel (0, 0).
AxisAffine ndcToPixel(Vec2UI viewport)
{
    VY_ASSERT_M(viewport[0] != 0 && viewport[1] != 0, "ndcToPixel: viewport without area");
    double const w = viewport[0], h = viewport[1];
    return AxisAffine(Vec2D(w / 2, -h / 2), Vec2D(w / 2 - 0.5, h / 2 - 0.5));
}

std::optional<SurfHit> pickSurface(Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip,
                                   std::vector<RendMesh> const & meshes, bool bothSides)
{
    AxisAffine const toPixel = ndcToPixel(viewport);
    Vec2D const P(pixel[0], pixel[1]);
    std::optional<SurfHit> best;
    float bestDepth = 0.0f;
    for (size_t mi = 0; mi < meshes.size(); ++mi) {
        Mesh const & mesh = VY_LOCAL::valueOf(meshes[mi].mesh);
        std::vector<VY_LOCAL::ProjVert> const proj =
            VY_LOCAL::projectVerts(VY_LOCAL::valueOf(meshes[mi].posedVerts), worldToClip, toPixel);
        for (size_t si = 0; si < mesh.surfaces.size(); ++si) {
            Surf const & surf = mesh.surfaces[si];
            uint32_t const numFacets = surf.numTriEquivs();
            for (uint32_t ti = 0; ti < numFacets; ++ti) {
                Vec3UI const inds = surf.triEquivVertInds(ti);
                for (size_t cc = 0; cc < 3; ++cc)
                    VY_ASSERT_M(inds[cc] < proj.size(), "pickSurface: facet corner beyond the posed vertices");
                VY_LOCAL::ProjVert const & a = proj[inds[0]];
                VY_LOCAL::ProjVert const & b = proj[inds[1]];
                VY_LOCAL::ProjVert const & c = proj[inds[2]];
                if (!a.valid || !b.valid || !c.valid)
                    continue;
                Vec2D const pa(a.x, a.y), pb(b.x, b.y), pc(c.x, c.y);
                // Counter-clockwise on the screen, where y points down, faces the viewer: all
                // edge crosses <= 0. A view that draws both sides shows the others too.
                int const inside = pointInTriangle(P, pa, pb, pc);
                // 0 means the pixel is outside the triangle and 1 that it is inside a facet turned
                // away from the viewer, which counts only when both sides are drawn.
                if (inside == 0 || (inside == 1 && !bothSides))
                    continue;
                std::optional<Vec3D> const w = barycentric2D(P, pa, pb, pc);
                if (!w)
                    continue;
                // Depth after the division by w varies linearly across the screen, so weights
                // taken in pixel coordinates interpolate it correctly even in a perspective view.
                double const depth = (*w)[0] * a.depth + (*w)[1] * b.depth + (*w)[2] * c.depth;
                if (!best || depth < bestDepth) {
                    best = SurfHit{mi, si, ti, w->cast<float>()};
                    bestDepth = float(depth);
                }
            }
        }
    }
    return best;
}

// The strict comparisons settle ties: weights (0.2, 0.4, 0.4) give corner 1, because the third is
// not greater than the second.
uint32_t hitCorner(Vec3F const & weights)
{
    uint32_t corner = 0;
    if (weights[1] > weights[0])
        corner = 1;
    if (weights[2] > std::max(weights[0], weights[1]))
        corner = 2;
    return corner;
}

uint32_t hitVertex(SurfHit const & hit, Surf const & surf)
{
    return surf.triEquivVertInds(hit.triEquivIdx)[hitCorner(hit.weights)];
}

double maxLogRelScale() { return VY_LOCAL::ln20; }

// The capture object is made here, before the node can be copied, so that a function set through
// the window's copy is reachable from every other copy.
Gui3d::Gui3d(NPT<std::vector<RendMesh>> meshesIn, bool useD3d11_1In)
    : meshes(std::move(meshesIn)), detailStrength(makeIPT(1.0)), capture(std::make_shared<Capture>()),
      useD3d11_1(useD3d11_1In), pose(makeIPT(Quaternion<double>())), gpuDescription(makeIPT(String8()))
{}

GuiImplPtr Gui3d::makeImpl() const { return makeGuiImplOf(*this); }

void Gui3d::rotate(Vec2I delta)
{
    if (VY_LOCAL::valueOf(panTiltMode) == 0) {
        double p = pan.cref() + delta[0] / 3.0;
        double t = tilt.cref() + delta[1] / 3.0;
        if (limitPanTilt) {
            p = std::clamp(p, -90.0, 90.0);
            t = std::clamp(t, -90.0, 90.0);
        } else {
            // One turn is added or taken away at most: 175 degrees plus a drag of 30 pixels is 185
            // and becomes -175.
            auto const wrap = [](double a) { return a < -180.0 ? a + 360.0 : (a > 180.0 ? a - 360.0 : a); };
            p = wrap(p);
            t = wrap(t);
        }
        pan.set(p);
        tilt.set(t);
    } else {
        // The vector part is roughly half the angle, so a pixel turns the model by about 0.01
        // radians and 10 pixels by about 5.7 degrees. The real part 1 rules out a zero length when
        // normalising. Multiplying on the left applies the turn after the existing pose, about the
        // fixed axes and not the model's own.
        Quaternion<double> q(1.0, 0.005 * delta[1], 0.005 * delta[0], 0.0);
        q.normalize();
        pose.set(q * pose.cref());
    }
}

// 100 pixels add 0.5, a growth by about 1.65. The edit box of the camera panel accepts sizes
// beyond these limits; the next zoom pulls such a value back to 1/20 or 20.
void Gui3d::zoom(int dy)
{
    logRelScale.set(std::clamp(logRelScale.cref() + 0.005 * dy, -VY_LOCAL::ln20, VY_LOCAL::ln20));
}

// The same small-angle step as in rotate, but about the z axis. In pan/tilt mode the pose is not
// used, hence the early return.
void Gui3d::roll(int a)
{
    if (VY_LOCAL::valueOf(panTiltMode) != 1)
        return;
    Quaternion<double> r(1.0, 0.0, 0.0, 0.005 * a);
    r.normalize();
    pose.set(r * pose.cref());
}

void Gui3d::translate(Vec2I delta)
{
    // Dividing by the size makes a drag shift a large model by less of its own extent: 400 pixels
    // are one unit of relTrans at size 1 and half a unit at size 2. The y sign flips because pixel
    // y points down.
    double const s = 400.0 * std::exp(logRelScale.cref());
    relTrans.set(relTrans.cref() + Vec2D(delta[0], -delta[1]) / s);
}

void Gui3d::moveBackground(Vec2UI vp, Vec2I delta)
{
    if (background.image.cref().empty() || vp[0] == 0 || vp[1] == 0)
        return;
    // The offset is a fraction of the viewport, which backgroundQuad doubles for clip space. 80
    // pixels in a width of 800 add 0.1, or 0.2 of the 2 clip units across, so the picture follows
    // the pointer.
    background.offset.set(background.offset.cref() +
                          Vec2F(float(delta[0]) / float(vp[0]), float(delta[1]) / float(vp[1])));
}

void Gui3d::scaleBackground(Vec2UI vp, Vec2I delta)
{
    if (background.image.cref().empty() || vp[0] == 0 || vp[1] == 0)
        return;
    // Dragging down over the full viewport height multiplies the picture's size by e, about 2.72.
    background.lnScale.set(background.lnScale.cref() + double(delta[1]) / double(vp[1]));
}

bool drawsBothSides(RPT<RendOptions> const & options)
{
    // A receptor without a source has no value to read, so the defaults of RendOptions answer
    // instead.
    if (!options.node || !options.node->source)
        return RendOptions{}.twoSided;
    return options.cref().twoSided;
}

bool Gui3d::drawsBothSides() const { return Vy::drawsBothSides(rendOptions); }

// Only indices are kept, not a position or a pointer, so the mesh may change between the grab and
// a drag. A miss clears the earlier grab, which makes the following drags do nothing.
void Gui3d::grabVertex(Vec2UI vp, Vec2I pixel, Mat44F const & worldToClip)
{
    std::vector<RendMesh> const & list = VY_LOCAL::valueOf(meshes);
    std::optional<SurfHit> const hit = pickSurface(vp, pixel, worldToClip, list, drawsBothSides());
    if (!hit) {
        dragVert.valid = false;
        return;
    }
    Mesh const & mesh = VY_LOCAL::valueOf(list[hit->meshIdx].mesh);
    dragVert = VertIdx{true, hit->meshIdx, hitVertex(*hit, mesh.surfaces.at(hit->surfIdx))};
}

void Gui3d::dragVertex(bool flag, Vec2UI vp, Vec2I delta, Mat44F const & worldToClip)
{
    if (!dragVert.valid)
        return;
    std::vector<RendMesh> const & list = VY_LOCAL::valueOf(meshes);
    if (dragVert.meshIdx >= list.size())
        return;
    std::vector<Vec3F> const & posed = VY_LOCAL::valueOf(list[dragVert.meshIdx].posedVerts);
    if (dragVert.vertIdx >= posed.size())
        return; // the mesh lost vertices since the grab
    // The position is read afresh on every call, so the delta is applied to where the vertex is
    // now, not to where it was grabbed.
    Vec3F const v = posed[dragVert.vertIdx];
    Mat44D const m = worldToClip.cast<double>();
    Vec4D const c = m * Vec4D(v[0], v[1], v[2], 1.0);
    if (c[3] == 0.0 || !std::isfinite(c[3]))
        return;
    Vec4D n = c / c[3];
    double const larger = std::max(vp[0], vp[1]);
    if (larger == 0.0)
        return;
    n[0] += 2.0 * delta[0] / larger;
    n[1] -= 2.0 * delta[1] / larger;
    // Solving for the moved point takes it back to model space. Its depth n[2] was left alone, so
    // the vertex keeps its clip depth. If u[3] is zero, the division gives values that are not
    // finite, and the next test drops the drag.
    Vec4D const u = solve44(m, n);
    Vec3D const p = Vec3D(u[0], u[1], u[2]) / u[3];
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        return;
    if (vertexDragFn)
        vertexDragFn(flag, dragVert, p.cast<float>() - v);
}

void Gui3d::markSurfPoint(NPT<std::vector<RendMesh>> const & meshesNode, NPT<String8> const & label, Vec2UI vp,
                          Vec2I pixel, Mat44F const & worldToClip, bool bothSides)
{
    std::vector<RendMesh> const & list = VY_LOCAL::valueOf(meshesNode);
    std::optional<SurfHit> const hit = pickSurface(vp, pixel, worldToClip, list, bothSides);
    if (!hit || !label.node)
        return;
    VY_ASSERT(hit->meshIdx < list.size());
    // Only an input node can be written to; the cast gives null for other kinds of node.
    std::shared_ptr<DfgInput> const input = std::dynamic_pointer_cast<DfgInput>(list[hit->meshIdx].mesh.node);
    if (!input)
        return; // a computed mesh cannot be edited
    IPT<Mesh> const meshIn(input);
    VY_ASSERT(hit->surfIdx < meshIn.cref().surfaces.size());
    Mesh const & current = meshIn.cref();
    Vec3F const pos = current.surfaces[hit->surfIdx].surfPointPos(current.verts,
                                                                  SurfPoint{hit->triEquivIdx, hit->weights, String8()});
    outStreams << outEndl << "Surf point placed on surf " << uint64_t(hit->surfIdx) << " at coord: " << pos;
    // Labels are stored in their ASCII form, so the wanted label is converted before it is
    // compared.
    String8 const name = toAscii(label.cref());
    Surf & surf = meshIn.ref().surfaces[hit->surfIdx];
    // An empty label matches nothing, so unlabelled points always add up. Only the hit surface is
    // searched: a point with the same label on another surface stays where it is.
    if (!name.empty())
        for (SurfPoint & sp : surf.surfPoints)
            if (sp.label == name) {
                sp.triEquivIdx = hit->triEquivIdx;
                sp.weights = hit->weights;
                return;
            }
    surf.surfPoints.push_back(SurfPoint{hit->triEquivIdx, hit->weights, name});
}

}
