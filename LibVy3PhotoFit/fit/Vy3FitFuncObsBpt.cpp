/*
 * Turns the projected points of two evaluations into a difference, and two such differences into
 * one unscaled Hessian entry. Each difference spans two steps, minus to plus, which is why the fit
 * function later divides by four times the product of the steps.
 */
#include "fit/Vy3FitFuncObsBpt.hpp"

namespace Vy {

PhotoPoints diffPhotoPoints(PhotoPoints const & a, PhotoPoints const & b)
{
    VY_ASSERT_M(a.size() == b.size(), "landmark differences: photo counts differ");
    PhotoPoints ret(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        VY_ASSERT_M(a[i].size() == b[i].size(), "landmark differences: point counts differ");
        ret[i].resize(a[i].size());
        for (size_t j = 0; j < a[i].size(); ++j)
            ret[i][j] = Vec2F(a[i][j][0] - b[i][j][0], a[i][j][1] - b[i][j][1]);
    }
    return ret;
}

double landmarkCrossTerm(PhotoPoints const & a, PhotoPoints const & b)
{
    VY_ASSERT_M(a.size() == b.size(), "landmark cross term: photo counts differ");
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        VY_ASSERT_M(a[i].size() == b[i].size(), "landmark cross term: point counts differ");
        for (size_t j = 0; j < a[i].size(); ++j) {
            float const d = a[i][j][0] * b[i][j][0] + a[i][j][1] * b[i][j][1];
            s += double(d);
        }
    }
    // A difference of 0.01 in one coordinate, multiplied with itself, gives 0.0001 x 7281.8, about
    // 0.73.
    return s * landmarkCrossFactor;
}

}
