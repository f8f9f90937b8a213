/*
 * Holds the fixed landmark table with its lookup by name, names the photo views, and frames a face
 * with a square box. The three view-specific box functions check their point count and hand their
 * own factors to one shared routine, which works from the bounds of the points alone, so the order
 * of the points does not matter. The table is the only state, and it is constant once built.
 */
#include "face/VyAnthropometry.hpp"

#include "core/VyException.hpp"

#include <algorithm>

namespace Vy {

char const * faceViewName(FaceView view)
{
    switch (view) {
    case FaceView::front:
        return "front";
    case FaceView::left:
        return "left";
    case FaceView::right:
        return "right";
    }
    failAssertion(__FILE__, __LINE__, "FaceView out of range");
}

std::ostream & operator<<(std::ostream & os, FaceView view) { return os << faceViewName(view); }

std::vector<Landmark> const & landmarkNames()
{
    static std::vector<Landmark> const table = [] {
        // The position in this list becomes the id, so inserting, removing or reordering names
        // renumbers the landmarks after them. fitEyeXforms passes ids 0 to 7 as literals and
        // relies on the eight leading names staying where they are.
        char const * const names[] = {
            "EndocanthionL",
            "EndocanthionR",
            "ExocanthionL",
            "ExocanthionR",
            "LidLowerCentreL",
            "LidLowerCentreR",
            "LidUpperCentreL",
            "LidUpperCentreR",
            "LidLowerInnerHalfL",
            "LidLowerInnerHalfR",
            "LidLowerOuterHalfL",
            "LidLowerOuterHalfR",
            "LidUpperInnerHalfL",
            "LidUpperInnerHalfR",
            "LidUpperOuterHalfL",
            "LidUpperOuterHalfR",
            "PupilCentreL",
            "PupilCentreR",
            "Sellion",
            "CheekboneL",
            "CheekboneR",
            "AlarOuterL",
            "AlarOuterR",
            "NoseBridgeMiddle",
            "NoseTip",
            "SubNasale",
            "JawOuterL",
            "JawOuterR",
            "MouthCornerL",
            "MouthCornerR",
            "CristaPhiltriL",
            "CristaPhiltriR",
            "LabialeSuperius",
            "LabialeInferius",
            "LipUpperFront",
            "LipLowerFront",
            "MouthCentre",
            "Supramentale",
            "ChinFront",
            "ChinBottom",
            "JawBottom",
        };
        std::vector<Landmark> ret;
        for (char const * name : names)
            ret.push_back({int32_t(ret.size()), String8(name)});
        return ret;
    }();
    return table;
}

int32_t landmarkId(String8 const & name)
{
    for (Landmark const & lm : landmarkNames())
        if (lm.name == name)
            return lm.id;
    failAssertion(__FILE__, __LINE__, "landmark name not in the table: " + name);
}

FaceBox faceBoxFromLandmarks(std::vector<Vec2F> const & points, Vec2F factors, float scale)
{
    VY_ASSERT_M(!points.empty(), "faceBoxFromLandmarks: no points");
    Mat<float, 2, 2> const box = pointBounds(points);
    // Row 1 of the bounds is y, with the minimum in column 0 and the maximum in column 1. Only
    // this height scales the box, so points all at one height give a box of size 0.
    float const h = box.rc(1, 1) - box.rc(1, 0);
    return {(box.rc(0, 0) + box.rc(0, 1)) / 2.0f - h * factors[0],
            (box.rc(1, 0) + box.rc(1, 1)) / 2.0f - h * factors[1], h * scale};
}

FaceBox faceBoxFront(std::vector<Vec2F> const & points)
{
    VY_ASSERT_M(points.size() == photoFrontPoints, "faceBoxFront: not 11 points");
    // For bounds centred on (300, 400) with height 200 this gives left 140, top 220 and size 320:
    // centred across, but reaching 180 above the centre and 140 below.
    return faceBoxFromLandmarks(points, Vec2F(0.8f, 0.9f), 1.6f);
}

FaceBox faceBoxLeft(std::vector<Vec2F> const & points)
{
    VY_ASSERT_M(points.size() == photoProfilePoints, "faceBoxLeft: not 9 points");
    return faceBoxFromLandmarks(points, Vec2F(0.6f, 0.8f), 1.5f);
}

FaceBox faceBoxRight(std::vector<Vec2F> const & points)
{
    VY_ASSERT_M(points.size() == photoProfilePoints, "faceBoxRight: not 9 points");
    // Mirrors the left profile: 0.9 h to the left of the centre and 0.6 h to the right, where
    // faceBoxLeft has 0.6 h and 0.9 h.
    return faceBoxFromLandmarks(points, Vec2F(0.9f, 0.8f), 1.5f);
}

}
