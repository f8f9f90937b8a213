// Shared face vocabulary: the table of 41 named facial landmarks (id = position), the
// photograph views, and the square face boxes that frame a face in a photograph from
// the photo wizard's landmark points (11 on a front view, 9 on a profile).
//
// Landmark names end in L or R for the subject's own left or right side.
#ifndef VY_ANTHROPOMETRY_HPP
#define VY_ANTHROPOMETRY_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace Vy {

enum class FaceView : uint32_t
{
    front = 0,
    left = 1, // profile
    right = 2,
};

// "front", "left", "right" (data file names are made from it); another value is an
// internal error.
char const * faceViewName(FaceView view);
std::ostream & operator<<(std::ostream & os, FaceView view);

// The landmark points of a photo: 11 on a front view, 9 on a profile; no photo record
// holds more than the front's.
inline constexpr size_t photoFrontPoints = 11;
inline constexpr size_t photoProfilePoints = 9;
inline constexpr size_t photoPointCapacity = photoFrontPoints;
inline constexpr size_t photoPointCount(FaceView view)
{
    return view == FaceView::front ? photoFrontPoints : photoProfilePoints;
}

struct Landmark
{
    int32_t id = 0;
    String8 name;
};

// The 41 landmarks in id order: EndocanthionL (0) ... JawBottom (40). Built once on first
// use (thread-safe) and never changed.
std::vector<Landmark> const & landmarkNames();

// The id of the first landmark whose name equals 'name' exactly (case-sensitive, whole
// name); a name not in the table is an internal error.
int32_t landmarkId(String8 const & name);

// A square in the coordinates of its points: top-left corner and side.
struct FaceBox
{
    float left = 0.0f;
    float top = 0.0f;
    float size = 0.0f;
    bool operator==(FaceBox const &) const = default;
};

// With h the vertical extent of the points and c the centre of their bounds:
// left = c.x - h fx, top = c.y - h fy, size = h x scale.
FaceBox faceBoxFromLandmarks(std::vector<Vec2F> const & points, Vec2F factors, float scale);
FaceBox faceBoxFront(std::vector<Vec2F> const & points); // exactly 11 points; (0.8, 0.9), 1.6
FaceBox faceBoxLeft(std::vector<Vec2F> const & points);  // exactly 9 points; (0.6, 0.8), 1.5
FaceBox faceBoxRight(std::vector<Vec2F> const & points); // exactly 9 points; (0.9, 0.8), 1.5

}

#endif
