#include "mesh/Vy3dSurfaceSplit.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

// Where a facet of the input went: output surface and tri-equivalent index there.
struct FacetLoc
{
    uint32_t surf = none;
    uint32_t triEquiv = none;
};

// Carries the input's points to the output surfaces along their facets, in input order.
void carryPoints(std::vector<SurfPoint> const & points, std::vector<FacetLoc> const & locs, std::vector<Surf> & outs)
{
    for (SurfPoint const & p : points) {
        VY_ASSERT_M(p.triEquivIdx < locs.size(), "surface point on a facet that does not exist");
        FacetLoc const & loc = locs[p.triEquivIdx];
        if (loc.surf == none)
            continue;
        SurfPoint moved = p;
        moved.triEquivIdx = loc.triEquiv;
        outs[loc.surf].surfPoints.push_back(std::move(moved));
    }
}

// Union-find over tri-equivalents, each class carrying a label. Joining two classes gives
// the joined class the label of the class being visited, as relabelling passes over the
// label list would, so the pieces come out in the same order.
struct LabelledSets
{
    std::vector<uint32_t> parent;
    std::vector<uint32_t> label;

    explicit LabelledSets(uint32_t n) : parent(n), label(n)
    {
        for (uint32_t i = 0; i < n; ++i)
            parent[i] = label[i] = i;
    }

    uint32_t find(uint32_t i)
    {
        uint32_t root = i;
        while (parent[root] != root)
            root = parent[root];
        while (parent[i] != root)
            i = std::exchange(parent[i], root);
        return root;
    }

    // Joins k's class into j's: j's root stays the root, so the class keeps j's label.
    void joinInto(uint32_t j, uint32_t k)
    {
        uint32_t const rj = find(j), rk = find(k);
        if (rj != rk)
            parent[rk] = rj;
    }
};

}
}

std::vector<Surf> Surf::splitConnected() const
{
    VY_ASSERT_M(hasFacets(), "splitConnected of a surface without facets");
    VY_ASSERT(tris.uvsConsistent() && quads.uvsConsistent());
    uint32_t const T = static_cast<uint32_t>(tris.size());
    uint32_t const N = numTriEquivs();

    // The tri-equivalents at each vertex, ascending (compressed lists).
    uint64_t numVerts = 0;
    for (uint32_t i = 0; i < N; ++i)
        for (uint32_t c : triEquivVertInds(i).m)
            numVerts = std::max<uint64_t>(numVerts, uint64_t(c) + 1);
    std::vector<uint64_t> starts(numVerts + 1, 0);
    for (uint32_t i = 0; i < N; ++i)
        for (uint32_t c : triEquivVertInds(i).m)
            ++starts[uint64_t(c) + 1];
    for (uint64_t v = 0; v < numVerts; ++v)
        starts[v + 1] += starts[v];
    std::vector<uint32_t> atVert(starts[numVerts]);
    {
        std::vector<uint64_t> fill(starts.begin(), starts.end() - 1);
        for (uint32_t i = 0; i < N; ++i)
            for (uint32_t c : triEquivVertInds(i).m)
                atVert[fill[c]++] = i;
    }

    // One visit per tri-equivalent in ascending order, joining every class met at its corners
    // into its own. Once a vertex's list has been joined, all of it is in one class for good,
    // so it is never scanned again: the whole labelling is linear.
    VY_LOCAL::LabelledSets sets(N);
    std::vector<bool> vertDone(numVerts, false);
    for (uint32_t j = 0; j < N; ++j)
        for (uint32_t c : triEquivVertInds(j).m) {
            if (vertDone[c])
                continue;
            vertDone[c] = true;
            for (uint64_t s = starts[c]; s < starts[c + 1]; ++s)
                sets.joinInto(j, atVert[s]);
        }

    // Pieces in ascending order of their final label.
    std::vector<uint32_t> finalLabel(N);
    std::vector<uint32_t> pieceOfLabel(N, VY_LOCAL::none);
    for (uint32_t i = 0; i < N; ++i) {
        finalLabel[i] = sets.label[sets.find(i)];
        pieceOfLabel[finalLabel[i]] = 0;
    }
    uint32_t numPieces = 0;
    for (uint32_t l = 0; l < N; ++l)
        if (pieceOfLabel[l] != VY_LOCAL::none)
            pieceOfLabel[l] = numPieces++;

    std::vector<Surf> ret(numPieces);
    std::vector<VY_LOCAL::FacetLoc> locs(N);
    for (uint32_t t = 0; t < T; ++t) {
        uint32_t const p = pieceOfLabel[finalLabel[t]];
        Surf & piece = ret[p];
        locs[t] = {p, static_cast<uint32_t>(piece.tris.size())};
        piece.tris.vertInds.push_back(tris.vertInds[t]);
        if (tris.hasUvs())
            piece.tris.uvInds.push_back(tris.uvInds[t]);
    }
    for (uint32_t q = 0; q < quads.size(); ++q) {
        uint32_t const p = pieceOfLabel[finalLabel[T + 2 * q]];
        Surf & piece = ret[p];
        uint32_t const n = static_cast<uint32_t>(piece.tris.size() + 2 * piece.quads.size());
        locs[T + 2 * q] = {p, n};
        locs[T + 2 * q + 1] = {p, n + 1};
        piece.quads.vertInds.push_back(quads.vertInds[q]);
        if (quads.hasUvs())
            piece.quads.uvInds.push_back(quads.uvInds[q]);
    }
    VY_LOCAL::carryPoints(surfPoints, locs, ret);
    return ret;
}

