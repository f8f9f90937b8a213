/*
 * Draws the model in two passes over the triangles: the first sums normals at the vertices, the
 * second fills pixels, with a depth test choosing the visible surface. The view settings are
 * copied into the result before any vertex is projected, because project() reads them from there.
 * Callers can use the same project() afterwards to find where a model point landed in the picture,
 * for instance to place a marker with drawMarker.
 */
#include "VyDgRender.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

Eigen::Vector3d sampleTex(ImgRgba8 const & tex, Eigen::Vector2d uv)
{
    if (tex.empty())
        return Eigen::Vector3d(200, 170, 150);
    // Texel centres lie at half-integers, hence the 0.5 shift, and v is flipped because rows run
    // downward. With u = 0, x is -0.5: floor gives -1 with fx = 0.5, and both columns clamp to 0,
    // so the edge texel counts in full.
    double x = uv.x() * tex.width() - 0.5, y = (1 - uv.y()) * tex.height() - 0.5;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double fx = x - x0, fy = y - y0;
    Eigen::Vector3d r = Eigen::Vector3d::Zero();
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            int xi = std::clamp(x0 + dx, 0, int(tex.width()) - 1), yi = std::clamp(y0 + dy, 0, int(tex.height()) - 1);
            double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            Rgba8 p = tex.xy(size_t(xi), size_t(yi));
            r += w * Eigen::Vector3d(p.r(), p.g(), p.b());
        }
    return r;
}

}
}

Eigen::Vector3d DgRendered::project(Eigen::Vector3d const & p) const
{
    // After the rotation a larger z is nearer the camera. With size 512 and width 12 a unit is
    // 42.67 pixels, so a point one unit above the centre lands at y = 213.33.
    Eigen::Vector3d q = rot * p;
    return Eigen::Vector3d((q.x() - centre.x()) * pixPerUnit + size * 0.5,
                           (centre.y() - q.y()) * pixPerUnit + size * 0.5, q.z());
}

