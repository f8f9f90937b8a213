#include "VyDgMesh.hpp"

#include "core/VyException.hpp"
#include "core/VyGlobals.hpp"
#include "face/Vy3Sam.hpp"

#include <cmath>
#include <map>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V3 = Eigen::Vector3d;
using V2 = Eigen::Vector2d;

// The program's display frame of the model (face/Vy3Sam's modelXform), as Eigen values:
// x_display = scale rot x_raw + trans. The one definition keeps the generated data, the
// GPU view, the software renderer and picking in the same frame.
struct DisplayFrame
{
    Eigen::Matrix3d rot;
    double scale;
    V3 trans;
};

DisplayFrame const & displayFrame()
{
    static DisplayFrame const frame = [] {
        Similarity const sim = modelXform();
        Mat33D const rot = sim.rot.asMatrix();
        DisplayFrame f;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                f.rot(r, c) = rot.rc(size_t(r), size_t(c));
        f.scale = sim.scale;
        f.trans = V3(sim.trans[0], sim.trans[1], sim.trans[2]);
        return f;
    }();
    return frame;
}

[[noreturn]] void meshFail(std::string const & what)
{
    throwVyException("Face model mesh: " + what, "photofit/ko.tri");
}

std::vector<int> mirrorMap(std::vector<V3> const & pos)
{
    std::vector<int> m(pos.size(), -1);
    for (size_t i = 0; i < pos.size(); ++i) {
        V3 want(-pos[i].x(), pos[i].y(), pos[i].z());
        double best = 1e30;
        for (size_t j = 0; j < pos.size(); ++j) {
            double d = (pos[j] - want).squaredNorm();
            if (d < best) {
                best = d;
                m[i] = int(j);
            }
        }
        if (best > 1e-6)
            meshFail("canonical face is not mirror-symmetric at vertex " + std::to_string(i));
    }
    for (size_t i = 0; i < pos.size(); ++i)
        if (m[size_t(m[i])] != int(i))
            meshFail("mirror pairing is not an involution");
    return m;
}

// Checks that the mirror image of every triangle is a triangle (with reversed winding).
void checkMirrorTopology(DgMesh const & m)
{
    std::map<std::tuple<int, int, int>, int> set;
    auto key = [](int a, int b, int c) {
        // rotate so that the smallest index comes first; keeps the winding
        if (b < a && b < c)
            return std::make_tuple(b, c, a);
        if (c < a && c < b)
            return std::make_tuple(c, a, b);
        return std::make_tuple(a, b, c);
    };
    for (auto const & t : m.tris)
        set[key(t[0], t[1], t[2])] = 1;
    for (auto const & t : m.tris)
        if (!set.count(key(m.mirror[size_t(t[0])], m.mirror[size_t(t[2])], m.mirror[size_t(t[1])])))
            meshFail("triangulation is not mirror-symmetric");
}

int findTriWithVert(DgMesh const & m, int v)
{
    for (size_t t = 0; t < m.tris.size(); ++t)
        for (int c = 0; c < 3; ++c)
            if (m.tris[t][c] == v)
                return int(t);
    meshFail("vertex without triangle");
}

DgSurfPoint atVertex(DgMesh const & m, std::string const & label, int v)
{
    int t = findTriWithVert(m, v);
    DgSurfPoint sp{label, t, V3::Zero()};
    for (int c = 0; c < 3; ++c)
        if (m.tris[size_t(t)][c] == v)
            sp.weights[c] = 1.0;
    return sp;
}

