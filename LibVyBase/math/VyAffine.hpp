// Affine maps: x -> linear x + trans in 3D, and the element-wise affine map of the plane.
#ifndef VY_AFFINE_HPP
#define VY_AFFINE_HPP

#include "math/VyMatrixC.hpp"

#include <array>
#include <vector>

namespace Vy {

template<class T>
struct Affine3
{
    Mat<T, 3, 3> linear = Mat<T, 3, 3>::identity();
    Mat<T, 3, 1> trans;

    bool operator==(Affine3 const &) const = default;

    Mat<T, 3, 1> operator*(Mat<T, 3, 1> const & x) const { return linear * x + trans; }
};

using Affine3F = Affine3<float>;
using Affine3D = Affine3<double>;

// One axis of an element-wise affine map: x -> scale x + trans.
struct AffineEw1F
{
    float scale = 1.0f;
    float trans = 0.0f;

    bool operator==(AffineEw1F const &) const = default;
    float operator*(float x) const { return scale * x + trans; }
};

// Axis 0 then axis 1; the default maps every point onto itself.
struct AffineEw2F
{
    std::array<AffineEw1F, 2> axes;

    bool operator==(AffineEw2F const &) const = default;
    Vec2F operator*(Vec2F const & x) const { return Vec2F(axes[0] * x[0], axes[1] * x[1]); }
};

// A new list with each point p mapped to linear p + trans.
std::vector<Vec3F> applyAffine3F(Affine3F const & aff, std::vector<Vec3F> const & points);

// In place: each point p replaced by mat p.
void applyMat33(Mat33F const & mat, std::vector<Vec3F> & points);

// The element-wise map taking each domain range (row i: lower, upper of axis i) onto the
// range's; both must have non-zero width on both axes (internal check).
AffineEw2F affineFromBounds2F(Mat<float, 2, 2> const & domain, Mat<float, 2, 2> const & range);

}

#endif
