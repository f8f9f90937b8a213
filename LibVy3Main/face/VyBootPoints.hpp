// Boot points: the user's unlabelled photo points assigned to the 31 named facial
// features by their layout alone, the view kind this implies (frontal, or a profile
// facing the image's left or right), and the square crop box of the face.
//
// Points are integer pixels of the photo, x to the right and y down. Feature names are
// the subject's sides: the subject's right eye has the smaller x on a frontal photo.
// Everything here is a pure function of its arguments; any thread may call it.
#ifndef VY_BOOT_POINTS_HPP
#define VY_BOOT_POINTS_HPP

#include "core/VyException.hpp"
#include "core/VyString.hpp"
#include "face/VyAnthropometry.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vy {

// Feature indices, in the order of landmarkEnumNames(): BootFeature::CHIN etc.
struct BootFeature
{
    enum Index : size_t
    {
        BROW_CENTRE = 0,
        BROW_LEFT,
        BROW_RIGHT,
        EYE_LEFT_INNER,
        EYE_LEFT_OUTER,
        EYE_RIGHT_INNER,
        EYE_RIGHT_OUTER,
        CHEEKBONE_LEFT,
        CHEEKBONE_RIGHT,
        NARE_LEFT,
        NARE_RIGHT,
        NOSE_BASE,
        NOSE_TIP,
        MOUTH_LEFT,
        MOUTH_RIGHT,
        CHIN,
        THROAT_TOP,
        EYE_LEFT_CENTRE,
        EYE_RIGHT_CENTRE,
        EYE_LID_UPPER_LEFT,
        EYE_LID_UPPER_RIGHT,
        EYE_LID_LOWER_LEFT,
        EYE_LID_LOWER_RIGHT,
        JAW_OUTER_LEFT,
        JAW_OUTER_RIGHT,
        CHIN_LOWER,
        NOSE_BRIDGE,
        SELLION,
        LIP_TIP_LOWER,
        LIP_TIP_UPPER,
        LIP_CHIN_CONCAVITY,
    };
};
inline constexpr size_t bootFeatureCount = 31;

// The view kinds a point set implies.
enum BootViewKind : int32_t
{
    bootViewNone = 0,
    bootViewFront11 = 1,   // frontal, 11 points
    bootViewProfileL9 = 7, // profile of 9 points facing the image's left
    bootViewProfileR9 = 8, // the same facing the image's right
    bootViewFront5 = 9,    // frontal, 5 points
    bootViewProfileL6 = 10,
    bootViewProfileR6 = 11,
};

struct BootPoints
{
    std::array<Vec2I, bootFeatureCount> points{}; // pixel position; meaningful where present
    std::array<bool, bootFeatureCount> present{};
    int32_t viewKind = bootViewNone;
};

// Assigns 11 (frontal), 9 (profile), 6 (profile) or 5 (frontal) points to features and
// sets the view kind. Eleven points are ordered in the face's own frame, turned upright
// by frontPointsRoll, so a head tilted in the picture keeps its labels. Presence flags are cleared first; the 5-point rule also zeroes
// every point. Any other count returns false with nothing assigned. Points that share
// the coordinate a rule sorts on come out in unspecified order.
bool assignBootPoints(BootPoints & boot, std::vector<Vec2I> points);

// The roll of eleven frontal points, in radians: the angle by which the face's down
// direction is turned from the image's (positive from down toward the image's left,
// i.e. clockwise on screen), in -pi/2 .. pi/2. It is the turn at which the points,
// labelled by the layout rule in the frame turned upright by it, look most like a face:
// the left-right pairs level, their middles and the chin on one vertical line. 0 for
// another count, for points on one spot and for an upright set that is exactly level
// and symmetric.
double frontPointsRoll(std::vector<Vec2I> const & points);

// The roll of the face that assigned points show, in radians and in frontPointsRoll's
// sense: for eleven frontal points frontPointsRoll of them, 0 for every other view kind
// (profile points and the five-point rule give no face frame to level).
double bootRoll(BootPoints const & boot);

// The square crop box (lo, hi) around the present features, in pixels. No present
// feature, or a view kind that no assignment makes, is an internal error.
std::pair<Vec2F, Vec2F> bootCropBox(BootPoints const & boot);

// The feature name of an index 0..30; a larger index is an internal error.
String8 bootPointName(size_t index);

// The camera's starting pan for a view kind in radians: pi/2 for profiles facing the
// image's left, -pi/2 for those facing right, 0 otherwise.
float bootPan(int32_t viewKind);

// Elements first..last (both included) of a list; last beyond the list or below first is
// an internal error.
template<class T>
std::vector<T> sliceInclusive(std::vector<T> const & list, size_t first, size_t last)
{
    VY_ASSERT(last < list.size());
    VY_ASSERT(last >= first);
    return std::vector<T>(list.begin() + std::ptrdiff_t(first), list.begin() + std::ptrdiff_t(last) + 1);
}

// Which point counts a photo may carry: a front photo takes 11 or 5, a profile 9 or 6,
// a photo of either view any of the four.
enum class PhotoPointsView
{
    any,
    front,
    profile,
};

// The first 'count' points of a photo record's coordinate arrays, checked before a single
// one is read: a count above the arrays' capacity or one the view does not take raises
// VyExceptionUserError "Invalid number of user points (must be 11 or 9) in image" with
// the photo index as data, and a second context naming the count and what the view takes.
std::vector<Vec2I> photoPointList(uint64_t count, std::array<int32_t, photoPointCapacity> const & xs,
                                  std::array<int32_t, photoPointCapacity> const & ys, size_t photoIndex,
                                  PhotoPointsView view = PhotoPointsView::any);

// Whether a view takes a point count (see photoPointList).
bool photoPointCountTaken(uint64_t count, PhotoPointsView view);

}

#endif
