// Prior parameters: named scalars that the photo fit adjusts, each with a log-prior
// density. The fitter reads and writes them in standardised units (prior standard
// deviations from the mean) and adds minus the sum of their log-priors to every merit.
//
// VmoPPNormDC owns its value under a normal prior; VmoPPNormStdPFC is bound to a float
// stored elsewhere (a model coefficient) under a normal prior of mean 0 (standard normal
// unless its owner narrows it, optionally with a steep penalty beyond a cap) and does not
// own it: its owner re-binds it whenever that storage may have moved. The fitter's
// standardised units of such a parameter are the target times invSd. Not thread-safe: the
// fitter sets parameters between evaluations only.
#ifndef VUT_DENSITY_HPP
#define VUT_DENSITY_HPP

#include "core/VyString.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

struct VmoPriorParamC
{
    String8 name;

    VmoPriorParamC() = default;
    VmoPriorParamC(VmoPriorParamC const &) = default;
    VmoPriorParamC & operator=(VmoPriorParamC const &) = default;
    virtual ~VmoPriorParamC() = default;

    virtual double get() const = 0;
    // Log-prior density of the current value, up to an additive constant.
    virtual double lnPrior() const = 0;
    virtual double getStd() const = 0;
    virtual void set(double x) = 0;
    virtual void setStd(double s) = 0;
};

struct VmoPPNormDC : VmoPriorParamC
{
    double value = 0.0;
    double mean = 0.0;
    double halfInvVar = 0.5; // 1 / (2 sd^2)
    double invSd = 1.0;      // 1 / sd

    // value = mean = m, the deviation sd (> 0, internal check after the value is set) and
    // the name.
    void setup(double m, double sd, String8 nm);

    double get() const override { return value; }
    double lnPrior() const override { return -(value - mean) * (value - mean) * halfInvVar; }
    double getStd() const override { return (value - mean) * invSd; }
    void set(double x) override { value = x; }
    void setStd(double s) override { value = s / invSd + mean; }
};

struct VmoPPNormStdPFC : VmoPriorParamC
{
    // The steepness of the penalty beyond the cap, per squared unit of the target. It
    // must outweigh a real photo's image term at the finest image stage (thousands),
    // whose pull on a shape coefficient a gentler penalty (50) let reach 1.3 SD past the
    // cap; at 5000 a coefficient stays within about 0.05 SD of it.
    static constexpr double capWeight = 5000.0;

    float * target = nullptr; // not owned
    double invSd = 1.0;       // 1 / the prior's deviation in the target's units (1: standard normal)
    double cap = 0.0;         // beyond +-cap (target units; 0: no cap) capWeight x excess^2 is added

    double get() const override { return double(*target); }
    double lnPrior() const override
    {
        double const x = double(*target) * invSd;
        double const over = cap > 0.0 ? std::max(0.0, std::abs(double(*target)) - cap) : 0.0;
        return -x * x / 2.0 - capWeight * over * over;
    }
    double getStd() const override { return double(*target) * invSd; }
    void set(double x) override { *target = float(x); }
    void setStd(double s) override { *target = float(s / invSd); }
};

}

#endif
