#include "face/VyGuidePoints.hpp"

#include "core/VyException.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyPointList.hpp"
#include "io/VyDataDir.hpp"

#include <algorithm>

namespace Vy {

GuidePoints loadGuidePoints(FaceView view)
{
    String8 const base = dataDir() + "gui/points_" + faceViewName(view);
    return guidePointsFromFiles(view, base + ".lms.txt", base + ".jpg");
}

GuidePoints guidePointsFromFiles(FaceView view, String8 const & pointsPath, String8 const & imagePath)
{
    GuidePoints guide;
    for (NamedPoint const & np : loadPointList(pointsPath))
        guide.points.push_back(np.pos);
    if (guide.points.size() != photoPointCount(view))
        throw VyException("Unusable guide points", pointsPath + ": a " + faceViewName(view) + " photo takes " +
                                                       toStr(photoPointCount(view)) + " points; the file has " +
                                                       toStr(guide.points.size()));
    guide.image = loadImage(imagePath);
    return guide;
}

std::vector<Vec2F> placeGuidePoints(GuidePoints const & guide, unsigned width, unsigned height)
{
    VY_ASSERT_M(width > 0 && height > 0, "default points for an empty photo");
    VY_ASSERT_M(!guide.points.empty(), "a guide without points");
    VY_ASSERT_M(guide.image.width() == guide.image.height() && guide.image.width() > 0,
                "the guide image is not square");
    Vec2F mean;
    for (Vec2F const & p : guide.points)
        mean += p;
    mean = mean * (1.0f / float(guide.points.size()));
    float const R = float(guide.image.width());
    // The guide square spans the photo's shorter side and is centred along the longer
    // one: in photo pixels p' = (p + 0.5) / R * s + ((w, h) - s) / 2 with s = min(w, h).
    // (Placing it by the width-to-height ratio a as x' = (x + 0.5) / (R a) + (a - 1) / 2
    // would shift the points of a 16:9 photo 17 % of its width to the right.)
    float const s = float(std::min(width, height));
    Vec2F const dims{float(width), float(height)};
    std::vector<Vec2F> out;
    for (Vec2F const & p : guide.points) {
        Vec2F const q = mean + (p - mean) * 0.6f;
        Vec2F r;
        for (size_t a = 0; a < 2; ++a)
            r[a] = ((q[a] + 0.5f) / R * s + (dims[a] - s) * 0.5f) / dims[a];
        out.push_back(r);
    }
    return out;
}

std::vector<Vec2F> defaultPhotoPoints(FaceView view, unsigned width, unsigned height)
{
    return placeGuidePoints(loadGuidePoints(view), width, height);
}

}
