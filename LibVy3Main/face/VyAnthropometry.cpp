#include "face/VyAnthropometry.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <limits>

namespace Vy {

std::ostream & operator<<(std::ostream & os, FaceView view)
{
    switch (view) {
    case FaceView::front:
        return os << "front";
    case FaceView::left:
        return os << "left";
    case FaceView::right:
        return os << "right";
    }
    failAssertion(__FILE__, __LINE__, "FaceView out of range");
}

std::vector<Landmark> const & landmarkNames()
{
    static std::vector<Landmark> const table = [] {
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
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (Vec2F const & p : points) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    float const h = maxY - minY;
    return {(minX + maxX) / 2.0f - h * factors[0], (minY + maxY) / 2.0f - h * factors[1], h * scale};
}

FaceBox faceBoxFront(std::vector<Vec2F> const & points)
{
    VY_ASSERT_M(points.size() == 11, "faceBoxFront: not 11 points");
    return faceBoxFromLandmarks(points, Vec2F(0.8f, 0.9f), 1.6f);
}

FaceBox faceBoxLeft(std::vector<Vec2F> const & points)
{
    VY_ASSERT_M(points.size() == 9, "faceBoxLeft: not 9 points");
    return faceBoxFromLandmarks(points, Vec2F(0.6f, 0.8f), 1.5f);
}

FaceBox faceBoxRight(std::vector<Vec2F> const & points)
{
    VY_ASSERT_M(points.size() == 9, "faceBoxRight: not 9 points");
    return faceBoxFromLandmarks(points, Vec2F(0.9f, 0.8f), 1.5f);
}

}
