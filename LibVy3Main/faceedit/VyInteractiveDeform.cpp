/*
 * Turns the drag of one mesh vertex into changes of shape coefficients. A cheap step per mouse
 * move projects the displacement onto every usable mode at that vertex, while the costly sums over
 * whole modes are prepared beforehand and passed in. The callback picks the model by mesh index
 * and the mode list by drag type, then updates the coordinate input in place.
 */
#include "faceedit/VyInteractiveDeform.hpp"

#include <algorithm>

namespace Vy {

DragModeNorms dragModeNorms(std::vector<SsmMode> const & modes)
{
    DragModeNorms norms;
    norms.count.reserve(modes.size());
    norms.sumSq.reserve(modes.size());
    for (SsmMode const & mode : modes) {
        double sum = 0.0;
        for (Vec3F const & vv : mode) {
            double const xx = vv[0], yy = vv[1], zz = vv[2];
            sum += xx * xx + yy * yy + zz * zz;
        }
        norms.count.push_back(static_cast<float>(mode.size()));
        norms.sumSq.push_back(static_cast<float>(sum));
    }
    return norms;
}

void applyVertexDrag(Sam3Coord & coord, uint32_t part, Ssm3 const & model, uint32_t vertex, Vec3F d,
                     DragModeNorms const & norms)
{
    VY_ASSERT(part < 2);
    std::vector<SsmMode> const & modes = part == 0 ? model.symmModes : model.asymModes;
    std::vector<float> & cc = coord.crd[part];
    // Must precede the vertex check, which reads the first mode. A part without modes is left as
    // it is, whatever the vertex.
    if (modes.empty())
        return;
    if (vertex >= modes[0].size())
        throwVyException("Invalid vertex index for SSM data", toStr(vertex));
    VY_ASSERT(norms.count.size() == modes.size() && norms.sumSq.size() == modes.size());
    Vec3F const ds(0.01f * d[0], 0.01f * d[1], 0.01f * d[2]);
    // Only the modes both lists have; a mode too short for the vertex is left out.
    size_t const numModes = std::min(modes.size(), cc.size());
    for (size_t ii = 0; ii < numModes; ++ii) {
        SsmMode const & mode = modes[ii];
        // Written as a negated comparison so that a NaN sum is skipped along with zero, which
        // would otherwise be a division by zero below.
        if (mode.empty() || vertex >= mode.size() || !(norms.sumSq[ii] > 0.0f))
            continue;
        Vec3F const & mm = mode[vertex];
        float const dot = mm[1] * ds[1] + mm[0] * ds[0] + mm[2] * ds[2];
        // For d = (2, 0, 0), ds is (0.02, 0, 0). With a mode vector (0.5, 0, 0) there, dot is
        // 0.01, and with 1000 vertices and a squared sum of 500 the coefficient grows by 0.01 *
        // 1000 / 500 = 0.02.
        cc[ii] += dot * norms.count[ii] / norms.sumSq[ii];
    }
}

void applyVertexDrag(Sam3Coord & coord, uint32_t part, Ssm3 const & model, uint32_t vertex, Vec3F d)
{
    VY_ASSERT(part < 2);
    applyVertexDrag(coord, part, model, vertex, d, dragModeNorms(part == 0 ? model.symmModes : model.asymModes));
}

VertexDragFn makeInteractiveDeformation(IPT<Sam3Coord> coord, std::vector<NPT<Ssm3>> const & models)
{
    // Per model, the norms of both parts, recomputed only when the model changes.
    std::vector<OPT<std::array<DragModeNorms, 2>>> norms;
    for (NPT<Ssm3> const & model : models)
        norms.push_back(link1<Ssm3, std::array<DragModeNorms, 2>>(model, [](Ssm3 const & ssm) {
            // The order matters: index 0 is symmetric and 1 asymmetric, the same numbering as
            // 'part' in the callback.
            return std::array<DragModeNorms, 2>{dragModeNorms(ssm.symmModes), dragModeNorms(ssm.asymModes)};
        }));
    return [coord, models, norms](bool symmetric, Gui3d::VertIdx const & vert, Vec3F const & displacement) {
        if (vert.meshIdx >= models.size())
            return;
        Sam3Coord & cc = coord.ref();
        Ssm3 const & model = models[vert.meshIdx].cref();
        if (model.meanVerts.empty())
            return;
        uint32_t const part = symmetric ? 0 : 1;
        // Tested before the narrowing cast, which would wrap an index of 2^32 to vertex 0 and
        // deform the wrong place.
        if (vert.vertIdx > UINT32_MAX)
            throwVyException("Invalid vertex index for SSM data", toStr(vert.vertIdx));
        applyVertexDrag(cc, part, model, static_cast<uint32_t>(vert.vertIdx), displacement,
                        norms[vert.meshIdx].cref()[part]);
    };
}

}
