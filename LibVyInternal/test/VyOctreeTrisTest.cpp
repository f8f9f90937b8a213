#include "numeric/VyOctreeTris.hpp"
#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "core/VyUsableCores.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Vy;

namespace {
namespace VY_LOCAL {

double const maxD = OctreeTris::maxDouble;

void expectNear(Vec3D const & got, Vec3D const & expected, double tol = 1e-12)
{
    EXPECT_LE((got - expected).len(), tol) << got << " vs " << expected;
}

// The closest point of a triangle by another route: the plane projection when it falls
// inside, otherwise the nearest of the three edges' closest points.
Vec3D referenceClosest(Vec3D const & q, Vec3D const & A, Vec3D const & B, Vec3D const & C)
{
    auto const onSegment = [&](Vec3D const & P, Vec3D const & Q) {
        Vec3D const d = Q - P;
        double const len2 = d.sqrLen();
        double const g = len2 > 0.0 ? std::clamp(dot(q - P, d) / len2, 0.0, 1.0) : 0.0;
        return P + d * g;
    };
    Vec3D best = onSegment(A, B);
    for (Vec3D const & x : {onSegment(B, C), onSegment(C, A)})
        if ((x - q).sqrLen() < (best - q).sqrLen())
            best = x;
    Vec3D const n = cross(B - A, C - A);
    double const n2 = n.sqrLen();
    if (n2 > 0.0) {
        Vec3D const proj = q - n * (dot(q - A, n) / n2);
        double const wa = dot(cross(B - proj, C - proj), n) / n2;
        double const wb = dot(cross(C - proj, A - proj), n) / n2;
        double const wc = dot(cross(A - proj, B - proj), n) / n2;
        if (wa >= 0.0 && wb >= 0.0 && wc >= 0.0)
            best = proj;
    }
    return best;
}

struct Soup
{
    std::vector<Vec3D> verts;
    std::vector<Vec3UI> tris;

    uint32_t add(Vec3D const & v)
    {
        verts.push_back(v);
        return uint32_t(verts.size() - 1);
    }
};

// Small triangles (corners within 0.02 of a centre) scattered over the unit cube.
Soup randomSoup(size_t count, std::mt19937_64 & rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0), near(-0.02, 0.02);
    Soup soup;
    for (size_t i = 0; i < count; ++i) {
        Vec3D const c(unit(rng), unit(rng), unit(rng));
        uint32_t const a = soup.add(c + Vec3D(near(rng), near(rng), near(rng)));
        uint32_t const b = soup.add(c + Vec3D(near(rng), near(rng), near(rng)));
        uint32_t const d = soup.add(c + Vec3D(near(rng), near(rng), near(rng)));
        soup.tris.push_back(Vec3UI(a, b, d));
    }
    return soup;
}

// Mostly degenerate triangles: coincident corners, repeated corner indices, exactly and
// nearly collinear corners in every order, slivers; a quarter proper ones sharing edges.
Soup degenerateSoup(size_t count, std::mt19937_64 & rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0), near(-0.03, 0.03), param(-1.0, 2.0);
    Soup soup;
    for (size_t i = 0; i < count; ++i) {
        Vec3D const c(unit(rng), unit(rng), unit(rng));
        Vec3D const p0 = c + Vec3D(near(rng), near(rng), near(rng)), p1 = c + Vec3D(near(rng), near(rng), near(rng));
        switch (i % 8) {
        case 0: { // one point three times
            uint32_t const a = soup.add(p0);
            soup.tris.push_back(Vec3UI(a, a, a));
            break;
        }
        case 1: { // a repeated corner index
            uint32_t const a = soup.add(p0), b = soup.add(p1);
            soup.tris.push_back(i % 16 == 1 ? Vec3UI(a, b, b) : Vec3UI(b, a, b));
            break;
        }
        case 2: { // collinear up to rounding, the third corner anywhere on the line
            uint32_t const a = soup.add(p0), b = soup.add(p1), d = soup.add(p0 + (p1 - p0) * param(rng));
            soup.tris.push_back(Vec3UI(a, b, d));
            break;
        }
        case 3: { // exactly collinear along an axis, the longest edge in any slot
            double const x0 = p0[0], x1 = p1[0], x2 = c[0] + near(rng) * 2.0;
            uint32_t const a = soup.add(Vec3D(x0, c[1], c[2])), b = soup.add(Vec3D(x1, c[1], c[2])),
                           d = soup.add(Vec3D(x2, c[1], c[2]));
            soup.tris.push_back(Vec3UI(a, b, d));
            break;
        }
        case 4: { // two corners at one point with different indices
            uint32_t const a = soup.add(p0), b = soup.add(p0), d = soup.add(p1);
            soup.tris.push_back(Vec3UI(a, d, b));
            break;
        }
        case 5: { // a sliver just off its long edge
            Vec3D const off = cross(p1 - p0, Vec3D(0.3, 0.5, 0.8));
            uint32_t const a = soup.add(p0), b = soup.add(p1), d = soup.add((p0 + p1) * 0.5 + off * 1e-9);
            soup.tris.push_back(Vec3UI(a, b, d));
            break;
        }
        case 6: { // a proper triangle
            uint32_t const a = soup.add(p0), b = soup.add(p1), d = soup.add(c + Vec3D(near(rng), near(rng), near(rng)));
            soup.tris.push_back(Vec3UI(a, b, d));
            break;
        }
        default: { // a proper triangle sharing an edge with the one before
            Vec3UI const prev = soup.tris.back();
            uint32_t const d = soup.add(soup.verts[prev[0]] + Vec3D(near(rng), near(rng), near(rng)));
            soup.tris.push_back(Vec3UI(prev[1], prev[0], d));
            break;
        }
        }
    }
    return soup;
}

