// The Newton fitter beside Ceres (the yardstick only) on the same least-squares
// problems from the same start: the time to reach the same merit (the best merit Ceres
// reaches plus 1e-8), with the iterations and residual evaluations each needed. Both
// check the merit after every iteration and stop there. Ceres runs Levenberg-Marquardt
// with automatic derivatives (and, as a second yardstick, numeric central
// differences) and a dense QR solver; the fitter uses its own central
// differences and a Gauss-Newton Hessian from residual differences, and logs nothing.
// Each case runs the fitter and Ceres interleaved (VyBenchVersus.hpp: the reported time
// is the fitter's, "xCeres" Ceres's time over it); before timing, both runs are checked
// to reach the target merit. Run with --benchmark_filter=Fit.
#include "VyBenchVersus.hpp"
#include "core/VyOut.hpp"
#include "fit/Vy3Fitter.hpp"

#include <benchmark/benchmark.h>
#include <ceres/ceres.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// ---- Problems: residual functors usable by Ceres's automatic derivatives ----

struct Rosenbrock
{
    static constexpr int numResiduals = 2, numParams = 2;
    std::vector<double> start() const { return {-1.2, 1.0}; }
    template<class T>
    bool operator()(T const * p, T * r) const
    {
        r[0] = T(10.0) * (p[1] - p[0] * p[0]);
        r[1] = T(1.0) - p[0];
        return true;
    }
};

struct LineFit
{
    static constexpr int numResiduals = 30, numParams = 2;
    std::vector<double> xs, ys;
    LineFit()
    {
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 0.1);
        for (int i = 0; i < numResiduals; ++i) {
            xs.push_back(-1.5 + 0.1 * i);
            ys.push_back(0.7 * xs.back() - 0.4 + noise(rng));
        }
    }
    std::vector<double> start() const { return {0.0, 0.0}; }
    template<class T>
    bool operator()(T const * p, T * r) const
    {
        for (int i = 0; i < numResiduals; ++i)
            r[i] = T(ys[size_t(i)]) - (p[0] * T(xs[size_t(i)]) + p[1]);
        return true;
    }
};

struct CircleFit
{
    static constexpr int numResiduals = 60, numParams = 3;
    std::vector<double> xs, ys;
    CircleFit()
    {
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 0.05);
        for (int i = 0; i < numResiduals; ++i) {
            double const a = 0.1 * i;
            xs.push_back(1.0 + 2.0 * std::cos(a) + noise(rng));
            ys.push_back(-0.5 + 2.0 * std::sin(a) + noise(rng));
        }
    }
    std::vector<double> start() const { return {0.0, 0.0, 1.0}; }
    template<class T>
    bool operator()(T const * p, T * r) const
    {
        using std::sqrt;
        for (int i = 0; i < numResiduals; ++i) {
            T const dx = T(xs[size_t(i)]) - p[0], dy = T(ys[size_t(i)]) - p[1];
            r[i] = sqrt(dx * dx + dy * dy) - p[2];
        }
        return true;
    }
};

// Two photos of six landmarks under a 2D similarity, parameters scaled as prior
// deviations (0.1 per unit) and residuals weighted as the landmark merit.
struct SimilarityFit
{
    static constexpr int numResiduals = 24, numParams = 4;
    std::vector<double> tx, ty, px, py;
    SimilarityFit()
    {
        double const t[4] = {1.5, -2.0, 0.8, -0.6};
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-0.45, 0.45);
        std::normal_distribution<double> noise(0.0, 0.002);
        for (int i = 0; i < numResiduals / 2; ++i) {
            tx.push_back(u(rng));
            ty.push_back(u(rng));
            double q[2];
            map(t, tx.back(), ty.back(), q);
            px.push_back(q[0] + noise(rng));
            py.push_back(q[1] + noise(rng));
        }
    }
    template<class T>
    static void map(T const * p, double x, double y, T * q)
    {
        using std::cos, std::exp, std::sin;
        T const s = exp(T(0.1) * p[0]), a = T(0.1) * p[1];
        T const c = s * cos(a), sn = s * sin(a);
        q[0] = c * T(x) - sn * T(y) + T(0.1) * p[2];
        q[1] = sn * T(x) + c * T(y) + T(0.1) * p[3];
    }
    std::vector<double> start() const { return {0.0, 0.0, 0.0, 0.0}; }
    template<class T>
    bool operator()(T const * p, T * r) const
    {
        double const w = std::sqrt(3640.8888888888887);
        for (int i = 0; i < numResiduals / 2; ++i) {
            T q[2];
            map(p, tx[size_t(i)], ty[size_t(i)], q);
            r[2 * i] = T(w) * (q[0] - T(px[size_t(i)]));
            r[2 * i + 1] = T(w) * (q[1] - T(py[size_t(i)]));
        }
        return true;
    }
};

