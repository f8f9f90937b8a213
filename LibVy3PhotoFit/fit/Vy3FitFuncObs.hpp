// Vy3FitFuncObs<Kind>: a fit function over one model, evaluated on a multi-threaded
// dependency graph. Kind is an observation kind (Vy3FitFuncObsBpt<Model> for landmark
// points, Vy3FitFuncObsImg<Model> for landmarks and image pixels) that supplies the
// model type, its stage's parameter accessors, a single evaluation, a pair evaluation
// and the Gauss-Newton cross term of two observation differences.
//
// The graph holds 2n + 1 copies of the model, made once at construction: one at the
// current parameters and, per axis, one at minus and one at plus that axis's step, so
// that all axis evaluations (hessGrad) and all n(n+1)/2 cross terms (hessian) of one
// fitter step run in parallel on the graph's workers. The merit includes minus the
// log-prior of standard-normal parameters, whose Hessian (the identity) hessian() adds.
//
// The object owns its graph, whose link functions refer to the kind object inside it:
// it is neither copied nor moved. The caller's model is copied, not kept. Use from one
// thread.
#ifndef VY3_FIT_FUNC_OBS_HPP
#define VY3_FIT_FUNC_OBS_HPP

#include "core/VyValid.hpp"
#include "fit/Vy3FitFunc.hpp"
#include "fit/Vy3FitFuncObsResult.hpp"
#include "fit/VyDepGraphMt.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Vy {

// The generic link functions of the graph.
// Sources: results Rm(0), Rp(0), ..., Rm(n-1), Rp(n-1). Sink: the list of (merit at minus,
// merit at plus) per axis.
void collectPairsLink(VyLinkSources const & sources, VyLinkSinks const & sinks);
// Sources: doubles. Sink: the list of them in source order.
void collectDoublesLink(VyLinkSources const & sources, VyLinkSinks const & sinks);

// The side, in axes, of the tiles in which the cross-term links are added and run.
inline constexpr uint32_t crossTile = 8;

template<class Kind>
class Vy3FitFuncObs : public Vy3FitFunc
{
public:
    using Model = typename Kind::Model;
    using Obs = typename Kind::Obs;