namespace {
namespace VY_LOCAL {

int cellOf(double x)
{
    double const f = std::floor(x);
    bool const inRange = f >= double(std::numeric_limits<int>::min()) && f <= double(std::numeric_limits<int>::max());
    return inRange ? static_cast<int>(f) : std::numeric_limits<int>::min(); // NaN is not in range
}

}
}

Vec2I uvCell(Vec2F uv) { return Vec2I(VY_LOCAL::cellOf(uv[0]), VY_LOCAL::cellOf(uv[1])); }

namespace {
namespace VY_LOCAL {

using CellKey = std::pair<int, int>; // u-cell, then v-cell: the order of the domains

struct Domain
{
    std::vector<uint32_t> tris;
    std::vector<uint32_t> quads;
};

String8 signedText(int value) { return value < 0 ? toStr(value) : "+" + toStr(value); }

// The cell a facet's texture coordinates lie in: the cell of their mean, so a facet
// reaching its tile's upper edge at exactly 1.0 stays in that tile.
template<size_t N>
CellKey facetCell(Mat<uint32_t, N, 1> const & inds, std::vector<Vec2F> const & uvs)
{
    double sum[2] = {0.0, 0.0};
    for (size_t k = 0; k < N; ++k) {
        VY_ASSERT_M(inds[k] < uvs.size(), "UV index beyond the UV list");
        sum[0] += uvs[inds[k]][0];
        sum[1] += uvs[inds[k]][1];
    }
    return {cellOf(sum[0] / N), cellOf(sum[1] / N)};
}

// Whether every facet with texture coordinates lies in 'cell' (set by the first one seen).
template<size_t N>
bool inOneCell(Facets<N> const & facets, std::vector<Vec2F> const & uvs, std::optional<CellKey> & cell)
{
    for (Mat<uint32_t, N, 1> const & inds : facets.uvInds) {
        CellKey const key = facetCell(inds, uvs);
        if (!cell)
            cell = key;
        else if (key != *cell)
            return false;
    }
    return true;
}

// Gathers each facet with texture coordinates under the cell its coordinates lie in.
// Notes whether any facet has a corner outside its cell's closed square.
template<size_t N>
void gatherDomains(Facets<N> const & facets, std::vector<Vec2F> const & uvs, std::map<CellKey, Domain> & domains,
                   std::vector<uint32_t> Domain::*list, bool & spans)
{
    Domain * last = nullptr;
    CellKey lastKey;
    for (uint32_t f = 0; f < facets.uvInds.size(); ++f) {
        Mat<uint32_t, N, 1> const & inds = facets.uvInds[f];
        CellKey const key = facetCell(inds, uvs);
        int const cell[2] = {key.first, key.second};
        for (size_t k = 0; k < N; ++k)
            for (size_t d = 0; d < 2; ++d) {
                double const x = uvs[inds[k]][d];
                spans = spans || !(x >= cell[d] && x <= double(cell[d]) + 1.0);
            }
        // Neighbouring facets mostly share a cell: the last one found is tried first.
        if (last == nullptr || key != lastKey) {
            last = &domains[key];
            lastKey = key;
        }
        (last->*list).push_back(f);
    }
}

// Subtracts a domain's cell from the texture coordinates its facets use. The shifted values
// are appended to uvs, once per UV index and domain; a domain whose cell is [0,0] uses the
// coordinates as they are. A cell component that marks an unusable coordinate shifts nothing.
class UvShifter
{
public:
    explicit UvShifter(std::vector<Vec2F> & uvs) : m_uvs(uvs), m_stamp(uvs.size(), none), m_moved(uvs.size(), 0) {}

    void startDomain(uint32_t domainIdx, Vec2I cell)
    {
        m_domain = domainIdx;
        for (size_t d = 0; d < 2; ++d)
            m_shift[d] = cell[d] == std::numeric_limits<int>::min() ? 0 : cell[d];
    }

