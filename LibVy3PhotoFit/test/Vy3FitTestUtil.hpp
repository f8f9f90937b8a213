// Shared helpers of the photo-fit engine's tests: internal-check and exception
// expectations, a log capture, stand-in models for the observation kinds and a plain fit
// function over a merit or residual function.
#ifndef VY3_FIT_TEST_UTIL_HPP
#define VY3_FIT_TEST_UTIL_HPP

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "fit/Vy3FitFunc.hpp"
#include "fit/Vy3FitFuncObsBpt.hpp"
#include "fit/Vy3FitFuncObsImg.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Vy {

// Runs f, which must raise a VyException; returns it (a default one when nothing raised).
inline VyException expectVyException(std::function<void()> const & f)
{
    try {
        f();
    }
    catch (VyException const & e) {
        return e;
    }
    ADD_FAILURE() << "no VyException raised";
    return VyException("nothing raised");
}

// f must fail an internal check raised in the named source file (without directories).
inline void expectInternalCheckIn(std::function<void()> const & f, std::string const & fileName)
{
    VyException const e = expectVyException(f);
    ASSERT_FALSE(e.contexts.empty());
    EXPECT_EQ(e.contexts[0].msg.m_str, "Internal program error") << e.englishMessage().m_str;
    std::string const & data = e.contexts[0].data.m_str;
    std::string const loc = data.substr(data.find('\n') + 1);
    EXPECT_EQ(loc.rfind(fileName + ":", 0), 0u) << "raised at " << loc;
}

// Captures the log broadcast while alive.
struct LogCapture
{
    std::ostringstream text;
    std::vector<OutStreamEntry> previous;
    LogCapture()
    {
        text.precision(9);
        previous = outStreams.swapEntries({OutStreamEntry{&text, 0}});
    }
    ~LogCapture() { outStreams.swapEntries(previous); }
    std::string str() const { return text.str(); }
};

// ---- A stand-in landmark model: a 2D similarity of template points per photo ----
//
// Parameters (in prior standard deviations): p0 log-scale / 0.1, p1 angle / 0.1,
// p2 and p3 translation / 0.1. The merit is the landmark term (weight 3640.888... per
// squared unit, as the synthesis model's) plus priorWeight x 0.5 |p|^2.
struct ToySimilarityModel
{
    std::vector<std::vector<Vec2F>> templ;   // per photo
    std::vector<std::vector<Vec2D>> targets; // per photo, one per template point
    std::vector<double> p = std::vector<double>(4, 0.0);
    double priorWeight = 0.0;
    std::shared_ptr<std::atomic<uint32_t>> evaluations = std::make_shared<std::atomic<uint32_t>>(0);

    uint32_t numLandmarkParams() const { return uint32_t(p.size()); }
    MatV<double> landmarkParamValues() const { return MatV<double>(uint32_t(p.size()), 1, p); }
    void setLandmarkParamValues(MatV<double> const & v)
    {
        VY_ASSERT(v.numElems() == p.size());
        p = v.data;
    }

    Vec2D transformD(Vec2F const & x) const
    {
        double const s = std::exp(0.1 * p[0]), a = 0.1 * p[1];
        double const c = s * std::cos(a), sn = s * std::sin(a);
        return Vec2D(c * x[0] - sn * x[1] + 0.1 * p[2], sn * x[0] + c * x[1] + 0.1 * p[3]);
    }
    Vec2F transform(Vec2F const & x) const
    {
        Vec2D const q = transformD(x);
        return Vec2F(float(q[0]), float(q[1]));
    }

    double landmarkMerit(PhotoPoints & projections, double & landmarkOut)
    {
        ++*evaluations;
        projections.assign(templ.size(), {});
        double e = 0.0;
        for (size_t i = 0; i < templ.size(); ++i)
            for (size_t j = 0; j < templ[i].size(); ++j) {
                // The merit in double precision, so that tight tolerances can be tested;
                // the projections in single precision, as the synthesis model's.
                Vec2D const q = transformD(templ[i][j]);
                projections[i].push_back(Vec2F(float(q[0]), float(q[1])));
                double const dx = q[0] - targets[i][j][0], dy = q[1] - targets[i][j][1];
                e += (dx * dx + dy * dy) * 3640.8888888888887;
            }
        landmarkOut = e;
        double prior = 0.0;
        for (double const v : p)
            prior += 0.5 * v * v;
        return e + priorWeight * prior;
    }
};