// ---- The fitter's side: a fit function over the same functor ----

template<class P>
struct LsqFitFunc : Vy3FitFunc
{
    P const & prob;
    std::vector<double> p;
    uint64_t residualEvals = 0;
    double lastMerit = 0.0;

    explicit LsqFitFunc(P const & problem) : prob(problem), p(problem.start()) {}

    std::vector<double> res(std::vector<double> const & q)
    {
        ++residualEvals;
        std::vector<double> r(P::numResiduals);
        prob(q.data(), r.data());
        return r;
    }
    double eval(std::vector<double> const & q)
    {
        double s = 0.0;
        for (double const v : res(q))
            s += v * v;
        return s;
    }
    std::vector<double> shifted(MatV<double> const & d, uint32_t j, double sign) const
    {
        std::vector<double> q = p;
        for (size_t k = 0; k < q.size(); ++k)
            q[k] += sign * d.rc(k, j);
        return q;
    }

    uint32_t numDofs() override { return P::numParams; }
    // The merit is kept until the parameters change, as the graph-backed fit functions
    // of the photo fit keep theirs.
    bool meritValid = false;
    MatV<double> getParams() override { return MatV<double>(P::numParams, 1, p); }
    void setParams(MatV<double> const & v) override
    {
        p = v.data;
        meritValid = false;
    }
    double merit() override
    {
        if (!meritValid)
            lastMerit = eval(p);
        meritValid = true;
        return lastMerit;
    }
    void preIteration() override {}
    void hessGrad(std::vector<bool> const & flags, MatV<double> const & deltas,
                  std::vector<Mat<double, 2, 1>> & pairs) override
    {
        pairs.resize(P::numParams);
        for (uint32_t j = 0; j < P::numParams; ++j)
            if (flags[j])
                pairs[j] = Mat<double, 2, 1>(eval(shifted(deltas, j, -1.0)), eval(shifted(deltas, j, 1.0)));
    }
    // Gauss-Newton from central differences of the residuals along the scaled axes.
    void hessian(MatV<double> const & sb, MatV<double> const & steps, MatV<double> & H) override
    {
        uint32_t const n = P::numParams;
        std::vector<std::vector<double>> d(n);
        for (uint32_t j = 0; j < n; ++j) {
            std::vector<double> const rp = res(shifted(sb, j, 1.0)), rm = res(shifted(sb, j, -1.0));
            d[j].resize(rp.size());
            for (size_t k = 0; k < rp.size(); ++k)
                d[j][k] = rp[k] - rm[k];
        }
        for (uint32_t a = 0; a < n; ++a)
            for (uint32_t b = a; b < n; ++b) {
                double w = 0.0;
                for (size_t k = 0; k < d[a].size(); ++k)
                    w += d[a][k] * d[b][k];
                H.rc(a, b) = H.rc(b, a) = 0.5 / (steps.data[a] * steps.data[b]) * w;
            }
    }
};

// ---- Ceres's side ----

struct StopAtMerit : ceres::IterationCallback
{
    double target;
    explicit StopAtMerit(double t) : target(t) {}
    ceres::CallbackReturnType operator()(ceres::IterationSummary const & s) override
    {
        return 2.0 * s.cost <= target ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
    }
};

// With numeric (central-difference) derivatives Ceres, like the fitter, sees only
// residual values; with automatic derivatives it gets exact Jacobians.
template<class P>
ceres::CostFunction * costFunction(P const & prob, bool numeric)
{
    if (numeric)
        return new ceres::NumericDiffCostFunction<P, ceres::CENTRAL, P::numResiduals, P::numParams>(new P(prob));
    return new ceres::AutoDiffCostFunction<P, P::numResiduals, P::numParams>(new P(prob));
}