// The closest point over every triangle; the box of each triangle skips those that cannot
// be nearer. Several threads share the queries.
std::vector<OctreeTris::ClosestPt> bruteForce(Soup const & soup, std::vector<Vec3D> const & queries)
{
    std::vector<Mat<double, 3, 2>> boxes(soup.tris.size());
    for (size_t t = 0; t < soup.tris.size(); ++t)
        for (size_t d = 0; d < 3; ++d) {
            auto const [lo, hi] = std::minmax(
                {soup.verts[soup.tris[t][0]][d], soup.verts[soup.tris[t][1]][d], soup.verts[soup.tris[t][2]][d]});
            boxes[t].rc(d, 0) = lo;
            boxes[t].rc(d, 1) = hi;
        }
    std::vector<OctreeTris::ClosestPt> ret(queries.size());
    auto const work = [&](size_t begin, size_t step) {
        for (size_t i = begin; i < queries.size(); i += step) {
            Vec3D const & q = queries[i];
            OctreeTris::ClosestPt best;
            for (uint32_t t = 0; t < soup.tris.size(); ++t) {
                double boxDist = 0.0;
                for (size_t d = 0; d < 3; ++d) {
                    double const gap = std::max({boxes[t].rc(d, 0) - q[d], q[d] - boxes[t].rc(d, 1), 0.0});
                    boxDist += gap * gap;
                }
                if (boxDist > best.distSq)
                    continue;
                Vec3UI const & v = soup.tris[t];
                TriClosestPt const c = closestPointOnTri(q, soup.verts[v[0]], soup.verts[v[1]], soup.verts[v[2]]);
                double const distSq = (c.point - q).sqrLen();
                if (distSq < best.distSq)
                    best = OctreeTris::ClosestPt{c.point - q, distSq, c.weights, v, t};
            }
            ret[i] = best;
        }
    };
    size_t const numThreads = std::clamp<size_t>(usableCoreCount(), 1, 16);
    std::vector<std::thread> threads;
    for (size_t t = 1; t < numThreads; ++t)
        threads.emplace_back(work, t, numThreads);
    work(0, numThreads);
    for (std::thread & t : threads)
        t.join();
    return ret;
}

