/*
 * Answers the 2D questions of the mesh lookups in single precision: whether a point is in a
 * triangle, with what weights, and where a polyline comes closest to it. Degenerate shapes get
 * their own branches, so collapsed triangles and zero-length segments are not divided by zero. The
 * matrix product at the end stands apart from the rest.
 */
#include "model/VutGeom.hpp"

#include "core/VyException.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

float dist2(Vec2F a, Vec2F b)
{
    float const dx = a[0] - b[0];
    float const dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Distance from p to the infinite line through a and b (a != b).
float distToLine(Vec2F p, Vec2F a, Vec2F b)
{
    float const dx = b[0] - a[0];
    float const dy = b[1] - a[1];
    float const len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0f)
        return dist2(p, a);
    // The cross product is the area of the parallelogram over the segment; dividing by the base
    // length leaves the height of p above the line.
    return std::fabs((p[0] - a[0]) * dy - (p[1] - a[1]) * dx) / len;
}

}
}

bool pointInTriangle(Vec2F p, Tri2F const & t, float tol)
{
    Vec2F const & A = t[0];
    Vec2F const & B = t[1];
    Vec2F const & C = t[2];
    // The negated test also counts an edge whose length is not a number as short.
    bool const shortAB = !(VY_LOCAL::dist2(A, B) > tol);
    bool const shortBC = !(VY_LOCAL::dist2(B, C) > tol);
    bool const shortCA = !(VY_LOCAL::dist2(C, A) > tol);
    int const numShort = int(shortAB) + int(shortBC) + int(shortCA);
    if (numShort == 0) {
        // Each value is a cross product whose sign tells the side of one edge that p lies on.
        // Equal signs mean inside, all positive for one winding and all negative for the other;
        // zero means on the edge's line and fits both.
        float const e1 = (p[0] - B[0]) * (A[1] - B[1]) - (p[1] - B[1]) * (A[0] - B[0]);
        float const e2 = (p[0] - C[0]) * (B[1] - C[1]) - (p[1] - C[1]) * (B[0] - C[0]);
        float const e3 = (p[0] - A[0]) * (C[1] - A[1]) - (p[1] - A[1]) * (C[0] - A[0]);
        return (e1 >= 0.0f && e2 >= 0.0f && e3 >= 0.0f) || (e1 <= 0.0f && e2 <= 0.0f && e3 <= 0.0f);
    }
    if (numShort == 1) {
        Vec2F e0, e1, opp;
        if (shortAB) {
            e0 = A, e1 = B, opp = C;
        } else if (shortBC) {
            e0 = B, e1 = C, opp = A;
        } else {
            e0 = C, e1 = A, opp = B;
        }
        // The two nearly equal corners are replaced by their midpoint. The distance is to the
        // infinite line, so a point beyond either end also counts when it is within tol.
        Vec2F const mid((e0[0] + e1[0]) * 0.5f, (e0[1] + e1[1]) * 0.5f);
        return VY_LOCAL::distToLine(p, opp, mid) <= tol;
    }
    float const third = 1.0f / 3.0f;
    Vec2F const centroid((A[0] + B[0] + C[0]) * third, (A[1] + B[1] + C[1]) * third);
    return VY_LOCAL::dist2(p, centroid) <= tol;
}

Vec3F barycentric2(Vec2F p, Tri2F const & t)
{
    Vec2F const & A = t[0];
    Vec2F const & B = t[1];
    Vec2F const & C = t[2];
    // Twice the signed area. The weights are ratios of such areas, so the winding cancels out.
    // With A (0,0), B (1,0), C (0,1) and p (0.25,0.5), d is 1 and the weights are 0.25, 0.25 and
    // 0.5.
    float const d = (C[1] - A[1]) * (B[0] - A[0]) - (B[1] - A[1]) * (C[0] - A[0]);
    float wB = 0.0f;
    float wC = 0.0f;
    if (d != 0.0f) {
        wB = ((p[0] - A[0]) * (C[1] - A[1]) - (p[1] - A[1]) * (C[0] - A[0])) / d;
        wC = ((p[1] - A[1]) * (B[0] - A[0]) - (p[0] - A[0]) * (B[1] - A[1])) / d;
    } else {
        auto sq = [](Vec2F a, Vec2F b) {
            float const dx = a[0] - b[0];
            float const dy = a[1] - b[1];
            return dx * dx + dy * dy;
        };
        float const ab = sq(A, B);
        float const bc = sq(B, C);
        float const ca = sq(C, A);
        // Without area the weights come from the distance along the longest edge, and the corner
        // opposite gets 0. With A (0,0), B (4,0), C (1,0) and p (1,0), the edge AB gives (0.75,
        // 0.25, 0).
        if (ab >= bc && ab >= ca && ab != 0.0f) {
            wB = VY_LOCAL::dist2(p, A) / VY_LOCAL::dist2(B, A);
        } else if (bc >= ab && bc >= ca && bc != 0.0f) {
            wC = VY_LOCAL::dist2(p, B) / VY_LOCAL::dist2(C, B);
            wB = 1.0f - wC;
        } else if (ca >= ab && ca >= bc && ca != 0.0f) {
            wC = VY_LOCAL::dist2(p, A) / VY_LOCAL::dist2(C, A);
        }
    }
    return Vec3F(1.0f - wB - wC, wB, wC);
}

PolylineNearest nearestOnPolyline(Vec2F p, std::vector<Vec2F> const & line)
{
    VY_ASSERT_M(!line.empty(), "nearestOnPolyline: empty polyline");
    auto sq = [&p](Vec2F q) {
        float const dx = q[0] - p[0];
        float const dy = q[1] - p[1];
        return dx * dx + dy * dy;
    };
    // Starting from the first point lets a line of one point, which has no segments, still give an
    // answer.
    PolylineNearest best{line[0], sq(line[0])};
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        Vec2F const a = line[i];
        Vec2F const d(line[i + 1][0] - a[0], line[i + 1][1] - a[1]);
        float const dd = d[0] * d[0] + d[1] * d[1];
        Vec2F q = a;
        if (dd > 0.0f) {
            float t = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / dd;
            // Clamping keeps the foot of the perpendicular on the segment: for p (3,1) and the
            // segment (0,0) to (2,0), t falls from 1.5 to 1, so q is (2,0) at squared distance 2.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            q = Vec2F(a[0] + t * d[0], a[1] + t * d[1]);
        }
        float const s = sq(q);
        if (s < best.sqrDist)
            best = {q, s};
    }
    return best;
}

Mat44F mul4x4(Mat44F const & a, Mat44F const & b)
{
    Mat44F out;
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            float s = a.rc(i, 0) * b.rc(0, j);
            s += a.rc(i, 1) * b.rc(1, j);
            s += a.rc(i, 2) * b.rc(2, j);
            s += a.rc(i, 3) * b.rc(3, j);
            out.rc(i, j) = s;
        }
    return out;
}

}
