/*
 * Decides whether an axis step has to change, from three merits along the axis, and proposes the
 * next step. The caller keeps one bracket per axial evaluation and calls again while the result is
 * true, so each rejected step tightens the range of the next proposal.
 */
#include "fit/Vy3FitStep.hpp"
#include "core/VyOut.hpp"
#include "fit/Vy3FitText.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

bool adaptStep(StepBracket & bracket, double m0, Mat<double, 2, 1> const & pair, double meritTol, double & step)
{
    VY_ASSERT_M(meritTol > 0.0, "adaptStep: the merit tolerance must be above 0");
    double const s = step;
    VY_ASSERT_M(s <= fitStepMax && s >= fitStepMin, "adaptStep: step " + fitNumberText(s) + " out of range");
    double const c = std::abs(pair[0] + pair[1] - 2.0 * m0);
    // Callers check the merits; a second difference that is not a number would drive the
    // step to a clamp and give a meaningless derivative.
    VY_ASSERT_M(!std::isnan(c), "adaptStep: second difference is not a number");
    if (0.1 * meritTol < c && c < meritTol)
        return false;
    // With a tolerance of 0.1 and c = 0.4, the factor is sqrt(0.0316 / 0.4) = 0.28. A c of zero
    // carries no scale, so the step grows a hundredfold instead.
    double e = c > 0.0 ? s * std::sqrt(meritTol * std::sqrt(0.1) / c) : s * 100.0;
    e = std::min(e, fitStepMax);
    e = std::max(e, fitStepMin);
    if (e == s) {
        if (s == fitStepMax) {
            outStreams << ">";
            return false;
        }
        VY_ASSERT_M(s == fitStepMin, "adaptStep: unchanged step away from the clamps");
        outStreams << "<";
        return false;
    }
    if (e > s) {
        // The bound is used before s is recorded: s = 0.01 with 0.1 known too large limits e to
        // 0.073.
        if (bracket.tooLarge.valid()) {
            double const limit = 0.7 * bracket.tooLarge.val() + 0.3 * s;
            if (e > limit) {
                e = limit;
                outStreams << "+";
            }
        }
        bracket.tooSmall = s;
    }
    if (e < s) {
        if (bracket.tooSmall.valid()) {
            double const limit = 0.7 * bracket.tooSmall.val() + 0.3 * s;
            if (e < limit) {
                e = limit;
                outStreams << "-";
            }
        }
        bracket.tooLarge = s;
    }
    if (bracket.tooLarge.valid() && bracket.tooSmall.valid() &&
        bracket.tooLarge.val() - bracket.tooSmall.val() < fitEps200) {
        outStreams << "~";
        return false;
    }
    // Written only here, so each false return leaves the caller's step untouched.
    step = e;
    return true;
}

}
