#include "VyDgScanModel.hpp"

#include "core/VyException.hpp"

#include <map>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V3 = Eigen::Vector3d;

[[noreturn]] void scanFail(std::string const & what)
{
    throwVyException("Scan-fit model: " + what, "tools/nrr/ko8kTrmMv.tri");
}

// The fine-mesh vertex a boot point sits on (the labels of the eye and mouth corners are
// placed exactly at vertices).
int labelVertex(DgFaceMesh const & fm, std::string const & name)
{
    DgSurfPoint const & sp = findLabel(fm.labels, name);
    for (int c = 0; c < 3; ++c)
        if (sp.weights[c] == 1.0)
            return fm.fine.tris[size_t(sp.tri)][c];
    scanFail("the boot point " + name + " is not at a vertex");
}

// A field carried through split weights.
DgField carry(std::vector<DgWeights> const & w, DgField const & f)
{
    DgField r(w.size(), V3::Zero());
    for (size_t i = 0; i < w.size(); ++i)
        for (auto const & [j, a] : w[i])
            r[i] += a * f[size_t(j)];
    return r;
}

}
}

std::vector<std::pair<std::string, std::string>> const & scanMarkerLabels()
{
    static std::vector<std::pair<std::string, std::string>> const m{
        {"ExocanthionR", "EYE_RIGHT_OUTER"}, {"EndocanthionR", "EYE_RIGHT_INNER"}, {"EndocanthionL", "EYE_LEFT_INNER"},
        {"ExocanthionL", "EYE_LEFT_OUTER"},  {"MouthCornerR", "MOUTH_RIGHT"},      {"MouthCornerL", "MOUTH_LEFT"}};
    return m;
}

DgScanModel makeDgScanModel(DgFaceMesh const & fm, DgShapeModes const & modes)
{
    DgMesh const & f = fm.fine;
    // Face region: the fine triangles of the canonical face, without the extension below
    // the jaw.
    std::vector<bool> const ext = fineExtension(fm);
    std::vector<Eigen::Vector3i> faceTris;
    std::vector<bool> used(f.pos.size(), false);
    for (auto const & t : f.tris)
        if (!ext[size_t(t[0])] && !ext[size_t(t[1])] && !ext[size_t(t[2])]) {
            faceTris.push_back(t);
            for (int k = 0; k < 3; ++k)
                used[size_t(t[k])] = true;
        }
    // Kept vertices in fine-mesh order: the face's own vertices keep their numbers.
    std::vector<int> newIdx(f.pos.size(), -1);
    std::vector<DgWeights> w; // scan vertex -> fine vertices
    for (size_t i = 0; i < f.pos.size(); ++i)
        if (used[i]) {
            newIdx[i] = int(w.size());
            w.push_back({{int(i), 1.0}});
        }

    // One split: each edge gets a vertex at 3/8 (a + b) + 1/8 (c + d) inside and at the
    // midpoint on the border; the kept vertices stay where they are.
    std::map<std::pair<int, int>, std::vector<int>> opposite; // edge (fine indices) -> opposite corners
    for (auto const & t : faceTris)
        for (int k = 0; k < 3; ++k) {
            int a = t[k], b = t[(k + 1) % 3], o = t[(k + 2) % 3];
            opposite[{std::min(a, b), std::max(a, b)}].push_back(o);
        }
    std::map<std::pair<int, int>, int> edgeVert;
    for (auto const & [e, opp] : opposite) {
        if (opp.size() > 2)
            VY_LOCAL::scanFail("non-manifold edge");
        edgeVert[e] = int(w.size());
        if (opp.size() == 2)
            w.push_back({{e.first, 0.375}, {e.second, 0.375}, {opp[0], 0.125}, {opp[1], 0.125}});
        else
            w.push_back({{e.first, 0.5}, {e.second, 0.5}});
    }
    DgScanModel s;
    s.pos = VY_LOCAL::carry(w, f.pos);
    auto ev = [&](int a, int b) { return edgeVert.at({std::min(a, b), std::max(a, b)}); };
    for (auto const & t : faceTris) {
        int a = newIdx[size_t(t[0])], b = newIdx[size_t(t[1])], c = newIdx[size_t(t[2])];
        int ab = ev(t[0], t[1]), bc = ev(t[1], t[2]), ca = ev(t[2], t[0]);
        s.tris.emplace_back(a, ab, ca);
        s.tris.emplace_back(ab, b, bc);
        s.tris.emplace_back(ca, bc, c);
        s.tris.emplace_back(ab, bc, ca);
    }
    for (auto const & m : modes.symm)
        s.symm.push_back(VY_LOCAL::carry(w, m));
    for (auto const & m : modes.asym)
        s.asym.push_back(VY_LOCAL::carry(w, m));
    for (auto const & [marker, boot] : scanMarkerLabels()) {
        int v = newIdx[size_t(VY_LOCAL::labelVertex(fm, boot))];
        if (v < 0)
            VY_LOCAL::scanFail("the marker " + marker + " lies outside the face region");
        s.markers.emplace_back(marker, v);
    }
    return s;
}

}
