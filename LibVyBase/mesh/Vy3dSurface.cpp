/*
 * Joins, trims, checks and prints surfaces made of tris and quads while keeping the labelled
 * points attached to their facets. Points name their facet by tri-equivalent index, so adding tris
 * or removing facets shifts the indices behind them, and append, removeTri, removeQuad and
 * removeVerts renumber the points along with the facets. triEquivVertInds and quadsToTris cut a
 * quad in the same corner order and must change together. UV index lists run parallel to the
 * vertex index lists, so both are joined or filtered in step. Most methods assert their index
 * ranges, while validate reports faults as exceptions.
 */
#include "mesh/Vy3dSurface.hpp"

#include "core/VyException.hpp"
#include "core/VyIndexMask.hpp"
#include "core/VyOut.hpp"

#include <limits>
#include <ostream>
#include <utility>

namespace Vy {

// Takes its arguments by value and moves them in, so a caller that passes temporaries pays for no
// copy. Indices are not checked here; that is left to validate.
Surf::Surf(String8 name_, TriFacets tris_, QuadFacets quads_, std::vector<SurfPoint> surfPoints_, Material material_)
    : name(std::move(name_)), tris(std::move(tris_)), quads(std::move(quads_)), surfPoints(std::move(surfPoints_)),
      material(std::move(material_))
{}

// Exchanging with an empty value, instead of a plain member move, also resets the material's flag
// and guarantees an empty name, which a moved-from string does not promise.
Surf::Surf(Surf && rhs) noexcept
    : name(std::exchange(rhs.name, {})), tris(std::exchange(rhs.tris, {})), quads(std::exchange(rhs.quads, {})),
      surfPoints(std::exchange(rhs.surfPoints, {})), material(std::exchange(rhs.material, {}))
{}

Surf & Surf::operator=(Surf && rhs) noexcept
{
    if (this != &rhs) {
        name = std::exchange(rhs.name, {});
        tris = std::exchange(rhs.tris, {});
        quads = std::exchange(rhs.quads, {});
        surfPoints = std::exchange(rhs.surfPoints, {});
        material = std::exchange(rhs.material, {});
    }
    return *this;
}

Vec3UI Surf::triEquivVertInds(uint32_t triEquivIdx) const
{
    if (triEquivIdx < tris.size())
        return tris.vertInds[triEquivIdx];
    // With 2 tris, index 5 gives rel 3, hence quad 1 and, rel being odd, its second half [c,d,a].
    // Index 2 gives rel 0, the first half of quad 0.
    size_t const rel = triEquivIdx - tris.size();
    size_t const q = rel / 2;
    VY_ASSERT(q < quads.size());
    Vec4UI const & quad = quads.vertInds[q];
    if (rel % 2 == 0)
        return Vec3UI(quad[0], quad[1], quad[2]);
    // This half starts at c, so a point on it has weights[0] for c, weights[1] for d and
    // weights[2] for a.
    return Vec3UI(quad[2], quad[3], quad[0]);
}

std::array<Vec3F, 3> gatherTriVerts(std::vector<Vec3F> const & verts, Vec3UI const & inds)
{
    std::array<Vec3F, 3> ret;
    for (size_t k = 0; k < 3; ++k) {
        VY_ASSERT(inds[k] < verts.size());
        ret[k] = verts[inds[k]];
    }
    return ret;
}

Vec3F Surf::surfPointPos(std::vector<Vec3F> const & verts, SurfPoint const & point) const
{
    std::array<Vec3F, 3> const corners = gatherTriVerts(verts, triEquivVertInds(point.triEquivIdx));
    // The weights are not normalised: if they do not sum to 1, the result leaves the triangle's
    // plane or is scaled accordingly.
    return corners[0] * point.weights[0] + corners[1] * point.weights[1] + corners[2] * point.weights[2];
}

Vec3F Surf::surfPointPos(std::vector<Vec3F> const & verts, size_t surfPointIdx) const
{
    VY_ASSERT(surfPointIdx < surfPoints.size());
    return surfPointPos(verts, surfPoints[surfPointIdx]);
}

// Tris must come first to match the tri-equivalent numbering. If the tris have UVs and the quads
// do not, or the reverse, the result has none at all.
TriFacets Surf::asTris() const { return appendTris(tris, quadsAsTriFacets(quads)); }

std::vector<Vec3UI> quadsToTris(std::vector<Vec4UI> const & quads)
{
    std::vector<Vec3UI> ret;
    ret.reserve(quads.size() * 2);
    for (Vec4UI const & q : quads) {
        ret.emplace_back(q[0], q[1], q[2]);
        ret.emplace_back(q[2], q[3], q[0]);
    }
    return ret;
}

TriFacets quadsAsTriFacets(QuadFacets const & quads)
{
    // Both lists are cut by the same rule, so entry k of each still describes the same triangle.
    // An empty UV list stays empty.
    return TriFacets{quadsToTris(quads.vertInds), quadsToTris(quads.uvInds)};
}

namespace {
namespace VY_LOCAL {

template<size_t N>
Facets<N> appendFacets(Facets<N> lhs, Facets<N> const & rhs)
{
    // Decided before the insertion below changes the vertex list's size. A side without facets
    // counts as carrying UVs (0 == 0), so appending to an empty list keeps the other side's UVs.
    bool const keepUvs = lhs.uvInds.size() == lhs.vertInds.size() && rhs.uvInds.size() == rhs.vertInds.size();
    lhs.vertInds.insert(lhs.vertInds.end(), rhs.vertInds.begin(), rhs.vertInds.end());
    if (keepUvs)
        lhs.uvInds.insert(lhs.uvInds.end(), rhs.uvInds.begin(), rhs.uvInds.end());
    else
        lhs.uvInds.clear();
    return lhs;
}

// The checks of a facet removal, run before anything changes so that a failure leaves
// the surface as it was.
template<size_t N>
void checkErasable(Facets<N> const & facets, size_t idx)
{
    VY_ASSERT_M(idx < facets.size(), "facet index out of range");
    // eraseFacet uses one index for both lists, so a shorter UV list would be erased past its end.
    VY_ASSERT_M(facets.uvsConsistent(), "UV index count differs from facet count");
}

template<size_t N>
void eraseFacet(Facets<N> & facets, size_t idx)
{
    if (!facets.uvInds.empty())
        facets.uvInds.erase(facets.uvInds.begin() + static_cast<std::ptrdiff_t>(idx));
    facets.vertInds.erase(facets.vertInds.begin() + static_cast<std::ptrdiff_t>(idx));
}

// Drops the points on tri-equivalents [first, first + count) and moves later ones down.
void removePointsOn(std::vector<SurfPoint> & points, uint64_t first, uint64_t count)
{
    // With first 2 and count 2, points on 2 and 3 are dropped, a point on 4 moves to 2, and one on
    // 1 stays. The order of the remaining points is kept, which matters to lookups that take the
    // first match.
    std::vector<SurfPoint> kept;
    kept.reserve(points.size());
    for (SurfPoint const & p : points) {
        if (p.triEquivIdx >= first && p.triEquivIdx < first + count)
            continue;
        kept.push_back(p);
        if (p.triEquivIdx >= first + count)
            kept.back().triEquivIdx -= static_cast<uint32_t>(count);
    }
    points = std::move(kept);
}

template<size_t N>
void validateFacets(Facets<N> const & facets, uint32_t numVerts, uint32_t numUvs)
{
    if (!facets.uvsConsistent())
        throwVyException("UV indices list has a different size than vertex indices list",
                         toStr(facets.uvInds.size()) + "!=" + toStr(facets.vertInds.size()));
    for (auto const & f : facets.vertInds)
        for (uint32_t i : f.m)
            if (i >= numVerts)
                throwVyException("vertex index exceeds vertex count", toStr(i) + ">=" + toStr(numVerts));
    for (auto const & f : facets.uvInds)
        for (uint32_t j : f.m)
            if (j >= numUvs)
                throwVyException("UV index exceeds UV count", toStr(j) + ">=" + toStr(numUvs));
}

}
}

TriFacets appendTris(TriFacets lhs, TriFacets const & rhs) { return VY_LOCAL::appendFacets(std::move(lhs), rhs); }

QuadFacets appendQuads(QuadFacets lhs, QuadFacets const & rhs) { return VY_LOCAL::appendFacets(std::move(lhs), rhs); }

void Surf::append(TriFacets const & moreTris, QuadFacets const & moreQuads, std::vector<SurfPoint> const & morePoints)
{
    // The old counts are needed for the renumbering, so they are read before the facet lists grow.
    uint32_t const T1 = static_cast<uint32_t>(tris.size());
    uint32_t const Q1 = static_cast<uint32_t>(quads.size());
    uint32_t const T2 = static_cast<uint32_t>(moreTris.size());
    // The added tris come before this surface's quads in the tri-equivalent numbering: the
    // points already on those quads move up with them.
    for (SurfPoint & p : surfPoints)
        if (p.triEquivIdx >= T1)
            p.triEquivIdx += T2;
    surfPoints.reserve(surfPoints.size() + morePoints.size());
    for (SurfPoint p : morePoints) {
        // Added tris follow the old tris, and added quads follow all old facets. With T1 = 2, Q1 =
        // 1 and T2 = 3, an added point on tri 0 goes to 2, and one on index 3, the first added
        // quad, goes to 3 + 2 + 2 = 7. The old quad's indices 2 and 3 have become 5 and 6.
        p.triEquivIdx += p.triEquivIdx < T2 ? T1 : T1 + 2 * Q1;
        surfPoints.push_back(std::move(p));
    }
    tris = appendTris(std::move(tris), moreTris);
    quads = appendQuads(std::move(quads), moreQuads);
}

Surf Surf::merge(std::vector<Surf> const & surfs)
{
    if (surfs.empty())
        return Surf{};
    Surf ret = surfs[0];
    // Tris and quads are judged separately: one surface with tris but no tri UVs costs the merged
    // surface all its tri UVs, and later surfaces cannot bring them back.
    for (size_t i = 1; i < surfs.size(); ++i)
        ret.append(surfs[i]);
    return ret;
}

void Surf::removeTri(size_t triIdx)
{
    VY_LOCAL::checkErasable(tris, triIdx);
    VY_LOCAL::removePointsOn(surfPoints, triIdx, 1);
    VY_LOCAL::eraseFacet(tris, triIdx);
}

void Surf::removeQuad(size_t quadIdx)
{
    VY_LOCAL::checkErasable(quads, quadIdx);
    // A quad covers two tri-equivalents, so both go. With 2 tris, quad 1 covers indices 4 and 5.
    VY_LOCAL::removePointsOn(surfPoints, tris.size() + 2 * uint64_t(quadIdx), 2);
    VY_LOCAL::eraseFacet(quads, quadIdx);
}

void Surf::validate(uint32_t numVerts, uint32_t numUvs) const
{
    VY_LOCAL::validateFacets(tris, numVerts, numUvs);
    VY_LOCAL::validateFacets(quads, numVerts, numUvs);
    // Counted in 64 bits so that doubling a large quad count cannot wrap and reject valid points.
    uint64_t const numFacets = tris.size() + 2 * uint64_t(quads.size());
    for (SurfPoint const & p : surfPoints)
        if (p.triEquivIdx >= numFacets)
            throwVyException("surface point facet index exceeds facet count",
                             toStr(p.triEquivIdx) + ">=" + toStr(numFacets));
}

namespace {
namespace VY_LOCAL {

// Keeps the facets whose every corner survives the vertex map, renumbered; the mask of
// kept facets is returned too. UV indices are filtered alike but not renumbered.
template<size_t N>
Facets<N> keepMappedFacets(Facets<N> const & facets, std::vector<uint32_t> const & vertMap, std::vector<bool> & keep)
{
    Facets<N> ret;
    keep.assign(facets.size(), true);
    for (size_t f = 0; f < facets.size(); ++f) {
        Mat<uint32_t, N, 1> mapped;
        for (size_t k = 0; k < N; ++k) {
            uint32_t const c = facets.vertInds[f][k];
            VY_ASSERT_M(c < vertMap.size(), "facet corner beyond the vertex map");
            mapped[k] = vertMap[c];
            // No early exit on a removed corner, so the range assertion still covers the remaining
            // corners. A map that sends two corners to one index does not drop the facet.
            keep[f] = keep[f] && mapped[k] != removedIndex;
        }
        if (keep[f])
            ret.vertInds.push_back(mapped);
    }
    if (facets.hasUvs())
        ret.uvInds = selectByMask(facets.uvInds, keep);
    return ret;
}

}
}

Surf Surf::removeVerts(std::vector<uint32_t> const & vertMap) const
{
    Surf ret;
    ret.name = name;
    std::vector<bool> keepTris, keepQuads;
    ret.tris = VY_LOCAL::keepMappedFacets(tris, vertMap, keepTris);
    ret.quads = VY_LOCAL::keepMappedFacets(quads, vertMap, keepQuads);
    // The mask is extended to tri-equivalents, with each quad entered twice because its halves
    // stay or go together. If tri 0 of 2 is dropped and the one quad kept, it reads false, true,
    // true, true, and a point on index 3 belongs on 2 afterwards.
    std::vector<bool> keepTriEquivs = keepTris;
    for (bool k : keepQuads) {
        keepTriEquivs.push_back(k);
        keepTriEquivs.push_back(k);
    }
    std::vector<uint32_t> const triEquivMap = maskToIndexMap(keepTriEquivs);
    for (SurfPoint const & p : surfPoints) {
        VY_ASSERT_M(p.triEquivIdx < triEquivMap.size(), "surface point on a facet that does not exist");
        if (triEquivMap[p.triEquivIdx] == removedIndex)
            continue;
        ret.surfPoints.push_back(p);
        ret.surfPoints.back().triEquivIdx = triEquivMap[p.triEquivIdx];
    }
    ret.material = material;
    return ret;
}

TriSurf compactTriSurf(std::vector<Vec3F> const & verts, std::vector<Vec3UI> const & tris)
{
    constexpr uint32_t unused = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> newIdx(verts.size(), unused);
    for (Vec3UI const & t : tris)
        for (uint32_t c : t.m)
            newIdx.at(c) = 0;
    TriSurf ret;
    for (size_t v = 0; v < verts.size(); ++v)
        if (newIdx[v] != unused) {
            // The number of vertices kept so far is the new index. If only the triangle [4,1,3]
            // exists, old 1, 3 and 4 become 0, 1 and 2, and it is rewritten as [2,0,1].
            newIdx[v] = static_cast<uint32_t>(ret.verts.size());
            ret.verts.push_back(verts[v]);
        }
    ret.tris.reserve(tris.size());
    for (Vec3UI const & t : tris)
        ret.tris.emplace_back(newIdx[t[0]], newIdx[t[1]], newIdx[t[2]]);
    return ret;
}

std::vector<Vec3UI> reverseWinding(std::vector<Vec3UI> const & tris)
{
    std::vector<Vec3UI> ret;
    ret.reserve(tris.size());
    // Swapping the last two corners flips the orientation and leaves the first corner in place.
    // Applying this twice restores the input.
    for (Vec3UI const & t : tris)
        ret.emplace_back(t[0], t[2], t[1]);
    return ret;
}

size_t findSurfPoint(std::vector<SurfPoint> const & points, String8 const & label, bool failIfMissing)
{
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].label == label)
            return i;
    VY_ASSERT_M(!failIfMissing, "surface point not found: " + label);
    return points.size();
}

std::ostream & operator<<(std::ostream & os, Surf const & surf)
{
    // A count of zero UVs means the facets have none, so it is not marked. Inconsistent lists are
    // printed and marked, not rejected, which lets a faulty surface be inspected.
    auto mismatch = [](size_t uvCount, size_t count) { return uvCount != 0 && uvCount != count ? " (MISMATCH)" : ""; };
    os << outEndl << "Name: " << surf.name << outEndl << "Tris: vertInds: " << surf.tris.vertInds.size()
       << " uvInds: " << surf.tris.uvInds.size() << mismatch(surf.tris.uvInds.size(), surf.tris.vertInds.size())
       << outEndl << "Quads: vertInds: " << surf.quads.vertInds.size() << " uvInds: " << surf.quads.uvInds.size()
       << mismatch(surf.quads.uvInds.size(), surf.quads.vertInds.size()) << outEndl
       << "Surf Points: " << surf.surfPoints.size() << outPush;
    for (size_t k = 0; k < surf.surfPoints.size(); ++k)
        os << outEndl << toStrDigits(k, 2) << ": " << surf.surfPoints[k].label;
    return os << outPop;
}

}