template<class P>
ceres::Solver::Summary solveCeres(P const & prob, std::vector<double> & p, double target, bool numeric = false)
{
    ceres::Problem problem;
    problem.AddResidualBlock(costFunction(prob, numeric), nullptr, p.data());
    ceres::Solver::Options o;
    o.linear_solver_type = ceres::DENSE_QR;
    o.max_num_iterations = 500;
    o.function_tolerance = 1e-16;
    o.gradient_tolerance = 1e-16;
    o.parameter_tolerance = 1e-16;
    o.logging_type = ceres::SILENT;
    StopAtMerit stop(target);
    if (target > 0.0) {
        o.callbacks.push_back(&stop);
        o.update_state_every_iteration = true;
    }
    ceres::Solver::Summary s;
    ceres::Solve(o, &problem, &s);
    return s;
}

// The merit both must reach: Ceres's best plus 1e-8.
template<class P>
double targetMerit(P const & prob)
{
    std::vector<double> p = prob.start();
    return 2.0 * solveCeres(prob, p, 0.0).final_cost + 1e-8;
}

// Evaluations: residual-vector evaluations (a numeric Jacobian counts 2n + 1 of them,
// an automatic one 1).
template<class P>
double ceresEvaluations(ceres::Solver::Summary const & s, bool numeric)
{
    return double(s.num_residual_evaluations + s.num_jacobian_evaluations * (numeric ? 2 * P::numParams + 1 : 1));
}

struct NewtonRun
{
    uint32_t iterations = 0;
    uint64_t evals = 0;
    double merit = 0.0;
};

// The fitter from the problem's start until it reaches the target merit; its log goes
// into the sink.
template<class P>
NewtonRun runNewton(P const & prob, double target, std::ostringstream & sink)
{
    LsqFitFunc<P> f(prob);
    Vy3FitBasis basis(f);
    FitOptions o;
    o.meritTol = 1e-8;
    o.maxIters = 500;
    NewtonRun run;
    o.cancel = [&] {
        ++run.iterations;
        return f.lastMerit <= target;
    };
    try {
        fitNewton(basis, o, MatV<double>());
    }
    catch (VyExceptionUserCancel const &) {
    }
    run.evals = f.residualEvals;
    run.merit = f.lastMerit;
    sink.str(std::string());
    return run;
}

// The fitter against Ceres with automatic (numeric = false) or central-difference
// derivatives, on the same problem from the same start, to the same merit.
template<class P, bool numeric>
void BM_FitVsCeres(benchmark::State & state)
{
    P const prob;
    double const target = targetMerit(prob);
    std::ostringstream sink; // the fitter's log goes nowhere
    auto const saved = outStreams.swapEntries({OutStreamEntry{&sink, 0}});
    NewtonRun run = runNewton(prob, target, sink);
    std::vector<double> p = prob.start();
    ceres::Solver::Summary s = solveCeres(prob, p, target, numeric);
    bool const bothReached = run.merit <= target && 2.0 * s.final_cost <= target;
    if (benchCheckSameOutput(state, bothReached, "a side did not reach the target merit")) {
        benchVersus(
            state, "Ceres", [&] { run = runNewton(prob, target, sink); },
            [&] {
                p = prob.start();
                s = solveCeres(prob, p, target, numeric);
                benchmark::DoNotOptimize(p.data());
            });
    }
    outStreams.swapEntries(saved);
    state.counters["newtonIterations"] = run.iterations;
    state.counters["evaluations"] = double(run.evals);
    state.counters["merit"] = run.merit;
    state.counters["ceresIterations"] = double(s.iterations.size() - 1);
    state.counters["ceresEvaluations"] = ceresEvaluations<P>(s, numeric);
    state.SetLabel(numeric ? "Ceres with central differences" : "Ceres with automatic derivatives");
}

void fitSettings(benchmark::internal::Benchmark * b) { b->UseManualTime()->Unit(benchmark::kMicrosecond); }

BENCHMARK(BM_FitVsCeres<Rosenbrock, false>)->Apply(fitSettings);
BENCHMARK(BM_FitVsCeres<Rosenbrock, true>)->Apply(fitSettings);
BENCHMARK(BM_FitVsCeres<LineFit, false>)->Apply(fitSettings);
BENCHMARK(BM_FitVsCeres<LineFit, true>)->Apply(fitSettings);
BENCHMARK(BM_FitVsCeres<CircleFit, false>)->Apply(fitSettings);
BENCHMARK(BM_FitVsCeres<CircleFit, true>)->Apply(fitSettings);
BENCHMARK(BM_FitVsCeres<SimilarityFit, false>)->Apply(fitSettings);
BENCHMARK(BM_FitVsCeres<SimilarityFit, true>)->Apply(fitSettings);
}
}