// The frontmost point of the mesh under a frontal (x, y) position.
DgSurfPoint atFrontal(DgMesh const & m, std::string const & label, V2 xy)
{
    double bestZ = -1e30;
    DgSurfPoint best{label, -1, V3::Zero()};
    for (size_t t = 0; t < m.tris.size(); ++t) {
        V3 const & a = m.pos[size_t(m.tris[t][0])];
        V3 const & b = m.pos[size_t(m.tris[t][1])];
        V3 const & c = m.pos[size_t(m.tris[t][2])];
        double det = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
        if (std::abs(det) < 1e-12)
            continue;
        double w1 = ((xy.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (xy.y() - a.y())) / det;
        double w2 = ((b.x() - a.x()) * (xy.y() - a.y()) - (xy.x() - a.x()) * (b.y() - a.y())) / det;
        double w0 = 1 - w1 - w2;
        if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9)
            continue;
        double z = w0 * a.z() + w1 * b.z() + w2 * c.z();
        if (z > bestZ) {
            bestZ = z;
            best.tri = int(t);
            best.weights = V3(w0, w1, w2);
        }
    }
    if (best.tri < 0)
        meshFail("no surface under the point " + label);
    return best;
}

}
}

std::vector<std::string> const & bootNames()
{
    // The program's own landmark names, in the order its boot-point table uses.
    static std::vector<std::string> const names = [] {
        std::vector<std::string> r;
        for (String8 const & n : landmarkEnumNames())
            r.push_back(n.as_utf8());
        return r;
    }();
    return names;
}

Eigen::Vector3d displayToRaw(Eigen::Vector3d const & p)
{
    VY_LOCAL::DisplayFrame const & f = VY_LOCAL::displayFrame();
    return f.rot.transpose() * (p - f.trans) / f.scale;
}

Eigen::Vector3d rawToDisplay(Eigen::Vector3d const & x)
{
    VY_LOCAL::DisplayFrame const & f = VY_LOCAL::displayFrame();
    return f.scale * (f.rot * x) + f.trans;
}

Eigen::Vector3d displayToRawOffset(Eigen::Vector3d const & d)
{
    VY_LOCAL::DisplayFrame const & f = VY_LOCAL::displayFrame();
    return f.rot.transpose() * d / f.scale;
}

std::vector<bool> fineExtension(DgFaceMesh const & fm)
{
    std::vector<bool> ext(fm.subdiv.size(), false);
    for (size_t i = 0; i < fm.subdiv.size(); ++i)
        for (auto const & [j, a] : fm.subdiv[i])
            if (a > 0.3 && fm.extension[size_t(j)])
                ext[i] = true;
    return ext;
}

std::vector<Eigen::Vector3d> subdivide(std::vector<DgWeights> const & w, std::vector<Eigen::Vector3d> const & coarse)
{
    std::vector<VY_LOCAL::V3> r(w.size(), VY_LOCAL::V3::Zero());
    for (size_t i = 0; i < w.size(); ++i)
        for (auto const & [j, a] : w[i])
            r[i] += a * coarse[size_t(j)];
    return r;
}

Eigen::Vector3d surfPointPos(DgMesh const & m, std::vector<Eigen::Vector3d> const & verts, DgSurfPoint const & sp)
{
    auto const & t = m.tris[size_t(sp.tri)];
    return sp.weights[0] * verts[size_t(t[0])] + sp.weights[1] * verts[size_t(t[1])] +
           sp.weights[2] * verts[size_t(t[2])];
}

DgSurfPoint const & findLabel(std::vector<DgSurfPoint> const & labels, std::string const & name)
{
    for (auto const & l : labels)
        if (l.label == name)
            return l;
    throwVyException("No surface point labelled " + name, "photofit/ko.tri");
}

