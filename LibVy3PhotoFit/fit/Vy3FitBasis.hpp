// Vy3FitBasis: the state a fit carries between iterations: the fit function, an
// orthonormal basis of the parameter space in which the fitter works, one
// finite-difference step per basis axis, and the line search's origin and direction.
//
// evalAxial measures the merit at minus and plus each axis step, adapting the steps
// (adaptStep) until every axis's second difference lies in the band tied to the merit
// tolerance, and forms the gradient and the Hessian diagonal; evalHessGrad then lets the
// fit function supply the full Hessian. Steps persist across evaluations and fits on one
// basis. Merits that are not finite raise a clear error naming where they arose.
//
// The fit function is borrowed and must outlive the basis. Use from one thread.
#ifndef VY3_FIT_BASIS_HPP
#define VY3_FIT_BASIS_HPP

#include "fit/Vy3FitFunc.hpp"
#include "fit/Vy3FitStep.hpp"
#include "math/VyMatrixV.hpp"

#include <vector>

namespace Vy {

class Vy3FitBasis
{
public:
    Vy3FitFunc * fitFunc;              // not owned
    MatV<double> origin;               // n x 1: parameters where the current line search started
    MatV<double> direction;            // n x 1: the current search direction in parameter space
    MatV<double> basis;                // n x n: column j is axis j in parameter space
    MatV<double> steps;                // n x 1: step of each axis, within [fitStepMin, fitStepMax]
    std::vector<MatV<double>> history; // parameter vectors recorded by pushHistory

    // Identity basis, every step 0.001.
    explicit Vy3FitBasis(Vy3FitFunc & func);

    // Replaces the steps (n values, else an internal error). Values outside
    // [fitStepMin, fitStepMax] are clamped to it and values that are not numbers become
    // the initial 0.001, so that steps read from outside never stop a fit.
    void setSteps(std::vector<double> const & values);

    // basis with column j times steps(j).
    MatV<double> scaledBasis() const;

    // The merit at the current parameters; g becomes 1 x n (the gradient) and H n x n
    // with its diagonal set (entries off the diagonal keep what H held when H already
    // had that size, else 0), in basis coordinates.
    double evalAxial(double meritTol, MatV<double> & H, MatV<double> & g);
    // Logs "EvalHessGrad: ", runs evalAxial, then lets the fit function replace H.
    double evalHessGrad(double meritTol, MatV<double> & H, MatV<double> & g);

    // direction = basis x d (d n x 1 in basis coordinates); origin = current parameters.
    void setDirection(MatV<double> const & d);
    // Sets the parameters to origin + t x direction and returns the merit there.
    double lineMerit(double t);
    // basis = basis x M.
    void rotate(MatV<double> const & M);
    void pushHistory();

    uint32_t dims() const { return basis.cols; }
};

}

#endif
