// Similarity transforms (uniform scale, rotation, translation) and their least-squares fit.
#ifndef VY_SIMILARITY_HPP
#define VY_SIMILARITY_HPP

#include "core/VyException.hpp"
#include "math/VyAffine.hpp"
#include "math/VyMatrixC.hpp"
#include "math/VyQuaternion.hpp"

#include <vector>

namespace Vy {

// Rotation and scaling applied after translating: x -> scale R(rot) (x + trans).
struct TranslateFirstSimilarity
{
    Vec3D trans;
    Quaternion<double> rot;
    double scale = 1.0;

    // linear = scale R(rot), trans = linear t.
    Affine3D asAffine() const;
};

// x -> scale R(rot) x + trans; the scale is strictly positive.
struct Similarity
{
    double scale = 1.0;
    Quaternion<double> rot;
    Vec3D trans;

    Similarity() = default;
    Similarity(double s, Quaternion<double> const & r, Vec3D const & t) : scale(s), rot(r), trans(t)
    {
        VY_ASSERT_M(scale > 0.0, "Similarity: scale not positive");
    }

    Vec3D operator*(Vec3D const & x) const { return rot.asMatrix() * x * scale + trans; }

    // a o b: first b, then a.
    static Similarity compose(Similarity const & a, Similarity const & b);
    static Similarity fromTranslateFirst(TranslateFirstSimilarity const & tfs);

    Affine3D asAffine() const;
};

// The similarity that maps the domain points onto the range points in the least-squares
// sense (Horn's closed-form unit-quaternion method). At least three points, equally
// many on both sides, and range points not all equal (internal checks).
Similarity similarityApprox(std::vector<Vec3D> const & domain, std::vector<Vec3D> const & range);
Similarity similarityApprox(std::vector<Vec3F> const & domain, std::vector<Vec3F> const & range);

}

#endif
