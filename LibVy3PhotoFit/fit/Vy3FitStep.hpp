// Adaptation of one axis's finite-difference step: the step is right when the merit's
// second difference along the axis, c = |m(-s) + m(+s) - 2 m(0)|, lies strictly between
// 0.1 and 1 times the merit tolerance. Otherwise a new step aims c at sqrt(0.1) times the
// tolerance (the band's geometric middle) assuming a quadratic merit, kept within
// [fitStepMin, 1] and, once the axis has been both too small and too large, within 70 %
// of the way to the bound already known. Marks go to the log broadcast: ">" / "<" a step
// held at a clamp, "+" / "-" a proposal limited by the bracket, "~" a bracket closed.
#ifndef VY3_FIT_STEP_HPP
#define VY3_FIT_STEP_HPP

#include "core/VyValid.hpp"
#include "math/VyMatrixC.hpp"

namespace Vy {

// 100 and 200 times the double precision epsilon.
inline constexpr double fitEps100 = 2.220446049250313e-14;
inline constexpr double fitEps200 = 4.440892098500626e-14;
// The limits of an axis step.
inline constexpr double fitStepMin = fitEps100;
inline constexpr double fitStepMax = 1.0;

// The steps of one axis known to be too large and too small, during one axial evaluation.
struct StepBracket
{
    Valid<double> tooLarge;
    Valid<double> tooSmall;
};

// Returns true when the step changed and the axis must be evaluated again. m0: the merit
// at the axis origin; pair: (merit at -step, merit at +step). meritTol must be above 0
// and step within [fitStepMin, fitStepMax] (internal checks).
bool adaptStep(StepBracket & bracket, double m0, Mat<double, 2, 1> const & pair, double meritTol, double & step);

}

#endif