// Queries over and around the unit cube, one in twenty well outside it.
std::vector<Vec3D> randomQueries(size_t count, std::mt19937_64 & rng)
{
    std::uniform_real_distribution<double> around(-0.1, 1.1), far(-3.0, 4.0);
    std::vector<Vec3D> ret(count);
    for (size_t i = 0; i < count; ++i)
        ret[i] = i % 20 == 0 ? Vec3D(far(rng), far(rng), far(rng)) : Vec3D(around(rng), around(rng), around(rng));
    return ret;
}

// Brute force over every triangle costs about 100 times more than the octree; the
// sanitizer build runs fewer queries to stay within seconds.
#ifdef __SANITIZE_ADDRESS__
size_t const numQueries = 1000;
#else
size_t const numQueries = 10000;
#endif

void expectMatchesBruteForce(Soup const & soup, std::mt19937_64 & rng)
{
    OctreeTris const octree(soup.tris, soup.verts);
    std::vector<Vec3D> const queries = randomQueries(numQueries, rng);
    std::vector<OctreeTris::ClosestPt> const want = bruteForce(soup, queries);
    std::uniform_real_distribution<double> limitFactor(0.5, 1.5);
    size_t mismatches = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        Vec3D const & q = queries[i];
        OctreeTris::ClosestPt const got = octree.closestPoint(q);
        OctreeTris::ClosestPt const & w = want[i];
        // The same distance; on a tie another triangle may be reported, but its weights must
        // place the point on that triangle.
        bool ok = std::abs(got.distSq - w.distSq) <= 1e-12 * w.distSq;
        Vec3UI const & v = got.vertInds;
        Vec3D const onTri =
            soup.verts[v[0]] * got.weights[0] + soup.verts[v[1]] * got.weights[1] + soup.verts[v[2]] * got.weights[2];
        ok = ok && (onTri - (q + got.delta)).len() <= 1e-9 && soup.tris.at(got.triIdx) == v;
        ok = ok && std::abs(got.delta.sqrLen() - got.distSq) <= 1e-12 * got.distSq;
        // A limit around the true distance: found exactly when within it.
        double const limit = std::sqrt(w.distSq) * limitFactor(rng);
        OctreeTris::ClosestPt const limited = octree.closestPoint(q, limit);
        double const limitSq = limit * limit;
        if (std::abs(w.distSq - limitSq) > 1e-9 * limitSq)
            ok = ok && limited.found() == (w.distSq <= limitSq) && (!limited.found() || limited.distSq == got.distSq);
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << "query " << q << ": octree " << got.distSq << " at " << got.triIdx << ", brute force "
                          << w.distSq << " at " << w.triIdx;
    }
    EXPECT_EQ(mismatches, 0u);
}

}
}

TEST(VyOctreeTris, TriangleClosestPointRegions)
{
    Vec3D const A(0, 0, 0), B(4, 0, 0), C(0, 2, 0);
    struct Case
    {
        Vec3D q, point, weights;
    };
    Case const cases[] = {
        {{1, 0.5, 3}, {1, 0.5, 0}, {0.5, 0.25, 0.25}}, // above the face
        {{-1, -1, 1}, A, {1, 0, 0}},                   // beyond each corner
        {{5, -1, 0}, B, {0, 1, 0}},
        {{-1, 3, -2}, C, {0, 0, 1}},
        {{1, -2, 1}, {1, 0, 0}, {0.75, 0.25, 0}}, // beyond each edge
        {{-3, 1, 0}, {0, 1, 0}, {0.5, 0, 0.5}},
        {{4, 2, 0}, {3.2, 0.4, 0}, {0, 0.8, 0.2}},
        {{2, 1, 0}, {2, 1, 0}, {0, 0.5, 0.5}}, // on an edge, in the plane
    };
    for (Case const & c : cases) {
        TriClosestPt const got = closestPointOnTri(c.q, A, B, C);
        VY_LOCAL::expectNear(got.point, c.point);
        VY_LOCAL::expectNear(got.weights, c.weights);
    }
}

