/*
 * Reads a TRI file into a mesh the fit can index without further checks, and evaluates points on
 * its triangles. The load fills a local mesh and moves it into place only after the last check, so
 * a refusal at any stage leaves the object untouched. The point queries take the vertex list as an
 * argument, so one set of triangles and weights also serves moved copies of the vertices.
 */
#include "model/VanSurface.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "face/Vy3Sam.hpp"
#include "legacy/Vy3dMeshTriLegacy.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// An empty triangle list passes, whatever the count.
bool validIndices(std::vector<Vec3UI> const & tris, size_t count)
{
    for (Vec3UI const & t : tris)
        for (size_t k = 0; k < 3; ++k)
            if (t[k] >= count)
                return false;
    return true;
}

}
}

bool VanSurface::load(String8 const & path, String8 * reason)
{
    auto fail = [reason](String8 const & why) {
        if (reason)
            *reason = why;
        return false;
    };
    TriLegacyData data;
    try {
        loadTriLegacy(path, data);
    }
    catch (VyException const & exc) {
        // The reader's exception becomes a plain refusal; its first context message serves as the
        // reason.
        return fail(exc.contexts.empty() ? String8("TRI reader failed") : exc.contexts.front().msg);
    }
    size_t const numVerts = data.positions.size();
    if (numVerts == 0)
        return fail("The fit mesh has no vertices");
    if (!VY_LOCAL::validIndices(data.tris, numVerts))
        return fail("A fit mesh triangle refers to a missing vertex");

    VanSurface mesh;
    mesh.tris = data.tris;
    Similarity const xf = modelXform();
    // Rotation and scale are folded into one matrix, so each vertex needs one product and one
    // addition.
    Mat33F const lin = (xf.rot.asMatrix() * xf.scale).cast<float>();
    Vec3F const trans = xf.trans.cast<float>();
    mesh.verts.reserve(numVerts);
    for (Vec3F const & p : data.positions)
        mesh.verts.push_back(lin * p + trans);

    // Morph vertices follow the model's own, so the lowest firstPosition ends the model part: with
    // 5000 vertices and morphs starting at 4000 and 4500, 4000 are model and 1000 morph. Starting
    // from numVerts keeps the subtraction in the log line from going below zero. The count is only
    // logged; all vertices are kept.
    size_t numModel = numVerts;
    for (TriLegacyTargetMorph const & tm : data.targetMorphs)
        numModel = std::min<size_t>(numModel, tm.firstPosition);
    outStreams << outEndl << path << " - "
               << " Verts: " << numVerts << " (" << numModel << " model, " << numVerts - numModel << " stat morphs)"
               << " Tris: " << data.tris.size() << " Quads: " << data.quads.size() << " TexCoords: ";

    if (data.uvs.empty()) {
        outStreams << "None\n";
    } else if (!data.triUvInds.empty() || !data.quadUvInds.empty()) {
        // A file with texture indices for quads alone also comes here, and passes only if it has
        // no triangles.
        if (data.triUvInds.size() != data.tris.size())
            return fail("The fit mesh's texture-coordinate triangles do not match its triangles");
        if (!VY_LOCAL::validIndices(data.triUvInds, data.uvs.size()))
            return fail("A fit mesh texture-coordinate triangle refers to a missing coordinate");
        mesh.uvs = data.uvs;
        mesh.uvTris = data.triUvInds;
        outStreams << data.uvs.size() << " (per facet)";
    } else {
        if (data.uvs.size() != numVerts)
            return fail("The fit mesh's per-vertex texture coordinates do not match its vertices");
        mesh.uvs = data.uvs;
        // The vertex triangles double as texture triangles. Their indices were checked against
        // numVerts, which equals the coordinate count here, so they need no second check.
        mesh.uvTris = data.tris;
        outStreams << "Per vertex\n";
    }
    // One flip after the branches covers both layouts; v = 0.25 in the file is stored as 0.75.
    // pickTriangleUv flips its query to match.
    for (Vec2F & uv : mesh.uvs)
        uv[1] = 1.0f - uv[1];

    mesh.points.reserve(data.labelledSurfPoints.size());
    for (TriLegacySurfPoint const & sp : data.labelledSurfPoints) {
        if (sp.triEquivIdx >= mesh.tris.size())
            return fail("A fit mesh surface point lies on a missing triangle");
        // A single NaN or infinite weight would spoil every position computed from this point.
        for (size_t k = 0; k < 3; ++k)
            if (!std::isfinite(sp.weights[k]))
                return fail("A fit mesh surface point has a weight that is not a finite number");
        // Wide labels are kept empty: they name no landmark of the fit.
        mesh.points.push_back({sp.triEquivIdx, sp.weights, sp.wide ? String8() : sp.label8});
    }
    *this = std::move(mesh);
    return true;
}

Vec3F VanSurface::surfacePointPos(size_t i, std::vector<Vec3F> const & V) const
{
    VY_ASSERT_M(i < points.size(), "surfacePointPos: point index out of range");
    SurfPoint const & sp = points[i];
    VY_ASSERT_M(sp.tri < tris.size(), "surfacePointPos: triangle index out of range");
    return triPointPos(V, sp.tri, sp.weights);
}

Vec3F VanSurface::triPointPos(std::vector<Vec3F> const & V, size_t t, Vec3F w) const
{
    VY_ASSERT_M(t < tris.size(), "triPointPos: triangle index out of range");
    Vec3UI const & tri = tris[t];
    VY_ASSERT_M(std::max({tri[0], tri[1], tri[2]}) < V.size(), "triPointPos: vertex list too short");
    // The weights are used as given, neither normalised nor limited.
    return V[tri[0]] * w[0] + V[tri[1]] * w[1] + V[tri[2]] * w[2];
}

Tri2F VanSurface::uvTriCorners(size_t t) const
{
    VY_ASSERT_M(t < uvTris.size(), "uvTriCorners: triangle index out of range");
    Vec3UI const & tri = uvTris[t];
    // The corner indices are not checked here; load has already refused any outside uvs. A mesh
    // without texture coordinates has no valid t.
    return {uvs[tri[0]], uvs[tri[1]], uvs[tri[2]]};
}

void VanSurface::pointLabels(std::vector<String8> & labels) const
{
    labels.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        labels[i] = points[i].label;
}

void VanSurface::requireLabels(std::vector<String8> const & names, String8 const & path) const
{
    for (String8 const & name : names) {
        // An empty name matches any point with an empty label, including those whose wide label
        // was dropped.
        bool const found =
            std::any_of(points.begin(), points.end(), [&name](SurfPoint const & p) { return p.label == name; });
        if (!found)
            throw VyException("The fit mesh has no landmark named", name + " (" + path + ")");
    }
}

}
