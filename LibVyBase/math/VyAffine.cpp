/*
 * Maps 3D points through an affine map or a plain matrix, and derives the per-axis map between two
 * rectangles.
 */
#include "math/VyAffine.hpp"
#include "core/VyException.hpp"

#include <cmath>

namespace Vy {

std::vector<Vec3F> applyAffine3F(Affine3F const & aff, std::vector<Vec3F> const & points)
{
    std::vector<Vec3F> ret;
    ret.reserve(points.size());
    for (Vec3F const & p : points)
        ret.push_back(aff.linear * p + aff.trans);
    return ret;
}

void applyMat33(Mat33F const & mat, std::vector<Vec3F> & points)
{
    for (Vec3F & p : points)
        p = mat * p;
}

AffineEw2F affineFromBounds2F(Mat<float, 2, 2> const & domain, Mat<float, 2, 2> const & range)
{
    AffineEw2F ret;
    for (size_t i = 0; i < 2; ++i) {
        float const dlo = domain.rc(i, 0), dhi = domain.rc(i, 1);
        float const rlo = range.rc(i, 0), rhi = range.rc(i, 1);
        // The product is zero when either width is, so one check guards both.
        float const widths = (dhi - dlo) * (rhi - rlo);
        VY_ASSERT_M(widths != 0.0f && !std::isnan(widths), "affineFromBounds2F: zero-width range");
        // Domain 2..4 onto range 0..10 gives scale 5 and trans 0 - 5 * 2 = -10, so 4 maps to 10.
        ret.axes[i].scale = (rhi - rlo) / (dhi - dlo);
        ret.axes[i].trans = rlo - ret.axes[i].scale * dlo;
    }
    return ret;
}

}
