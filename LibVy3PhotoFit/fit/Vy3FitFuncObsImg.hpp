// Vy3FitFuncObsImg<Model>: the image observation kind of Vy3FitFuncObs. The merit is the
// model's image merit: the landmark term plus the squared colour differences between the
// photos and the model's renderings of them at a pyramid level, divided by twice a pixel
// variance, plus minus the log-priors of the image-stage parameters. Its cross terms add
// to the landmark dot products the dot products of how the renderings change along two
// axes, divided by the pixel variance.
//
// The two image settings (pyramid level and pixel variance) belong to this kind object,
// one per fit function; a new fit function starts at level 0 and variance 0. The
// variance must be set above 0 before the first evaluation: an evaluation without it
// raises a clear error instead of producing an infinite merit. After changing a setting
// call the fit function's modelInput() so that the next evaluation recomputes. The
// settings are read by the link functions on every worker and must only be changed
// between evaluations.
#ifndef VY3_FIT_FUNC_OBS_IMG_HPP
#define VY3_FIT_FUNC_OBS_IMG_HPP

#include "core/VyScratchPool.hpp"
#include "fit/Vy3FitFuncObsBpt.hpp"
#include "legacy/VyVimImg.hpp"

#include <concepts>
#include <cstdint>
#include <vector>

namespace Vy {

// One rendering per photo, four floats per pixel (r, g, b, a on 0..255).
using PhotoImages = std::vector<vimImg<Vec4F>>;

// The image stage's parameters and merit. imageMerit renders at the level (0..3: 512 >>
// level pixels square), fills the projected points and the compared renderings (one per
// photo), writes the mean squared RGB error per pixel summed over photos to meanOut, and
// returns the full merit.
template<class M>
concept ImageObsModel = std::copy_constructible<M> &&
    requires(M & m, MatV<double> const & v, int32_t level, double variance, PhotoPoints & pts, PhotoImages & imgs,
             double & out)
{
    {
        m.numImageParams()
        } -> std::convertible_to<uint32_t>;
    {
        m.imageParamValues()
        } -> std::convertible_to<MatV<double>>;
    m.setImageParamValues(v);
    {
        m.imageMerit(level, variance, pts, imgs, out)
        } -> std::convertible_to<double>;
};

// The pixels [x0, x1) x [y0, y1) of an image outside which every pixel's r, g and b are
// exactly 0; empty (x0 == x1) when the whole image is.
struct RgbSupport
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The image observation differences: in the base node the projected points and the
// renderings; in an axis node the plus-minus differences of both (images in r, g, b with
// the fourth channel 0) and each difference's support (a difference is 0 wherever the
// two renderings agree: away from the face, and in every photo that the axis does not
// move). Without one support per image, the images' whole areas count.
struct Vy3ImageObs
{
    PhotoPoints points;
    PhotoImages images;
    std::vector<RgbSupport> supports;
};

// out = (a.r - b.r, a.g - b.g, a.b - b.b, 0) per pixel; a and b non-empty and of one size.
void vimDiffRgb(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, vimImg<Vec4F> & out);
// Sum over pixels of a.r b.r + a.g b.g + a.b b.b in double; the fourth channel is ignored.
double vimDotRgb(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b);
// The same sum over the pixels within both supports (of a and of b; finite values): the
// same value bit for bit, since a pixel outside either support adds an exact 0.
double vimDotRgb(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, RgbSupport const & sa, RgbSupport const & sb);
RgbSupport rgbSupport(vimImg<Vec4F> const & img);

// The two image settings and their checks, the same for every Model.
class Vy3ImageSettings
{
public:
    void setLevel(int32_t level) { m_imageLevel = level; }
    // The variance must be finite and above 0 (internal check).
    void setVariance(double variance);
    int32_t imageLevel() const { return m_imageLevel; }
    double pixelVariance() const { return m_pixelVariance; }

    // Raises "Image observation evaluated before its pixel variance was set" unless the
    // variance has been set.
    void checkVariance() const;

    // The landmark cross term plus each photo's image dot product / pixelVariance.
    double crossTerm(Vy3ImageObs const & a, Vy3ImageObs const & b) const;

private:
    int32_t m_imageLevel = 0;
    double m_pixelVariance = 0.0;
};

template<ImageObsModel M>
struct Vy3FitFuncObsImg : Vy3ImageSettings
{
    using Model = M;
    using Obs = Vy3ImageObs;

    static uint32_t numParams(Model & m) { return m.numImageParams(); }
    static MatV<double> paramValues(Model & m) { return m.imageParamValues(); }
    static void setParamValues(Model & m, MatV<double> const & v) { m.setImageParamValues(v); }

    // Sources: a model. Sinks: its result, its Obs.
    void single(VyLinkSources const & sources, VyLinkSinks const & sinks) const
    {
        checkLinkArgs(sources, sinks, 1, 2, "image single evaluation");
        checkVariance();
        Model model = sources[0]->ref<Model>();
        VyFitFuncObsResult & res = sinks[0]->ref<VyFitFuncObsResult>();
        Obs & obs = sinks[1]->ref<Obs>();
        res.merit = model.imageMerit(imageLevel(), pixelVariance(), obs.points, obs.images, res.residual);
        obs.supports.clear();
    }

    // Sources: minus model, plus model. Sinks: minus result, plus result, the Obs of plus
    // minus minus.
    void pair(VyLinkSources const & sources, VyLinkSinks const & sinks) const
    {
        checkLinkArgs(sources, sinks, 2, 3, "image pair evaluation");
        checkVariance();
        Model minus = sources[0]->ref<Model>();
        Model plus = sources[1]->ref<Model>();
        VyFitFuncObsResult & rm = sinks[0]->ref<VyFitFuncObsResult>();
        VyFitFuncObsResult & rp = sinks[1]->ref<VyFitFuncObsResult>();
        PhotoPoints mp, pp;
        // The renderings are kept between evaluations: the merit reuses their storage.
        static ScratchPool<PhotoImages> renderings;
        auto const miLease = renderings.lease();
        auto const piLease = renderings.lease();
        PhotoImages & mi = *miLease;
        PhotoImages & pi = *piLease;
        rm.merit = minus.imageMerit(imageLevel(), pixelVariance(), mp, mi, rm.residual);
        rp.merit = plus.imageMerit(imageLevel(), pixelVariance(), pp, pi, rp.residual);
        Obs & obs = sinks[2]->ref<Obs>();
        obs.points = diffPhotoPoints(pp, mp);
        VY_ASSERT_M(pi.size() == mi.size(), "image pair evaluation: rendering counts differ");
        obs.images.resize(pi.size());
        obs.supports.resize(pi.size());
        for (size_t i = 0; i < pi.size(); ++i) {
            vimDiffRgb(pi[i], mi[i], obs.images[i]);
            obs.supports[i] = rgbSupport(obs.images[i]);
        }
    }

    double cross(Obs const & a, Obs const & b) const
    {
        checkVariance();
        return crossTerm(a, b);
    }
};

}

#endif