// Collinear corners: the answer is the closest point of the longest edge, whichever slot
// holds the middle corner; coincident corners answer with that point.
TEST(VyOctreeTris, DegenerateTriangleUsesItsLongestEdge)
{
    Vec3D const p0(0, 0, 0), p1(1, 0, 0), p2(2, 0, 0), q(3, 1, 0);
    struct Case
    {
        Vec3D a, b, c, q, point, weights;
    };
    Case const cases[] = {
        {p0, p1, p2, q, p2, {0, 0, 1}},
        {p1, p0, p2, q, p2, {0, 0, 1}},
        {p0, p2, p1, q, p2, {0, 1, 0}},
        {p0, p1, p2, {-1, 1, 0}, p0, {1, 0, 0}},
        {p1, p2, p0, {0.5, 1, 0}, {0.5, 0, 0}, {0, 0.25, 0.75}},
        {p0, p0, p2, {1.5, -2, 0}, {1.5, 0, 0}, {0, 0.25, 0.75}},
        {p1, p1, p1, q, p1, {1, 0, 0}},
    };
    for (Case const & c : cases) {
        TriClosestPt const got = closestPointOnTri(c.q, c.a, c.b, c.c);
        VY_LOCAL::expectNear(got.point, c.point);
        VY_LOCAL::expectNear(got.weights, c.weights);
    }
    // Through the octree: one degenerate triangle, the query beyond its far end.
    OctreeTris const octree({Vec3UI(0, 1, 2)}, {p0, p1, p2});
    OctreeTris::ClosestPt const found = octree.closestPoint(q);
    VY_LOCAL::expectNear(found.delta, Vec3D(-1, -1, 0));
    EXPECT_EQ(found.distSq, 2.0);
    VY_LOCAL::expectNear(found.weights, Vec3D(0, 0, 1));
}

TEST(VyOctreeTris, TriangleClosestPointMatchesReference)
{
    std::mt19937_64 rng(91);
    std::uniform_real_distribution<double> coord(-1.0, 1.0), query(-3.0, 3.0), flat(1e-6, 1e-3);
    for (int i = 0; i < 20000; ++i) {
        Vec3D const A(coord(rng), coord(rng), coord(rng)), B(coord(rng), coord(rng), coord(rng));
        // Every fourth triangle a thin one, down to a millionth of its length.
        Vec3D const C = i % 4 == 0 ? (A + B) * 0.5 + Vec3D(coord(rng), coord(rng), coord(rng)) * flat(rng)
                                   : Vec3D(coord(rng), coord(rng), coord(rng));
        Vec3D const q(query(rng), query(rng), query(rng));
        TriClosestPt const got = closestPointOnTri(q, A, B, C);
        Vec3D const want = VY_LOCAL::referenceClosest(q, A, B, C);
        ASSERT_NEAR((got.point - q).len(), (want - q).len(), 1e-9) << i;
        ASSERT_LE((got.point - (A * got.weights[0] + B * got.weights[1] + C * got.weights[2])).len(), 1e-9) << i;
        ASSERT_NEAR(got.weights.sum(), 1.0, 1e-12);
        ASSERT_GE(std::min({got.weights[0], got.weights[1], got.weights[2]}), -1e-12);
    }
}