DgFaceMesh makeDgFaceMesh(DgSources const & src)
{
    DgCanonicalFace const & cf = src.face;
    DgFaceMesh fm;
    fm.vtx68 = src.vtx68;
    DgMesh & c = fm.coarse;
    c.pos = cf.pos;
    c.tris = cf.tris;
    c.mirror = VY_LOCAL::mirrorMap(cf.pos);
    // Exact symmetry: average each vertex with its mirror partner's reflection.
    for (size_t i = 0; i < c.pos.size(); ++i) {
        VY_LOCAL::V3 const & q = cf.pos[size_t(c.mirror[i])];
        c.pos[i] = 0.5 * (cf.pos[i] + VY_LOCAL::V3(-q.x(), q.y(), q.z()));
        if (c.mirror[i] == int(i))
            c.pos[i].x() = 0;
    }
    VY_LOCAL::checkMirrorTopology(c);

    // UVs: symmetrised (v downward as stored), fitted into the colour-mode region of L_ko.
    std::vector<VY_LOCAL::V2> uvDown(cf.uv.size());
    double vMin = 1e30, vMax = -1e30;
    for (size_t i = 0; i < cf.uv.size(); ++i) {
        VY_LOCAL::V2 const & q = cf.uv[size_t(c.mirror[i])];
        uvDown[i] = 0.5 * (cf.uv[i] + VY_LOCAL::V2(1 - q.x(), q.y()));
        if (c.mirror[i] == int(i))
            uvDown[i].x() = 0.5;
        vMin = std::min(vMin, uvDown[i].y());
        vMax = std::max(vMax, uvDown[i].y());
    }
    double const uvScale = 0.73, vTop = 0.845;
    for (auto const & u : uvDown)
        c.uv.emplace_back(0.5 + uvScale * (u.x() - 0.5), vTop - uvScale * (u.y() - vMin));

    // Extension below the jaw: rings from the lower face outline toward the top of the
    // throat, a neck modelled as an elliptic cylinder behind the chin.
    std::vector<int> const & sil = src.contours.at("silhouette");
    if (sil.size() != 36 || sil[10] != 361 || sil[18] != 152 || sil[26] != 132)
        VY_LOCAL::meshFail("unexpected face outline");
    std::vector<int> lower(sil.begin() + 10, sil.begin() + 27); // subject's left ear side to right
    int const nl = int(lower.size()), rings = 3;
    double const zc = -5.5, rx = 5.6, rz = 5.0, chinY = c.pos[152].y();
    VY_LOCAL::V2 const uvCentre(0.5, 0.5);
    // Is the outline edge lower[i] -> lower[i+1] used in that direction by a face triangle?
    bool forward = false;
    for (auto const & t : c.tris)
        for (int k = 0; k < 3; ++k)
            if (t[k] == lower[0] && t[(k + 1) % 3] == lower[1])
                forward = true;
    std::vector<std::vector<int>> ring(size_t(rings + 1));
    ring[0] = lower;
    fm.extension.assign(c.pos.size(), false);
    for (int k = 1; k <= rings; ++k) {
        double t = double(k) / rings;
        for (int i = 0; i < nl; ++i) {
            VY_LOCAL::V3 const & b = c.pos[size_t(lower[size_t(i)])];
            double th = std::atan2(b.x(), b.z() - zc);
            VY_LOCAL::V3 neck(rx * std::sin(th), std::min(b.y(), chinY) - 1.3, zc + rz * std::cos(th));
            VY_LOCAL::V3 p = (1 - t) * b + t * neck;
            p.y() -= 0.5 * t * (1 - t); // a slight fullness under the jaw
            if (i == nl / 2 || std::abs(p.x()) < 1e-12)
                p.x() = 0;
            ring[size_t(k)].push_back(int(c.pos.size()));
            c.pos.push_back(p);
            VY_LOCAL::V2 const & ub = c.uv[size_t(lower[size_t(i)])];
            c.uv.push_back(ub + t * 0.11 * (ub - uvCentre).normalized());
            fm.extension.push_back(true);
        }
    }
    c.mirror.resize(c.pos.size());
    for (int k = 1; k <= rings; ++k)
        for (int i = 0; i < nl; ++i)
            c.mirror[size_t(ring[size_t(k)][size_t(i)])] = ring[size_t(k)][size_t(nl - 1 - i)];
    for (int k = 1; k <= rings; ++k) {
        auto const & a = ring[size_t(k - 1)];
        auto const & b = ring[size_t(k)];
        for (int i = 0; i + 1 < nl; ++i) {
            int a0 = a[size_t(i)], a1 = a[size_t(i + 1)], b0 = b[size_t(i)], b1 = b[size_t(i + 1)];
            // Quads mirror each other about the middle: their diagonals must mirror too.
            std::vector<Eigen::Vector3i> q;
            if (i < nl / 2)
                q = {Eigen::Vector3i(a0, a1, b1), Eigen::Vector3i(a0, b1, b0)};
            else
                q = {Eigen::Vector3i(a0, a1, b0), Eigen::Vector3i(a1, b1, b0)};
            for (auto & t : q) {
                if (forward)
                    std::swap(t[1], t[2]);
                c.tris.push_back(t);
            }
        }
    }
    fm.throatRing = ring[size_t(rings)];
    VY_LOCAL::checkMirrorTopology(c);

    // Display frame: h = pupils to chin bottom is 7.5 units; origin on the midline, 0.1 h
    // above the middle of that span, in the middle of the depth range.
    auto eyeCentre = [&](std::initializer_list<int> vs) {
        VY_LOCAL::V3 s = VY_LOCAL::V3::Zero();
        for (int v : vs)
            s += c.pos[size_t(v)];
        return VY_LOCAL::V3(s / double(vs.size()));
    };
    VY_LOCAL::V3 pupilR = eyeCentre({160, 158, 153, 144}), pupilL = eyeCentre({385, 387, 373, 380});
    double pupilY = 0.5 * (pupilR.y() + pupilL.y());
    double h = pupilY - chinY;
    double sc = 7.5 / h;
    double zMin = 1e30, zMax = -1e30;
    for (auto const & p : c.pos) {
        zMin = std::min(zMin, p.z());
        zMax = std::max(zMax, p.z());
    }
    VY_LOCAL::V3 origin(0, 0.5 * (pupilY + chinY) + 0.1 * h, 0.5 * (zMin + zMax));
    for (auto & p : c.pos)
        p = sc * (p - origin);
    pupilR = sc * (pupilR - origin);
    pupilL = sc * (pupilL - origin);
    fm.cmToDisplay = sc;
    fm.pupilToChin = 7.5;

    // One level of subdivision: old vertices stay, each edge gets a vertex at
    // 3/8 (a + b) + 1/8 (c + d) inside, at the midpoint on the border; UVs at the midpoint.
    size_t const nc = c.pos.size();
    fm.subdiv.resize(nc);
    for (size_t i = 0; i < nc; ++i)
        fm.subdiv[i] = {{int(i), 1.0}};
    std::map<std::pair<int, int>, std::vector<int>> opposite; // edge -> opposite corners
    for (auto const & t : c.tris)
        for (int k = 0; k < 3; ++k) {
            int a = t[k], b = t[(k + 1) % 3], o = t[(k + 2) % 3];
            opposite[{std::min(a, b), std::max(a, b)}].push_back(o);
        }
    std::map<std::pair<int, int>, int> edgeVert;
    DgMesh & f = fm.fine;
    f.uv = c.uv;
    for (auto const & [e, opp] : opposite) {
        if (opp.size() > 2)
            VY_LOCAL::meshFail("non-manifold edge");
        int idx = int(fm.subdiv.size());
        edgeVert[e] = idx;
        if (opp.size() == 2)
            fm.subdiv.push_back({{e.first, 0.375}, {e.second, 0.375}, {opp[0], 0.125}, {opp[1], 0.125}});
        else
            fm.subdiv.push_back({{e.first, 0.5}, {e.second, 0.5}});
        f.uv.push_back(0.5 * (c.uv[size_t(e.first)] + c.uv[size_t(e.second)]));
    }
    f.pos = subdivide(fm.subdiv, c.pos);
    f.mirror.resize(f.pos.size());
    for (size_t i = 0; i < nc; ++i)
        f.mirror[i] = c.mirror[i];
    for (auto const & [e, idx] : edgeVert) {
        int ma = c.mirror[size_t(e.first)], mb = c.mirror[size_t(e.second)];
        f.mirror[size_t(idx)] = edgeVert.at({std::min(ma, mb), std::max(ma, mb)});
    }
    auto ev = [&](int a, int b) { return edgeVert.at({std::min(a, b), std::max(a, b)}); };
    for (auto const & t : c.tris) {
        int ab = ev(t[0], t[1]), bc = ev(t[1], t[2]), ca = ev(t[2], t[0]);
        f.tris.emplace_back(t[0], ab, ca);
        f.tris.emplace_back(ab, t[1], bc);
        f.tris.emplace_back(ca, bc, t[2]);
        f.tris.emplace_back(ab, bc, ca);
    }
    VY_LOCAL::checkMirrorTopology(f);
    // Exact mirror symmetry of the fine positions and UVs.
    for (size_t i = 0; i < f.pos.size(); ++i) {
        size_t j = size_t(f.mirror[i]);
        if (j == i) {
            f.pos[i].x() = 0;
            f.uv[i].x() = 0.5;
        }
    }

    // Boot-point labels, on the subject's sides; repeated labels are silhouette polylines.
    auto add = [&](std::string const & name, std::initializer_list<int> verts) {
        for (int v : verts)
            fm.labels.push_back(VY_LOCAL::atVertex(f, name, v));
    };
    add("BROW_CENTRE", {9});
    add("BROW_LEFT", {334});
    add("BROW_RIGHT", {105});
    add("EYE_LEFT_INNER", {362});
    add("EYE_LEFT_OUTER", {263});
    add("EYE_RIGHT_INNER", {133});
    add("EYE_RIGHT_OUTER", {33});
    add("CHEEKBONE_LEFT", {356, 454, 323});
    add("CHEEKBONE_RIGHT", {127, 234, 93});
    // The nares where the photo wizard's face localiser puts its outer alar points: from
    // the 68-point layout's nose tip (30) and nostril base ends (31, 35), the centre
    // 0.2 (P31 + 3 P30 + P35) plus and minus 0.75 (P35 - P31), seen from the front. The
    // landmark stage of the photo fit compares the two directly, so any distance between
    // them would be made up by bending the nose.
    {
        VY_LOCAL::V2 const p30 = f.pos[size_t(src.vtx68[30])].head<2>(), p31 = f.pos[size_t(src.vtx68[31])].head<2>(),
                           p35 = f.pos[size_t(src.vtx68[35])].head<2>();
        VY_LOCAL::V2 const centre = 0.2 * (p31 + 3 * p30 + p35), half = 0.75 * (p35 - p31);
        fm.labels.push_back(VY_LOCAL::atFrontal(f, "NARE_LEFT", centre + half));
        fm.labels.push_back(VY_LOCAL::atFrontal(f, "NARE_RIGHT", centre - half));
    }
    add("NOSE_BASE", {2});
    add("NOSE_TIP", {4});
    add("MOUTH_LEFT", {291});
    add("MOUTH_RIGHT", {61});
    add("CHIN", {200, 199, 175});
    int const mid = nl / 2;
    add("THROAT_TOP", {fm.throatRing[size_t(mid - 1)], fm.throatRing[size_t(mid)], fm.throatRing[size_t(mid + 1)]});
    fm.labels.push_back(VY_LOCAL::atFrontal(f, "EYE_LEFT_CENTRE", pupilL.head<2>()));
    fm.labels.push_back(VY_LOCAL::atFrontal(f, "EYE_RIGHT_CENTRE", pupilR.head<2>()));
    add("EYE_LID_UPPER_LEFT", {386});
    add("EYE_LID_UPPER_RIGHT", {159});
    add("EYE_LID_LOWER_LEFT", {374});
    add("EYE_LID_LOWER_RIGHT", {145});
    add("JAW_OUTER_LEFT", {288, 397, 365});
    add("JAW_OUTER_RIGHT", {58, 172, 136});
    add("CHIN_LOWER", {148, 152, 377});
    add("NOSE_BRIDGE", {197});
    add("SELLION", {168});
    add("LIP_TIP_LOWER", {15, 16, 17});
    add("LIP_TIP_UPPER", {0, 11, 12});
    add("LIP_CHIN_CONCAVITY", {18});
    return fm;
}

}
