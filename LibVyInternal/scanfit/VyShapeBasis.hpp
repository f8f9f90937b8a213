// A mean shape with linear modes, and its synthesis in double precision. The scan fit
// keeps two of them over the same modes: the whole scan-fit model mesh and its six
// marker vertices. Plain values; any thread.
#ifndef VY_SHAPE_BASIS_HPP
#define VY_SHAPE_BASIS_HPP

#include "math/VyMatrixC.hpp"

#include <vector>

namespace Vy {

struct ShapeBasis
{
    std::vector<Vec3F> meanVerts;
    // Per mode the displacement of each point for a coefficient of 1; every mode has as
    // many entries as meanVerts.
    std::vector<std::vector<Vec3F>> modes;
};

// The mean plus coefficient i times mode i for every mode, accumulated in double. One
// coefficient per mode and modes as long as the mean (internal checks).
std::vector<Vec3D> synthShape(ShapeBasis const & basis, std::vector<double> const & coeffs);

}

#endif
