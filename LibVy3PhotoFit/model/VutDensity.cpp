/*
 * Installs a normal prior and precomputes the reciprocals that lnPrior() and getStd() multiply by
 * on each evaluation.
 */
#include "model/VutDensity.hpp"

#include "core/VyException.hpp"

namespace Vy {

void VmoPPNormDC::setup(double m, double sd, String8 nm)
{
    value = m;
    VY_ASSERT_M(sd > 0.0, "VmoPPNormDC::setup: deviation not positive");
    mean = m;
    halfInvVar = 1.0 / (2.0 * sd * sd);
    invSd = 1.0 / sd;
    name = std::move(nm);
}

}
