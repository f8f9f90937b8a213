// Face localisation: starting positions for the landmark points of a photo. On a front
// photo dlib's frontal face detector finds the face and a 68-point shape predictor
// (the data directory's "photofit/localizer") places points on the largest face (again
// on the face turned upright by its eye line when the first shape misreads a rolled
// head, so that a tilted head gets its points too), from which the eleven front
// landmarks are derived. Without a face, and always for the profile views, the view's
// default points stand in (defaultPhotoPoints).
//
// Positions are normalised to the photo: x from 0 (left edge) to 1 (right edge), y from
// 0 (top) to 1 (bottom); 68-point shapes are in the photo's pixels. The detector and
// the predictor are made at the first detection and kept for the rest of the process;
// their set-up and every detection run under one lock, so any thread may call. A photo
// larger than about 1000 pixels on its longer side is searched in a reduced copy.
#ifndef VY_FACE_LOCALIZATION_HPP
#define VY_FACE_LOCALIZATION_HPP

#include "core/VyString.hpp"
#include "face/VyAnthropometry.hpp"
#include "image/VyImage.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace Vy {

// One detected landmark: its id in the landmark table and its normalised position.
struct DetectedLandmark
{
    int32_t id;
    float x;
    float y;
};

// The ids of the eleven front landmarks, in the order they are returned: PupilCentreL,
// PupilCentreR, AlarOuterL, AlarOuterR, MouthCornerL, MouthCornerR, ChinBottom,
// JawOuterL, JawOuterR, CheekboneL, CheekboneR. Here L and R are the image's sides: the
// ...L landmark has the smaller x.
std::array<int32_t, photoFrontPoints> const & frontLandmarkIds();

// The shape predictor's points on the largest face of a photo, in the photo's pixels
// (integer points of the searched copy mapped to the photo: exact integers when the
// photo was searched at full size).
struct FaceShape68
{
    bool found = false;
    std::array<int32_t, 4> rect{}; // left, top, right, bottom of the face box in the searched copy
    Vec2UI searchedDims;           // size of the searched copy (the photo's own when not reduced)
    std::array<Vec2F, 68> parts{}; // in the photo's pixels
};
FaceShape68 detectShape68(ImgRgba8 const & image);

// The eleven front landmarks, or an empty list when no face is found. An empty image
// finds no face. Fails with the localizer's reading error when the predictor cannot be
// read; a later call tries again.
std::vector<DetectedLandmark> detectLandmarks(ImgRgba8 const & image);

// Where a view's points came from.
enum class LocalizedFrom
{
    detectedFace,    // the detector found a face
    defaultsNoFace,  // a front photo without a face found: the front defaults
    defaultsProfile, // a profile view: its defaults, no detection tried
};

struct FaceLocalization
{
    std::vector<Vec2F> points; // normalised, 11 for the front view, 9 for a profile
    LocalizedFrom from;
};

// The starting points of a photo: view 0 is the front photo, 1 the left profile, 2 the
// right profile. Front photos are searched for a face; the defaults stand in otherwise.
// A view above 2 is an internal error.
FaceLocalization localizeFaceResult(int view, ImgRgba8 const & image);
// The points alone.
std::vector<Vec2F> localizeFace(int view, ImgRgba8 const & image);

// Checks that the shape predictor file can be read: raises "Unable to read the face
// localizer" with the path (and dlib's own text inside) when it cannot.
void checkLocalizerFile(String8 const & path);

// The longer side beyond which a photo is searched in a reduced copy.
inline constexpr unsigned faceSearchMaxSide = 1024;

}

#endif