// Two photos of six points each, mapped by the similarity of parameters 'truth'.
inline ToySimilarityModel makeToySimilarity(std::vector<double> const & truth)
{
    ToySimilarityModel m;
    m.templ = {{Vec2F(-0.3f, 0.2f), Vec2F(0.3f, 0.2f), Vec2F(0.0f, 0.0f), Vec2F(-0.2f, -0.3f), Vec2F(0.2f, -0.3f),
                Vec2F(0.0f, 0.45f)},
               {Vec2F(-0.1f, 0.25f), Vec2F(0.35f, 0.1f), Vec2F(0.05f, -0.05f), Vec2F(-0.25f, -0.2f),
                Vec2F(0.15f, -0.35f), Vec2F(0.4f, 0.4f)}};
    ToySimilarityModel t = m;
    t.p = truth;
    m.targets.resize(2);
    for (size_t i = 0; i < 2; ++i)
        for (Vec2F const & x : m.templ[i])
            m.targets[i].push_back(t.transformD(x));
    return m;
}

// ---- A stand-in linear landmark model with any number of parameters ----
//
// One photo of 'numPoints' points: point j = sum over k of p_k times B(j, k), with fixed
// pseudo-random B; targets at 0; the merit is the landmark term with its weight.
struct ToyLinearModel
{
    uint32_t n = 11, numPoints = 7;
    std::vector<double> p = std::vector<double>(11, 0.0);

    Vec2D column(uint32_t j, uint32_t k) const
    {
        return Vec2D(0.01 * double((j * 7 + k * 13) % 17) - 0.08, 0.01 * double((j * 11 + k * 5) % 19) - 0.09);
    }
    uint32_t numLandmarkParams() const { return n; }
    MatV<double> landmarkParamValues() const { return MatV<double>(n, 1, p); }
    void setLandmarkParamValues(MatV<double> const & v) { p = v.data; }
    double landmarkMerit(PhotoPoints & projections, double & landmarkOut)
    {
        projections.assign(1, {});
        double e = 0.0;
        for (uint32_t j = 0; j < numPoints; ++j) {
            Vec2D q(0.0, 0.0);
            for (uint32_t k = 0; k < n; ++k)
                q = q + column(j, k) * p[k];
            projections[0].push_back(Vec2F(float(q[0]), float(q[1])));
            e += (q[0] * q[0] + q[1] * q[1]) * 3640.8888888888887;
        }
        landmarkOut = e;
        return e;
    }
};

// ---- A stand-in image model: one photo, a 4 x 4 rendering of a brightness ramp ----
//
// Parameters: p0 brightness offset / 10, p1 ramp slope / 10; the photo is the rendering
// at 'photoParams'. Landmarks: one point that moves with p0.
struct ToyImageModel
{
    std::vector<double> p = std::vector<double>(2, 0.0);
    std::vector<double> photoParams = std::vector<double>(2, 0.0);

    uint32_t numImageParams() const { return 2; }
    MatV<double> imageParamValues() const { return MatV<double>(2, 1, p); }
    void setImageParamValues(MatV<double> const & v)
    {
        VY_ASSERT(v.numElems() == 2);
        p = v.data;
    }

    static vimImg<Vec4F> render(std::vector<double> const & q)
    {
        vimImg<Vec4F> img;
        img.resize(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                float const v = float(100.0 + 10.0 * q[0] + 10.0 * q[1] * (x + y));
                img.xy(size_t(x), size_t(y)) = Vec4F(v, 0.5f * v, 0.25f * v, 255.0f);
            }
        return img;
    }

