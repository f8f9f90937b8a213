// Vy3FitFuncObsBpt<Model>: the landmark observation kind of Vy3FitFuncObs. The merit is
// the model's landmark merit (projected landmark points against the user's points in
// every photo, plus minus the log-priors of the landmark-stage parameters); the
// Gauss-Newton cross term of two axes is the dot product of how the projected points
// move along them.
//
// Model is the synthesis model (or any stand-in with the same operations): it must be
// copyable and provide the LandmarkObsModel operations below. Link functions copy their
// source models, so they may run concurrently on different model copies; a model must
// only read data it shares with its copies.
#ifndef VY3_FIT_FUNC_OBS_BPT_HPP
#define VY3_FIT_FUNC_OBS_BPT_HPP

#include "fit/Vy3FitFuncObsResult.hpp"
#include "math/VyMatrixC.hpp"
#include "math/VyMatrixV.hpp"

#include <concepts>
#include <cstdint>
#include <vector>

namespace Vy {

// Per photo, a list of 2D points in clip coordinates.
using PhotoPoints = std::vector<std::vector<Vec2F>>;

// The landmark stage's parameters and merit. landmarkMerit fills the projected points
// (one list per photo, cleared first) and the data term, and returns the full merit.
template<class M>
concept LandmarkObsModel = std::copy_constructible<M> &&
    requires(M & m, MatV<double> const & v, PhotoPoints & pts, double & out)
{
    {
        m.numLandmarkParams()
        } -> std::convertible_to<uint32_t>;
    {
        m.landmarkParamValues()
        } -> std::convertible_to<MatV<double>>;
    m.setLandmarkParamValues(v);
    {
        m.landmarkMerit(pts, out)
        } -> std::convertible_to<double>;
};

// The landmark observation differences: in the base node the projected points, in an
// axis node the plus model's points minus the minus model's points.
struct Vy3LandmarkObs
{
    PhotoPoints points;
};

// a - b, photo by photo and point by point; photo counts and the point counts of each
// photo must agree (internal check).
PhotoPoints diffPhotoPoints(PhotoPoints const & a, PhotoPoints const & b);

// Twice the landmark merit's weight per squared clip-coordinate error (65536 / 9).
inline constexpr double landmarkCrossFactor = 65536.0 / 9.0;

// Sum over photos and points of a.x b.x + a.y b.y (products and their sum in single
// precision, accumulated in double), times landmarkCrossFactor. The shapes must agree.
double landmarkCrossTerm(PhotoPoints const & a, PhotoPoints const & b);

template<LandmarkObsModel M>
struct Vy3FitFuncObsBpt
{
    using Model = M;
    using Obs = Vy3LandmarkObs;

    static uint32_t numParams(Model & m) { return m.numLandmarkParams(); }
    static MatV<double> paramValues(Model & m) { return m.landmarkParamValues(); }
    static void setParamValues(Model & m, MatV<double> const & v) { m.setLandmarkParamValues(v); }

    // Sources: a model. Sinks: its result, its Obs.
    void single(VyLinkSources const & sources, VyLinkSinks const & sinks) const
    {
        checkLinkArgs(sources, sinks, 1, 2, "landmark single evaluation");
        Model model = sources[0]->ref<Model>();
        VyFitFuncObsResult & res = sinks[0]->ref<VyFitFuncObsResult>();
        res.merit = model.landmarkMerit(sinks[1]->ref<Obs>().points, res.residual);
    }

    // Sources: minus model, plus model. Sinks: minus result, plus result, the Obs of plus
    // minus minus.
    void pair(VyLinkSources const & sources, VyLinkSinks const & sinks) const
    {
        checkLinkArgs(sources, sinks, 2, 3, "landmark pair evaluation");
        Model minus = sources[0]->ref<Model>();
        Model plus = sources[1]->ref<Model>();
        VyFitFuncObsResult & rm = sinks[0]->ref<VyFitFuncObsResult>();
        VyFitFuncObsResult & rp = sinks[1]->ref<VyFitFuncObsResult>();
        PhotoPoints mp, pp;
        rm.merit = minus.landmarkMerit(mp, rm.residual);
        rp.merit = plus.landmarkMerit(pp, rp.residual);
        sinks[2]->ref<Obs>().points = diffPhotoPoints(pp, mp);
    }

    double cross(Obs const & a, Obs const & b) const { return landmarkCrossTerm(a.points, b.points); }
};

}

#endif