    // cancel: polled by the graph during evaluations (may be empty); threads: workers
    // per evaluation (0: one per hardware thread).
    Vy3FitFuncObs(Model const & model, VyDepGraphMt::CancelFunc const & cancel, uint32_t threads) : m_graph(threads)
    {
        m_graph.setCancel(cancel);
        // Base evaluation.
        m_synthNode = m_graph.addTypedNode<Model>(model);
        m_resultNode = m_graph.addTypedNode<VyFitFuncObsResult>(VyFitFuncObsResult{});
        m_obsNode = m_graph.addTypedNode<Obs>(Obs{});
        Kind const * const kind = &m_kind;
        m_graph.addLink([kind](VyLinkSources const & s, VyLinkSinks const & d) { kind->single(s, d); }, {m_synthNode},
                        {m_resultNode, m_obsNode});
        // One pair link per axis.
        Model copy = model;
        uint32_t const n = Kind::numParams(copy);
        m_axisNodes.resize(n);
        std::vector<uint32_t> results, obsNodes;
        results.reserve(2 * size_t(n));
        obsNodes.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t const minus = m_graph.addTypedNode<Model>(model);
            uint32_t const plus = m_graph.addTypedNode<Model>(model);
            m_axisNodes[i] = {minus, plus};
            uint32_t const rm = m_graph.addTypedNode<VyFitFuncObsResult>(VyFitFuncObsResult{});
            uint32_t const rp = m_graph.addTypedNode<VyFitFuncObsResult>(VyFitFuncObsResult{});
            uint32_t const obs = m_graph.addTypedNode<Obs>(Obs{});
            m_graph.addLink([kind](VyLinkSources const & s, VyLinkSinks const & d) { kind->pair(s, d); }, {minus, plus},
                            {rm, rp, obs});
            results.push_back(rm);
            results.push_back(rp);
            obsNodes.push_back(obs);
        }
        m_pairsNode = m_graph.addTypedNode<std::vector<Mat<double, 2, 1>>>({});
        m_graph.addLink(collectPairsLink, results, {m_pairsNode});
        // Cross terms of the upper triangle, diagonal included. The collector lists them
        // row by row; the links are added tile by tile (crossTile axes square), the order
        // in which the graph runs them, so that the observation differences of one tile
        // (a few megabytes of images) stay in the cache while its dot products run.
        std::vector<uint32_t> crossNodes(size_t(n) * (n + 1) / 2);
        auto const packed = [n](uint32_t a, uint32_t b) { return size_t(a) * n - size_t(a) * (a + 1) / 2 + b; };
        for (uint32_t a0 = 0; a0 < n; a0 += crossTile)
            for (uint32_t b0 = a0; b0 < n; b0 += crossTile)
                for (uint32_t a = a0; a < std::min(a0 + crossTile, n); ++a)
                    for (uint32_t b = std::max(a, b0); b < std::min(b0 + crossTile, n); ++b) {
                        uint32_t const d = m_graph.addTypedNode<double>(0.0);
                        m_graph.addLink(
                            [kind](VyLinkSources const & s, VyLinkSinks const & t) {
                                checkLinkArgs(s, t, 2, 1, "cross term");
                                t[0]->ref<double>() = kind->cross(s[0]->ref<Obs>(), s[1]->ref<Obs>());
                            },
                            {obsNodes[a], obsNodes[b]}, {d});
                        crossNodes[packed(a, b)] = d;
                    }
        m_crossNode = m_graph.addTypedNode<std::vector<double>>({});
        m_graph.addLink(collectDoublesLink, crossNodes, {m_crossNode});
    }

    Vy3FitFuncObs(Vy3FitFuncObs const &) = delete;
    Vy3FitFuncObs & operator=(Vy3FitFuncObs const &) = delete;

    uint32_t numDofs() override
    {
        m_graph.runDepGraph(m_synthNode);
        return Kind::numParams(baseModel());
    }

    MatV<double> getParams() override
    {
        m_graph.runDepGraph(m_synthNode);
        Model copy = baseModel();
        return Kind::paramValues(copy);
    }

    void setParams(MatV<double> const & p) override { Kind::setParamValues(m_graph.inputAs<Model>(m_synthNode), p); }

    double merit() override
    {
        m_graph.runDepGraph(m_resultNode);
        return m_graph.valueAs<VyFitFuncObsResult>(m_resultNode).merit;
    }

    void preIteration() override {}

    void hessGrad(std::vector<bool> const & flags, MatV<double> const & deltas,
                  std::vector<Mat<double, 2, 1>> & pairs) override
    {
        uint32_t const n = numDofs();
        VY_ASSERT_M(flags.size() == n, "Vy3FitFuncObs::hessGrad: one flag per axis expected");
        m_graph.runDepGraph(m_synthNode);
        Model copy = baseModel();
        std::vector<double> const p = Kind::paramValues(copy).data;
        for (uint32_t i = 0; i < n; ++i) {
            if (!flags[i])
                continue;
            std::vector<double> const c = deltas.col(i);
            VY_ASSERT_M(c.size() == p.size(), "Vy3FitFuncObs::hessGrad: step column of the wrong length");
            std::vector<double> minus(p.size()), plus(p.size());
            for (size_t k = 0; k < p.size(); ++k) {
                minus[k] = p[k] - c[k];
                plus[k] = p[k] + c[k];
            }
            Kind::setParamValues(m_graph.inputAs<Model>(m_axisNodes[i][0]), MatV<double>(n, 1, std::move(minus)));
            Kind::setParamValues(m_graph.inputAs<Model>(m_axisNodes[i][1]), MatV<double>(n, 1, std::move(plus)));
        }
        m_graph.runDepGraph(m_pairsNode, m_hessGradProgress);
        pairs = m_graph.valueAs<std::vector<Mat<double, 2, 1>>>(m_pairsNode);
    }

    void setHessGradProgress(HessGradProgress const & progress) override { m_hessGradProgress = progress; }

    void hessian(MatV<double> const & /*scaledBasis*/, MatV<double> const & steps, MatV<double> & H) override
    {
        m_graph.runDepGraph(m_crossNode);
        std::vector<double> const & w = m_graph.valueAs<std::vector<double>>(m_crossNode);
        uint32_t const n = numDofs();
        VY_ASSERT_M(H.rows == n && H.cols == n, "Vy3FitFuncObs::hessian: H must be n x n");
        VY_ASSERT_M(steps.numElems() == n, "Vy3FitFuncObs::hessian: one step per axis expected");
        VY_ASSERT_M(w.size() == size_t(n) * (n + 1) / 2, "Vy3FitFuncObs::hessian: cross term count");
        size_t k = 0;
        for (uint32_t a = 0; a < n; ++a) {
            for (uint32_t b = a; b < n; ++b) {
                double const h = 0.25 / (steps.data[b] * steps.data[a]) * w[k++];
                H.rc(a, b) = h;
                H.rc(b, a) = h;
            }
            H.rc(a, a) += 1.0;
        }
    }

    // The model at the current parameters, for writing: everything computed from it
    // becomes dirty. Call it after changing a setting of the kind.
    Model & modelInput() { return m_graph.inputAs<Model>(m_synthNode); }

    // The model at the current parameters, brought up to date (a copy).
    Model currentModel()
    {
        m_graph.runDepGraph(m_synthNode);
        return baseModel();
    }

    Kind & kind() { return m_kind; }
    VyDepGraphMt & graph() { return m_graph; }
    uint32_t synthNode() const { return m_synthNode; }
    uint32_t resultNode() const { return m_resultNode; }
    uint32_t obsNode() const { return m_obsNode; }
    uint32_t pairsNode() const { return m_pairsNode; }
    uint32_t crossNode() const { return m_crossNode; }
    std::array<uint32_t, 2> axisNodes(uint32_t axis) const { return m_axisNodes.at(axis); }

private:
    Kind m_kind;
    VyDepGraphMt m_graph;
    Valid<uint32_t> m_synthNode, m_resultNode, m_obsNode;
    std::vector<std::array<uint32_t, 2>> m_axisNodes; // per axis: minus model, plus model
    Valid<uint32_t> m_pairsNode, m_crossNode;
    HessGradProgress m_hessGradProgress;

    Model & baseModel() { return m_graph.nodes[m_synthNode].value.template ref<Model>(); }
};

}

#endif
