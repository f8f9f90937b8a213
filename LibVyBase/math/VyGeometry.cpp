/*
 * Answers point, plane and ray questions about triangles from signed areas and dot products;
 * intersectRayTri builds on planeFromTri, the 2D tests on cross2.
 */
#include "math/VyGeometry.hpp"

namespace Vy {

std::optional<Vec3D> barycentric2D(Vec2D P, Vec2D V0, Vec2D V1, Vec2D V2)
{
    Vec2D const c0 = V0 - P, c1 = V1 - P, c2 = V2 - P;
    // Each weight is twice the signed area of the triangle P forms with the other two vertices;
    // dividing by the sum cancels the sign of the winding.
    Vec3D const w(cross2(c1, c2), cross2(c2, c0), cross2(c0, c1));
    double const sum = w.sum();
    if (sum == 0.0 || std::isnan(sum))
        return std::nullopt;
    return w / sum;
}

Vec4D planeFromTri(Vec3D V0, Vec3D V1, Vec3D V2)
{
    Vec3D n = cross(V1 - V0, V2 - V0);
    double const mag2 = n.sqrLen();
    if (mag2 != 0.0)
        n /= std::sqrt(mag2);
    return Vec4D(n[0], n[1], n[2], -dot(n, V0));
}

std::optional<Vec3D> intersectRayTri(Vec3D P, Vec3D dir, Vec3D V0, Vec3D V1, Vec3D V2)
{
    Vec3D const v0 = V0 - P;
    Vec4D const plane = planeFromTri(v0, V1 - P, V2 - P);
    Vec3D const n(plane[0], plane[1], plane[2]);
    double const t = dot(n, dir);
    if (t == 0.0 || std::isnan(t))
        return std::nullopt;
    // With P as the origin, a point dir * a lies on the plane when a * t + d = 0, so a = -d / t.
    Vec3D const X = dir * (-plane[3] / t);
    // Solve w = s u + t' v within the plane.
    Vec3D const u = V2 - V0, v = V1 - V0, w = X - v0;
    double const uu = dot(u, u), vv = dot(v, v), uv = dot(u, v), wu = dot(w, u), wv = dot(w, v);
    // Cramer's rule on the equations from dotting w with u and v; s ends up weighting V2 and tp
    // V1.
    double const k = 1.0 / (uv * uv - uu * vv);
    double const tp = (wu * uv - wv * uu) * k;
    double const s = (wv * uv - vv * wu) * k;
    // Written so that not-a-number gives no result.
    if (tp >= 0.0 && s >= 0.0 && s + tp < 1.0)
        return P + X;
    return std::nullopt;
}

int pointInTriangle(Vec2D P, Vec2D V0, Vec2D V1, Vec2D V2)
{
    Vec2D const e01 = V1 - V0, e12 = V2 - V1, e20 = V0 - V2;
    Vec2D const zero;
    if (e01 == zero || e12 == zero || e20 == zero)
        return 0;
    // The signs tell which side of each edge P lies on; a zero, on the edge's line, fits either
    // winding.
    double const e0 = cross2(e01, P - V0), e1 = cross2(e12, P - V1), e2 = cross2(e20, P - V2);
    if (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0)
        return 1;
    if (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0)
        return -1;
    return 0;
}

}
