// Vy3FitFunc: what the Newton fitter (Vy3Fitter) minimises: a parameter vector with a
// merit, merit pairs along chosen axes, and a Hessian in axis coordinates.
//
// Parameters are in units of prior standard deviations. All operations are called from
// one thread (the fitter's); an implementation may spread its work over threads inside
// a call.
#ifndef VY3_FIT_FUNC_HPP
#define VY3_FIT_FUNC_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"
#include "math/VyMatrixV.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace Vy {

class Vy3FitFunc
{
public:
    virtual ~Vy3FitFunc() = default;

    virtual uint32_t numDofs() = 0;
    virtual MatV<double> getParams() = 0;               // n x 1
    virtual void setParams(MatV<double> const & p) = 0; // n x 1
    virtual double merit() = 0;                         // at the current parameters
    virtual void preIteration() = 0;

    // For each axis i whose flag is set: pairs[i] = (merit at p - column i of deltas,
    // merit at p + column i of deltas), p the current parameters, which are left
    // unchanged. Axes whose flag is clear keep the pair of the previous call. deltas is
    // n x n (column i: axis i's step in parameter space); pairs receives n entries.
    virtual void hessGrad(std::vector<bool> const & flags, MatV<double> const & deltas,
                          std::vector<Mat<double, 2, 1>> & pairs) = 0;

    // Told how far the evaluations of a hessGrad call have come: asked on the calling
    // thread while they run, with the count done and the count the call runs (which may
    // include evaluations of axes whose flag is clear); returns true to stop them, and
    // hessGrad then raises VyExceptionUserCancel.
    using HessGradProgress = std::function<bool(uint32_t done, uint32_t total)>;
    // Asked by every later hessGrad until replaced (empty: none). An implementation that
    // cannot tell ignores it.
    virtual void setHessGradProgress(HessGradProgress const & /*progress*/) {}

    // The Hessian in axis coordinates at the current parameters into H (n x n, already
    // of that size); steps (n x 1) are the axis step sizes of the last hessGrad and
    // scaledBasis (n x n) its deltas.
    virtual void hessian(MatV<double> const & scaledBasis, MatV<double> const & steps, MatV<double> & H) = 0;

    virtual void postIteration() {}
    virtual String8 description() { return String8(); }
};

}

#endif
