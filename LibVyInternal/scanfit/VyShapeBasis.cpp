/*
 * Builds a shape's points by widening the float mean to double and adding each mode times its
 * coefficient, once the counts are known to agree.
 */
#include "scanfit/VyShapeBasis.hpp"

#include "core/VyException.hpp"

namespace Vy {

std::vector<Vec3D> synthShape(ShapeBasis const & basis, std::vector<double> const & coeffs)
{
    VY_ASSERT(coeffs.size() == basis.modes.size());
    size_t const numPts = basis.meanVerts.size();
    for (auto const & mode : basis.modes)
        VY_ASSERT(mode.size() == numPts);
    std::vector<Vec3D> ret(numPts);
    for (size_t ii = 0; ii < numPts; ++ii) {
        Vec3F const & m = basis.meanVerts[ii];
        ret[ii] = Vec3D(m[0], m[1], m[2]);
    }
    // A mean x of 10 and a mode x of 2 give 13 for coefficient 1.5.
    for (size_t mm = 0; mm < coeffs.size(); ++mm) {
        double const c = coeffs[mm];
        auto const & mode = basis.modes[mm];
        for (size_t ii = 0; ii < numPts; ++ii)
            for (unsigned dd = 0; dd < 3; ++dd)
                ret[ii][dd] += c * double(mode[ii][dd]);
    }
    return ret;
}

}
