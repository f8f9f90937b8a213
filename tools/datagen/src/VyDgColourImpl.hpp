// Template definitions of VyDgColour.hpp.
#ifndef VY_DG_COLOUR_IMPL_HPP
#define VY_DG_COLOUR_IMPL_HPP

#include <algorithm>
#include <cmath>

namespace Vy {

// Scans each triangle's bounding box, clipped to the map, and keeps the texels whose centre has no
// negative barycentric weight. A centre on an edge shared by two triangles reaches f once for each
// of them, so f must cope with repeats.
template<class F>
void forEachUvTexel(DgMesh const & m, unsigned size, F && f)
{
    for (size_t t = 0; t < m.tris.size(); ++t) {
        Eigen::Vector2d p[3];
        for (int k = 0; k < 3; ++k) {
            Eigen::Vector2d const & uv = m.uv[size_t(m.tris[t][k])];
            // Texel centres fall on whole numbers: at size 256, u = 0.5 gives x = 127.5, midway
            // between columns 127 and 128.
            p[k] = Eigen::Vector2d(uv.x() * size - 0.5, (1 - uv.y()) * size - 0.5);
        }
        // Signed, so the weights divided by it come out right for either winding; a triangle
        // without UV area would divide by zero.
        double det = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
        if (std::abs(det) < 1e-12)
            continue;
        int x0 = std::max(0, int(std::floor(std::min({p[0].x(), p[1].x(), p[2].x()}))));
        int x1 = std::min(int(size) - 1, int(std::ceil(std::max({p[0].x(), p[1].x(), p[2].x()}))));
        int y0 = std::max(0, int(std::floor(std::min({p[0].y(), p[1].y(), p[2].y()}))));
        int y1 = std::min(int(size) - 1, int(std::ceil(std::max({p[0].y(), p[1].y(), p[2].y()}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double w1 = ((x - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (y - p[0].y())) / det;
                double w2 = ((p[1].x() - p[0].x()) * (y - p[0].y()) - (x - p[0].x()) * (p[1].y() - p[0].y())) / det;
                double w0 = 1 - w1 - w2;
                // The small tolerance keeps rounding from leaving holes along shared edges.
                double const e = -1e-9;
                if (w0 < e || w1 < e || w2 < e)
                    continue;
                f(unsigned(x), unsigned(y), t, Eigen::Vector3d(w0, w1, w2));
            }
    }
}

}

#endif