TEST(VyOctreeTris, SingleTriangleIsOneLeaf)
{
    std::vector<Vec3D> const verts = {{0, 0, 1}, {4, 0, 1}, {0, 2, 1}};
    OctreeTris const octree({Vec3UI(0, 1, 2)}, verts);
    ASSERT_NE(dynamic_cast<OctreeTris::Leaf const *>(octree.root.get()), nullptr);
    // The cube is centred on the vertices' box, its edge the box's longest side.
    EXPECT_EQ(octree.size, 4.0);
    EXPECT_EQ(octree.origin, Vec3D(0, -1, -1));
    OctreeTris::ClosestPt const c = octree.closestPoint(Vec3D(1, 0.5, 3));
    VY_LOCAL::expectNear(c.delta, Vec3D(0, 0, -2));
    EXPECT_DOUBLE_EQ(c.distSq, 4.0);
    VY_LOCAL::expectNear(c.weights, Vec3D(0.5, 0.25, 0.25));
    EXPECT_EQ(c.vertInds, Vec3UI(0, 1, 2));
    EXPECT_EQ(c.triIdx, 0u);
}

TEST(VyOctreeTris, ManyTrianglesSplitAndStraddleTheMidPlane)
{
    // A 8 x 8 grid of small triangles over [0, 8] x [0, 8] at z = 0 and z = 8, and one
    // triangle lying in the plane x = 4 that splits the root cube.
    VY_LOCAL::Soup soup;
    for (int z : {0, 8})
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                uint32_t const a = soup.add(Vec3D(i + 0.1, j + 0.1, z)), b = soup.add(Vec3D(i + 0.9, j + 0.1, z)),
                               c = soup.add(Vec3D(i + 0.1, j + 0.9, z));
                soup.tris.push_back(Vec3UI(a, b, c));
            }
    uint32_t const a = soup.add(Vec3D(4, 1, 1)), b = soup.add(Vec3D(4, 2, 1)), c = soup.add(Vec3D(4, 1, 2));
    soup.tris.push_back(Vec3UI(a, b, c));
    uint32_t const straddler = uint32_t(soup.tris.size() - 1);
    OctreeTris const octree(soup.tris, soup.verts);
    auto const * branch = dynamic_cast<OctreeTris::Branch const *>(octree.root.get());
    ASSERT_NE(branch, nullptr);
    // The straddler lies in the lower y and z halves, on both sides of x = mid.
    for (unsigned oct : {0u, 1u}) {
        auto const * leaf = dynamic_cast<OctreeTris::Leaf const *>(branch->children[oct].get());
        ASSERT_NE(leaf, nullptr);
        EXPECT_TRUE(
            std::any_of(leaf->tris.begin(), leaf->tris.end(), [&](auto const & t) { return t.triIdx == straddler; }));
    }
    for (unsigned oct = 2; oct < 8; ++oct) {
        auto const * leaf = dynamic_cast<OctreeTris::Leaf const *>(branch->children[oct].get());
        ASSERT_NE(leaf, nullptr);
        EXPECT_TRUE(
            std::none_of(leaf->tris.begin(), leaf->tris.end(), [&](auto const & t) { return t.triIdx == straddler; }));
    }
    // Queries from every side find the same triangles a search over all of them finds.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> coord(-2.0, 10.0);
    std::vector<Vec3D> queries(2000);
    for (Vec3D & q : queries)
        q = Vec3D(coord(rng), coord(rng), coord(rng));
    std::vector<OctreeTris::ClosestPt> const want = VY_LOCAL::bruteForce(soup, queries);
    for (size_t i = 0; i < queries.size(); ++i)
        ASSERT_EQ(octree.closestPoint(queries[i]).distSq, want[i].distSq) << queries[i];
}

