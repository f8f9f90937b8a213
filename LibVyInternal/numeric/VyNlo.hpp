// Newton-type minimiser of a scalar merit over a vector of doubles. Each iteration takes
// a damped Newton step in the eigenbasis of the Hessian, rejects steps that are too
// large (any component above 1) or that raise the merit, optionally refines the step
// length by a bracketing line search, and stops on one of three convergence tests or
// at an iteration limit. Every iteration writes one progress line to the log.
//
// Parameters should be scaled so that a change of 1 in any one of them is large.
// A run logs without locking across calls: two runs must not overlap.
#ifndef VY_NLO_HPP
#define VY_NLO_HPP

#include "core/VyOut.hpp"
#include "core/VyString.hpp"
#include "math/VyMatrixV.hpp"

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace Vy {

// What the Hessian callback of cNlo2 returns.
struct Hess
{
    double merit = 0.0;
    std::vector<double> gradient;
    MatV<double> hessian; // square; symmetrised before use
};

// What the Hessian callback of cNlo returns: the Hessian already decomposed.
struct HessEigs
{
    double merit = 0.0; // exactly 0 or not-a-number flags divergence
    std::vector<double> gradient;
    std::vector<double> eigVals; // increasing
    MatV<double> eigVecs;        // column k is the unit eigenvector of eigVals[k]
};

struct Nlo
{
    bool converged = false;  // ended by a convergence test (not the limit, not divergence)
    uint64_t iterations = 0; // index of the last iteration
    std::vector<double> solution;
    double timeTotal = 0.0; // seconds on the steady clock
    double timeHess = 0.0;
    double timeMerit = 0.0; // includes the line search's evaluations
};

struct Nlo2
{
    bool converged = false;
    uint64_t iterations = 0;
    std::vector<double> solution;
    double timeTotal = 0.0;
    double timeHess = 0.0;
    double timeQrAlg = 0.0; // the eigen-decompositions, also counted in timeHess
    double timeMerit = 0.0;
};

// The Hessian callbacks get the optimiser's current parameters themselves: a change they
// make (a re-normalisation, say) becomes the current point.
using NloHessEigsFn = std::function<HessEigs(std::vector<double> &)>;
using NloHessFn = std::function<Hess(std::vector<double> &)>;
using NloMeritFn = std::function<double(std::vector<double> const &)>;

// At least two parameters; convergenceBitDepth in 6..40 (a merit decrease below
// merit / 2^depth counts as converged); maxIterations 0 for no limit; paramNames
// empty or one name per parameter (used to name an oversize step component).
Nlo cNlo(NloHessEigsFn const & hessFn, NloMeritFn const & meritFn, std::vector<double> const & initParams,
         uint64_t convergenceBitDepth, bool useLineMin, uint64_t maxIterations,
         std::vector<String8> const & paramNames);

// As cNlo, decomposing the returned Hessian itself (timed as timeQrAlg).
Nlo2 cNlo2(NloHessFn const & hessFn, NloMeritFn const & meritFn, std::vector<double> const & initParams,
           uint64_t convergenceBitDepth, bool useLineMin, uint64_t maxIterations,
           std::vector<String8> const & paramNames);

// "NLO time: " elapsed text, then the shares of Hessian (less decomposition),
// decomposition ("QRAlg"), merit and the remainder, as whole percentages.
String8 nloTimingText(double timeTotal, double timeHess, double timeQrAlg, double timeMerit);
std::ostream & nloTimingReport(std::ostream & os, Nlo2 const & nlo);
OutStreams & nloTimingReport(OutStreams & os, Nlo2 const & nlo);

}

#endif
