/*
 * Finds the box of a point list and merges boxes. One template serves both point overloads; its
 * box starts inverted, so the first finite point sets both columns and a union ignores an empty
 * box.
 */
#include "math/VyMatrixC.hpp"
#include "core/VyException.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

template<size_t D>
Mat<float, D, 2> boundsOf(std::vector<Mat<float, D, 1>> const & points)
{
    float const big = std::numeric_limits<float>::max();
    Mat<float, D, 2> box;
    for (size_t d = 0; d < D; ++d) {
        box.rc(d, 0) = big;
        box.rc(d, 1) = -big;
    }
    for (Mat<float, D, 1> const & p : points) {
        // All axes are tested before the box changes, so (1, NaN) does not leave its 1 in row 0.
        bool finite = true;
        for (size_t d = 0; d < D; ++d)
            finite = finite && std::isfinite(p[d]);
        if (!finite)
            continue;
        // Points (1, 5) and (3, 2) give the rows (1, 3) and (2, 5).
        for (size_t d = 0; d < D; ++d) {
            box.rc(d, 0) = std::min(box.rc(d, 0), p[d]);
            box.rc(d, 1) = std::max(box.rc(d, 1), p[d]);
        }
    }
    return box;
}

}
}

Mat<float, 2, 2> pointBounds(std::vector<Vec2F> const & points) { return VY_LOCAL::boundsOf(points); }

Mat<float, 3, 2> pointBounds(std::vector<Vec3F> const & points) { return VY_LOCAL::boundsOf(points); }

Mat<float, 3, 2> boundsUnion(Mat<float, 3, 2> const & a, Mat<float, 3, 2> const & b)
{
    Mat<float, 3, 2> u;
    for (size_t d = 0; d < 3; ++d) {
        u.rc(d, 0) = std::min(a.rc(d, 0), b.rc(d, 0));
        u.rc(d, 1) = std::max(a.rc(d, 1), b.rc(d, 1));
    }
    return u;
}

}