TEST(VyOctreeTris, DistanceLimit)
{
    OctreeTris const octree({Vec3UI(0, 1, 2)}, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
    OctreeTris::ClosestPt const beyond = octree.closestPoint(Vec3D(1, 1, 2), 1.0);
    EXPECT_FALSE(beyond.found());
    EXPECT_EQ(beyond.distSq, VY_LOCAL::maxD);
    EXPECT_EQ(beyond.delta, Vec3D());
    EXPECT_EQ(beyond.weights, Vec3D());
    EXPECT_EQ(beyond.vertInds, Vec3UI());
    OctreeTris::ClosestPt const atLimit = octree.closestPoint(Vec3D(1, 1, 1), 1.0);
    ASSERT_TRUE(atLimit.found());
    EXPECT_EQ(atLimit.distSq, 1.0);
    EXPECT_EQ(octree.closestPoint(Vec3D(1, 1, 2), 2.0).distSq, 4.0);
    EXPECT_EQ(octree.closestPoint(Vec3D(1, 1, 2)).distSq, 4.0);
}

TEST(VyOctreeTris, EqualDistancesKeepTheFirstMet)
{
    // The same triangle twice, and a mirror image at the same distance below the query.
    std::vector<Vec3D> const verts = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
    OctreeTris const octree({Vec3UI(0, 1, 2), Vec3UI(0, 1, 2), Vec3UI(3, 4, 5)}, verts);
    OctreeTris::ClosestPt const c = octree.closestPoint(Vec3D(0.2, 0.2, 0));
    EXPECT_EQ(c.triIdx, 0u);
    EXPECT_EQ(c.distSq, 1.0);
}

TEST(VyOctreeTris, PointToPlane)
{
    OctreeTris const octree({Vec3UI(0, 1, 2)}, {{0, 0, 2}, {4, 0, 2}, {0, 4, 2}});
    Vec3D const onSurface(1, 1, 2);
    SurfPlane const flat = pointToPlane(onSurface, octree.closestPoint(onSurface));
    EXPECT_EQ(flat.normal, Vec3D(0, 0, 1));
    EXPECT_EQ(flat.offset, 2.0);
    EXPECT_EQ(flat.distSq, 0.0);
    // From below, the normal points up towards the surface; the plane holds the closest point.
    Vec3D const below(1, 1, -1);
    SurfPlane const up = pointToPlane(below, octree.closestPoint(below));
    VY_LOCAL::expectNear(up.normal, Vec3D(0, 0, 1));
    EXPECT_DOUBLE_EQ(up.offset, 2.0);
    EXPECT_DOUBLE_EQ(up.distSq, 9.0);
    Vec3D const beside(5, 2, 2);
    SurfPlane const side = pointToPlane(beside, octree.closestPoint(beside));
    VY_LOCAL::expectNear(side.normal, Vec3D(-1, -1, 0) / std::sqrt(2.0));
    EXPECT_NEAR(side.offset, dot(side.normal, Vec3D(3.5, 0.5, 2)), 1e-12);
}

TEST(VyOctreeTris, ClosestPointsListsDeltas)
{
    OctreeTris const octree({Vec3UI(0, 1, 2)}, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
    std::vector<Vec3D> const deltas = closestPoints({{1, 1, 5}, {-1, -1, 0}, {1, 1, 0}}, octree);
    ASSERT_EQ(deltas.size(), 3u);
    VY_LOCAL::expectNear(deltas[0], Vec3D(0, 0, -5));
    VY_LOCAL::expectNear(deltas[1], Vec3D(1, 1, 0));
    VY_LOCAL::expectNear(deltas[2], Vec3D(0, 0, 0));
    EXPECT_TRUE(closestPoints({}, octree).empty());
}

TEST(VyOctreeTris, EmptyAndInvalidInputs)
{
    OctreeTris const empty({}, {{0, 0, 0}});
    EXPECT_EQ(empty.root, nullptr);
    std::string const loc = internalCheckLocation([&] { empty.closestPoint(Vec3D(0, 0, 0)); });
    EXPECT_EQ(loc.rfind("VyOctreeTris.cpp:", 0), 0u) << loc;
    EXPECT_FALSE(empty.intersectSegment(Vec3D(0, 0, 0), Vec3D(1, 0, 0)).found());
    EXPECT_TRUE(closestPoints({}, empty).empty());
    // Unreferenced vertices do not count; the referenced ones all at one point fail.
    std::string const flat = internalCheckLocation([] { OctreeTris({Vec3UI(0, 0, 0)}, {{1, 2, 3}, {5, 5, 5}}); });
    EXPECT_EQ(flat.rfind("VyOctreeTris.cpp:", 0), 0u) << flat;
    EXPECT_THROW_MSG(OctreeTris({Vec3UI(0, 1, 3)}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), std::out_of_range,
                     "_M_range_check");
    // A query of not-a-number finds nothing rather than failing.
    OctreeTris const one({Vec3UI(0, 1, 2)}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_FALSE(one.closestPoint(Vec3D(std::nan(""), 0, 0)).found());
}

TEST(VyOctreeTris, RayHitsTheFirstSurfaceAhead)
{
    // Two layers of a 16 x 16 grid of triangle pairs, at z = 0.25 and z = 0.75 of the cube.
    VY_LOCAL::Soup soup;
    for (double z : {0.25, 0.75})
        for (int j = 0; j <= 16; ++j)
            for (int i = 0; i <= 16; ++i)
                soup.add(Vec3D(i / 16.0, j / 16.0, z));
    for (uint32_t layer = 0; layer < 2; ++layer)
        for (uint32_t j = 0; j < 16; ++j)
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t const v = layer * 289 + j * 17 + i;
                soup.tris.push_back(Vec3UI(v, v + 1, v + 18));
                soup.tris.push_back(Vec3UI(v, v + 18, v + 17));
            }
    // A segment along the z axis makes the root cube the unit cube.
    uint32_t const bottom = soup.add(Vec3D(0, 0, 0)), top = soup.add(Vec3D(0, 0, 1));
    soup.tris.push_back(Vec3UI(bottom, 0, top));
    OctreeTris const octree(soup.tris, soup.verts);
    ASSERT_NE(dynamic_cast<OctreeTris::Branch const *>(octree.root.get()), nullptr);
    struct Case
    {
        Vec3D origin, dir;
        double hitZ;
    };
    Case const cases[] = {
        {{0.3, 0.4, 0.1}, {0, 0, 1}, 0.25},      {{0.3, 0.4, 0.5}, {0, 0, 2}, 0.75},
        {{0.3, 0.4, 0.9}, {0, 0, -1}, 0.75},     {{0.31, 0.42, 0.6}, {0.1, -0.05, -1}, 0.25},
        {{0.7, 0.2, 0.5}, {-1, 0.5, 0.8}, 0.75},
    };
    for (Case const & c : cases) {
        OctreeTris::RayHit const hit = octree.intersectSegment(c.origin, c.dir);
        ASSERT_TRUE(hit.found()) << c.origin;
        Vec3D const p = c.origin + hit.delta;
        EXPECT_NEAR(p[2], c.hitZ, 1e-12);
        EXPECT_NEAR(cross(hit.delta, c.dir).len(), 0.0, 1e-12);
        EXPECT_GT(dot(hit.delta, c.dir), 0.0);
        EXPECT_DOUBLE_EQ(hit.distSq, hit.delta.sqrLen());
    }
    // Away from every surface, or not moving: no hit.
    EXPECT_FALSE(octree.intersectSegment(Vec3D(0.3, 0.4, 0.9), Vec3D(0, 0, 1)).found());
    EXPECT_FALSE(octree.intersectSegment(Vec3D(0.3, 0.4, 0.5), Vec3D(1, 0, 0)).found());
    EXPECT_FALSE(octree.intersectSegment(Vec3D(0.3, 0.4, 0.5), Vec3D(0, 0, 0)).found());
    EXPECT_FALSE(octree.intersectSegment(Vec3D(0.3, 0.4, std::nan("")), Vec3D(0, 0, 1)).found());
}

// Triangles spanning the whole cube are copied into every child they touch; the record
// budget keeps the tree small, and the answers stay exact.
TEST(VyOctreeTris, HugeTrianglesStayWithinTheRecordBudget)
{
    std::mt19937_64 rng(5);
    VY_LOCAL::Soup soup = VY_LOCAL::randomSoup(20000, rng);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        uint32_t const a = soup.add(Vec3D(unit(rng), unit(rng), unit(rng))),
                       b = soup.add(Vec3D(unit(rng), unit(rng), unit(rng))),
                       c = soup.add(Vec3D(unit(rng), unit(rng), unit(rng)));
        soup.tris.push_back(Vec3UI(a, b, c));
    }
    OctreeTris const octree(soup.tris, soup.verts);
    size_t records = 0;
    std::vector<OctreeTris::Node const *> stack = {octree.root.get()};
    while (!stack.empty()) {
        OctreeTris::Node const * node = stack.back();
        stack.pop_back();
        if (auto const * leaf = dynamic_cast<OctreeTris::Leaf const *>(node))
            records += leaf->tris.size();
        else
            for (auto const & child : dynamic_cast<OctreeTris::Branch const &>(*node).children)
                stack.push_back(child.get());
    }
    EXPECT_LE(records, OctreeTris::recordBudget(soup.tris.size()));
    std::vector<Vec3D> const queries = VY_LOCAL::randomQueries(300, rng);
    std::vector<OctreeTris::ClosestPt> const want = VY_LOCAL::bruteForce(soup, queries);
    for (size_t i = 0; i < queries.size(); ++i)
        ASSERT_EQ(octree.closestPoint(queries[i]).distSq, want[i].distSq) << queries[i];
}

TEST(VyOctreeTris, RandomTrianglesMatchBruteForce)
{
    std::mt19937_64 rng(2024);
    VY_LOCAL::expectMatchesBruteForce(VY_LOCAL::randomSoup(100000, rng), rng);
}

TEST(VyOctreeTris, DegenerateRichTrianglesMatchBruteForce)
{
    std::mt19937_64 rng(77);
    VY_LOCAL::expectMatchesBruteForce(VY_LOCAL::degenerateSoup(100000, rng), rng);
}

// Far from the origin the rounding of a computed closest point is large beside the
// triangles, and queries on a corner, on an edge or inside a triangle lie on its box: the
// boxes that skip triangles must not skip the closest one or change which one is found.
TEST(VyOctreeTris, FarFromTheOriginAndOnTheSurfaceMatchBruteForce)
{
    std::mt19937_64 rng(91);
    VY_LOCAL::Soup soup = VY_LOCAL::randomSoup(20000, rng);
    Vec3D const offset(3.0e5, -7.0e5, 1.1e6);
    for (Vec3D & v : soup.verts)
        v += offset;
    std::vector<Vec3D> queries = VY_LOCAL::randomQueries(400, rng);
    for (Vec3D & q : queries)
        q += offset;
    for (size_t t = 0; t < 200; ++t) {
        Vec3UI const & v = soup.tris[t * 97];
        Vec3D const &A = soup.verts[v[0]], &B = soup.verts[v[1]], &C = soup.verts[v[2]];
        queries.push_back(A);
        queries.push_back(A + (B - A) * 0.5);
        queries.push_back((A + B + C) / 3.0);
    }
    OctreeTris const octree(soup.tris, soup.verts);
    std::vector<OctreeTris::ClosestPt> const want = VY_LOCAL::bruteForce(soup, queries);
    for (size_t i = 0; i < queries.size(); ++i) {
        OctreeTris::ClosestPt const got = octree.closestPoint(queries[i]);
        ASSERT_EQ(got.distSq, want[i].distSq) << i;
        // The soup's triangles share no corners, so the closest one is unique.
        ASSERT_EQ(got.triIdx, want[i].triIdx) << i;
    }
}