    template<size_t N>
    Mat<uint32_t, N, 1> shift(Mat<uint32_t, N, 1> inds)
    {
        if (m_shift[0] == 0 && m_shift[1] == 0)
            return inds;
        for (uint32_t & i : inds.m) {
            if (m_stamp[i] != m_domain) {
                Vec2F const uv = m_uvs[i];
                m_stamp[i] = m_domain;
                m_moved[i] = static_cast<uint32_t>(m_uvs.size());
                m_uvs.emplace_back(static_cast<float>(double(uv[0]) - m_shift[0]),
                                   static_cast<float>(double(uv[1]) - m_shift[1]));
            }
            i = m_moved[i];
        }
        return inds;
    }

private:
    std::vector<Vec2F> & m_uvs;
    std::vector<uint32_t> m_stamp; // per original UV: the domain that last moved it
    std::vector<uint32_t> m_moved; // per original UV: its moved copy for that domain
    uint32_t m_domain = none;
    Vec2I m_shift;
};

}
}

namespace {
namespace VY_LOCAL {

// The pieces of a surface that spans more than one UV domain; empty when it spans one.
std::vector<Surf> splitPieces(Surf const & surf, std::vector<Vec2F> & uvs)
{
    VY_ASSERT(surf.tris.uvsConsistent() && surf.quads.uvsConsistent());
    // Nearly every surface lies in one domain: that is found without gathering the facets.
    std::optional<CellKey> cell;
    if (inOneCell(surf.tris, uvs, cell) && inOneCell(surf.quads, uvs, cell))
        return {};
    std::map<CellKey, Domain> domains;
    bool spans = false;
    gatherDomains(surf.tris, uvs, domains, &Domain::tris, spans);
    gatherDomains(surf.quads, uvs, domains, &Domain::quads, spans);
    if (domains.size() <= 1)
        return {};

    outStreams << outEndl << "WARNING: OBJ UV domains detected and converted to " << domains.size() << " surfaces: ";
    if (spans)
        outStreams << outEndl << "WARNING: some facet(s) span multiple UV domains";

    uint32_t const T = static_cast<uint32_t>(surf.tris.size());
    std::vector<Surf> ret;
    ret.reserve(domains.size());
    std::vector<FacetLoc> locs(surf.numTriEquivs());
    UvShifter shifter(uvs);
    for (auto const & [cell, domain] : domains) {
        uint32_t const s = static_cast<uint32_t>(ret.size());
        outStreams << "[" << signedText(cell.first) << "," << signedText(cell.second) << "] ";
        String8 name = surf.name.empty() ? String8() : surf.name + "-";
        Surf out;
        out.name = name + toStrDigits(s, 2);
        out.material = surf.material;
        shifter.startDomain(s, Vec2I(cell.first, cell.second));
        // Facets without texture coordinates belong to no cell; they stay with the first piece.
        bool const first = s == 0;
        if (first && !surf.tris.hasUvs())
            for (uint32_t t = 0; t < T; ++t) {
                locs[t] = {s, t};
                out.tris.vertInds.push_back(surf.tris.vertInds[t]);
            }
        for (uint32_t t : domain.tris) {
            locs[t] = {s, static_cast<uint32_t>(out.tris.size())};
            out.tris.vertInds.push_back(surf.tris.vertInds[t]);
            out.tris.uvInds.push_back(shifter.shift(surf.tris.uvInds[t]));
        }
        auto addQuad = [&](uint32_t q) {
            uint32_t const n = static_cast<uint32_t>(out.tris.size() + 2 * out.quads.size());
            locs[T + 2 * q] = {s, n};
            locs[T + 2 * q + 1] = {s, n + 1};
            out.quads.vertInds.push_back(surf.quads.vertInds[q]);
        };
        if (first && !surf.quads.hasUvs())
            for (uint32_t q = 0; q < surf.quads.size(); ++q)
                addQuad(q);
        for (uint32_t q : domain.quads) {
            addQuad(q);
            out.quads.uvInds.push_back(shifter.shift(surf.quads.uvInds[q]));
        }
        ret.push_back(std::move(out));
    }
    carryPoints(surf.surfPoints, locs, ret);
    return ret;
}

}
}

std::vector<Surf> splitUvDomains(Surf const & surf, std::vector<Vec2F> & uvs)
{
    std::vector<Surf> ret = VY_LOCAL::splitPieces(surf, uvs);
    if (ret.empty())
        ret.push_back(surf);
    return ret;
}

std::vector<Surf> splitUvDomains(Surf && surf, std::vector<Vec2F> & uvs)
{
    std::vector<Surf> ret = VY_LOCAL::splitPieces(surf, uvs);
    if (ret.empty())
        ret.push_back(std::move(surf));
    return ret;
}

}
