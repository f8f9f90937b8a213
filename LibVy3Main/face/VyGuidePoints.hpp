// The guide of each photo view and the default landmark points made from it. The data
// directory holds per view v ("front", "left", "right") a picture of a model face,
// "gui/points_" + v + ".jpg", and its landmark points in the picture's pixels,
// "gui/points_" + v + ".lms.txt". The photo wizard's point page shows them; the default
// points of a photo (when no face is found, and always for a profile) are those points
// drawn in to 60 % about their mean, with the square guide fitted into the middle of the
// photo: it spans the photo's shorter side and is centred along the longer one.
//
// Default points are normalised to the photo (x / width, y / height). Pure functions of
// the files; any thread.
#ifndef VY_GUIDE_POINTS_HPP
#define VY_GUIDE_POINTS_HPP

#include "core/VyString.hpp"
#include "face/VyAnthropometry.hpp"
#include "image/VyImage.hpp"
#include "math/VyMatrixC.hpp"

#include <vector>

namespace Vy {

struct GuidePoints
{
    ImgRgba8 image;
    std::vector<Vec2F> points; // in the image's pixels, as many as the view takes
};

// The guide of the view from the data directory.
GuidePoints loadGuidePoints(FaceView view);

// The same from explicit files. Missing or unreadable files raise their readers' errors;
// a point list that does not hold as many points as the view takes raises "Unusable
// guide points" naming the point file (the reader skips lines without two numbers).
GuidePoints guidePointsFromFiles(FaceView view, String8 const & pointsPath, String8 const & imagePath);

// The guide's points drawn in and placed on a photo of the given size, normalised to it.
// A guide image that is not square, no points, and a zero width or height are internal
// errors.
std::vector<Vec2F> placeGuidePoints(GuidePoints const & guide, unsigned width, unsigned height);

// The default points of the view for a photo of the given size: the data directory's
// guide placed on it.
std::vector<Vec2F> defaultPhotoPoints(FaceView view, unsigned width, unsigned height);

}

#endif