DgRendered renderMesh(std::vector<Eigen::Vector3d> const & pos, std::vector<Eigen::Vector3i> const & tris,
                      std::vector<Eigen::Vector2d> const & uvs, ImgRgba8 const & texture, DgView const & view)
{
    DgRendered r;
    double yaw = view.yawDeg * M_PI / 180, pitch = view.pitchDeg * M_PI / 180;
    // A positive yaw turns the head so that its left side (+X) faces the camera.
    r.rot = Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitX()).toRotationMatrix() *
            Eigen::AngleAxisd(-yaw, Eigen::Vector3d::UnitY()).toRotationMatrix();
    r.size = view.size;
    r.pixPerUnit = view.size / view.width;
    r.centre = view.centre;
    unsigned const n = view.size;
    r.img = ImgRgba8(n, n, view.background);
    // Minus infinity lets the first fragment at a pixel pass the depth test.
    r.depth.assign(size_t(n) * n, -std::numeric_limits<float>::infinity());
    std::vector<Eigen::Vector3d> p(pos.size());
    for (size_t i = 0; i < pos.size(); ++i)
        p[i] = r.project(pos[i]);
    Eigen::Vector3d const light = view.light.normalized();
    // Smooth shading: area-weighted vertex normals in the camera frame (x right, y up, z
    // toward the camera).
    std::vector<Eigen::Vector3d> vn(pos.size(), Eigen::Vector3d::Zero());
    for (auto const & t : tris) {
        Eigen::Vector3d const a = r.rot * pos[size_t(t[0])];
        // Left unnormalised on purpose: the cross product's length is twice the triangle's area,
        // which supplies the weighting.
        Eigen::Vector3d fn = (r.rot * pos[size_t(t[1])] - a).cross(r.rot * pos[size_t(t[2])] - a);
        for (int k = 0; k < 3; ++k)
            vn[size_t(t[k])] += fn;
    }
    for (auto & v : vn)
        if (v.norm() > 0)
            v.normalize();
    for (auto const & t : tris) {
        Eigen::Vector3d const &a = p[size_t(t[0])], &b = p[size_t(t[1])], &c = p[size_t(t[2])];
        // Image y runs downward, so a front-facing (counter-clockwise) triangle has det < 0.
        double det = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
        // Drops back faces and edge-on triangles, and also keeps the divisions by det below away
        // from zero.
        if (det >= -1e-12)
            continue;
        // Clipping the bounding box to the image keeps the pixel indices valid; a triangle wholly
        // outside gives an empty loop.
        int x0 = std::max(0, int(std::floor(std::min({a.x(), b.x(), c.x()}))));
        int x1 = std::min(int(n) - 1, int(std::ceil(std::max({a.x(), b.x(), c.x()}))));
        int y0 = std::max(0, int(std::floor(std::min({a.y(), b.y(), c.y()}))));
        int y1 = std::min(int(n) - 1, int(std::ceil(std::max({a.y(), b.y(), c.y()}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double px = x + 0.5, py = y + 0.5;
                // Barycentric weights at the pixel centre; dividing by the negative det makes them
                // positive inside. For a = (0,10), b = (10,10), c = (0,0), det is -100, and the
                // point (2.5,7.5) gets w1 = 0.25, w2 = 0.25, w0 = 0.5.
                double w1 = ((px - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (py - a.y())) / det;
                double w2 = ((b.x() - a.x()) * (py - a.y()) - (px - a.x()) * (b.y() - a.y())) / det;
                double w0 = 1 - w1 - w2;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                float z = float(w0 * a.z() + w1 * b.z() + w2 * c.z());
                size_t idx = size_t(y) * n + size_t(x);
                // At equal depth the triangle drawn first stays, so a shared edge does not depend
                // on rounding of the colour.
                if (z <= r.depth[idx])
                    continue;
                r.depth[idx] = z;
                Eigen::Vector3d col(200, 170, 150);
                if (!uvs.empty())
                    col = VY_LOCAL::sampleTex(texture,
                                              w0 * uvs[size_t(t[0])] + w1 * uvs[size_t(t[1])] + w2 * uvs[size_t(t[2])]);
                Eigen::Vector3d const nrm =
                    (w0 * vn[size_t(t[0])] + w1 * vn[size_t(t[1])] + w2 * vn[size_t(t[2])]).normalized();
                // With ambient 0.35 a surface facing the light keeps its full colour and one
                // turned away keeps 35 percent; max stops negative light.
                col *= view.ambient + (1 - view.ambient) * std::max(0.0, nrm.dot(light));
                r.img.xy(size_t(x), size_t(y)) = Rgba8((unsigned char)std::clamp(col.x(), 0.0, 255.0),
                                                       (unsigned char)std::clamp(col.y(), 0.0, 255.0),
                                                       (unsigned char)std::clamp(col.z(), 0.0, 255.0), 255);
            }
    }
    return r;
}

void drawMarker(ImgRgba8 & img, Eigen::Vector2d xy, double radius, Rgba8 colour)
{
    // The margin of 2 covers the outline, which reaches 1.5 pixels beyond the radius.
    int x0 = int(std::floor(xy.x() - radius - 2)), x1 = int(std::ceil(xy.x() + radius + 2));
    int y0 = int(std::floor(xy.y() - radius - 2)), y1 = int(std::ceil(xy.y() + radius + 2));
    for (int y = std::max(0, y0); y <= std::min(int(img.height()) - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(int(img.width()) - 1, x1); ++x) {
            double d = (Eigen::Vector2d(x + 0.5, y + 0.5) - xy).norm();
            if (d <= radius)
                img.xy(size_t(x), size_t(y)) = colour;
            else if (d <= radius + 1.5)
                img.xy(size_t(x), size_t(y)) = Rgba8(0, 0, 0, 255);
        }
}

}