    double imageMerit(int32_t /*level*/, double variance, PhotoPoints & projections, PhotoImages & images,
                      double & meanOut)
    {
        projections = {{Vec2F(float(0.01 * p[0]), 0.0f)}};
        images = {render(p)};
        vimImg<Vec4F> const photo = render(photoParams);
        double d = 0.0;
        for (size_t i = 0; i < photo.pixels.size(); ++i)
            for (size_t c = 0; c < 3; ++c) {
                double const e = double(images[0].pixels[i][c]) - double(photo.pixels[i][c]);
                d += e * e;
            }
        meanOut = d / 16.0;
        return 0.5 / variance * d + 0.5 * (p[0] * p[0] + p[1] * p[1]);
    }
};

// ---- A plain fit function over a merit or a residual function ----
//
// Least squares (residuals set): merit = sum of squared residuals; hessian() is the
// Gauss-Newton matrix from central differences of the residuals along the scaled axes.
// General (meritFn and hessianFn set): hessianFn gives the exact Hessian in parameter
// space, turned into basis coordinates. Counts merit evaluations.
struct TestFitFunc : Vy3FitFunc
{
    std::function<std::vector<double>(std::vector<double> const &)> residuals;
    std::function<double(std::vector<double> const &)> meritFn;
    std::function<MatV<double>(std::vector<double> const &)> hessianFn;
    std::vector<double> p;
    uint64_t evaluations = 0;

    double eval(std::vector<double> const & q)
    {
        ++evaluations;
        if (residuals) {
            double s = 0.0;
            for (double const r : residuals(q))
                s += r * r;
            return s;
        }
        return meritFn(q);
    }

    uint32_t numDofs() override { return uint32_t(p.size()); }
    MatV<double> getParams() override { return MatV<double>(uint32_t(p.size()), 1, p); }
    void setParams(MatV<double> const & v) override
    {
        VY_ASSERT(v.numElems() == p.size());
        p = v.data;
    }
    double merit() override { return eval(p); }
    void preIteration() override {}

    std::vector<double> shifted(MatV<double> const & deltas, uint32_t j, double sign) const
    {
        std::vector<double> q = p;
        for (size_t k = 0; k < q.size(); ++k)
            q[k] += sign * deltas.rc(k, j);
        return q;
    }

    void hessGrad(std::vector<bool> const & flags, MatV<double> const & deltas,
                  std::vector<Mat<double, 2, 1>> & pairs) override
    {
        pairs.resize(p.size());
        for (uint32_t j = 0; j < p.size(); ++j)
            if (flags[j])
                pairs[j] = Mat<double, 2, 1>(eval(shifted(deltas, j, -1.0)), eval(shifted(deltas, j, 1.0)));
    }

    void hessian(MatV<double> const & scaledBasis, MatV<double> const & steps, MatV<double> & H) override
    {
        uint32_t const n = uint32_t(p.size());
        if (residuals) {
            std::vector<std::vector<double>> diffs(n);
            for (uint32_t j = 0; j < n; ++j) {
                std::vector<double> const rp = residuals(shifted(scaledBasis, j, 1.0));
                std::vector<double> const rm = residuals(shifted(scaledBasis, j, -1.0));
                diffs[j].resize(rp.size());
                for (size_t k = 0; k < rp.size(); ++k)
                    diffs[j][k] = rp[k] - rm[k];
            }
            for (uint32_t a = 0; a < n; ++a)
                for (uint32_t b = 0; b < n; ++b) {
                    double w = 0.0;
                    for (size_t k = 0; k < diffs[a].size(); ++k)
                        w += diffs[a][k] * diffs[b][k];
                    H.rc(a, b) = 2.0 * 0.25 / (steps.data[a] * steps.data[b]) * w;
                }
            return;
        }
        MatV<double> const A = hessianFn(p);
        for (uint32_t a = 0; a < n; ++a)
            for (uint32_t b = 0; b < n; ++b) {
                double h = 0.0;
                for (uint32_t r = 0; r < n; ++r)
                    for (uint32_t c = 0; c < n; ++c)
                        h += scaledBasis.rc(r, a) / steps.data[a] * A.rc(r, c) * scaledBasis.rc(c, b) / steps.data[b];
                H.rc(a, b) = h;
            }
    }
};

}

#endif
