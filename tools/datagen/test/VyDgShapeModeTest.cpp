// Checks the shape modes of the data/ face model: no mode folds the mesh within +-3 SD (a
// triangle that faces the frontal camera on the mean faces away from it on the deformed
// face, the way the photo fit's fold count sees it), and no mode that moves the surface
// mostly in depth moves the nares sideways by more than 0.2 mm per SD (it would tie the
// width of the nose to its depth); seeded random faces to 3 SD, the linear shape controls
// at +-3 SD and age and gender at both ends of their sliders fold nothing either. Needs the data/ that scripts/test.sh generates.

#include "VyDgTestFace.hpp"

#include "face/VanControls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <iostream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using V2 = Eigen::Vector2d;
using V3 = Eigen::Vector3d;

// Display-frame vertices of a shape coordinate.
std::vector<V3> shapeVerts(Sam3 const & sam, Sam3Coord const & coord)
{
    std::vector<Vec3F> raw;
    sam.ssm.synthVerts(coord, raw);
    std::vector<V3> r;
    for (auto const & v : raw)
        r.push_back(rawToDisplay(V3(v[0], v[1], v[2])));
    return r;
}

// Signed frontal area of each triangle (display x right, y up: positive faces the camera
// for the model's winding, whichever that is: the sign is taken from the mean's majority).
std::vector<double> frontalAreas(std::vector<V3> const & pos, std::vector<Eigen::Vector3i> const & tris)
{
    std::vector<double> a;
    for (auto const & t : tris) {
        V2 const p = pos[size_t(t[0])].head<2>(), q = pos[size_t(t[1])].head<2>(), r = pos[size_t(t[2])].head<2>();
        a.push_back(0.5 * ((q - p).x() * (r - p).y() - (r - p).x() * (q - p).y()));
    }
    return a;
}

}
}

TEST(DataGenShape, ModesDoNotFoldAndDepthModesKeepTheNares)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    DgTestFace const mean = synthTestFace(sam, Face3());
    double const mm = mean.mmPerUnit();
    std::vector<double> const a0 = VY_LOCAL::frontalAreas(mean.pos, mean.tris);
    double sum = 0;
    for (double a : a0)
        sum += a;
    double const front = sum > 0 ? 1 : -1;
    // Triangles facing the camera on the mean, not grazing it (their normal within about
    // 78 degrees of the view axis: grazing ones form the outline, which may move), and
    // facing away on a deformed face (turned past edge-on by more than 1% of the mean
    // triangle's frontal area).
    double meanArea = 0;
    for (double a : a0)
        meanArea += std::abs(a) / double(a0.size());
    std::vector<bool> facing(a0.size());
    for (size_t t = 0; t < a0.size(); ++t) {
        auto const & tri = mean.tris[t];
        VY_LOCAL::V3 const p0 = mean.pos[size_t(tri[0])];
        VY_LOCAL::V3 const n = (mean.pos[size_t(tri[1])] - p0).cross(mean.pos[size_t(tri[2])] - p0);
        facing[t] = front * n.z() > 0.2 * n.norm();
    }

    Sam3Coord zero;
    auto const & surf = sam.base.surfaces[0];
    SurfPoint const & nareL = surf.surfPoints[findSurfPoint(surf.surfPoints, "NARE_LEFT", true)];
    SurfPoint const & nareR = surf.surfPoints[findSurfPoint(surf.surfPoints, "NARE_RIGHT", true)];
    auto at = [&](std::vector<VY_LOCAL::V3> const & pos, SurfPoint const & sp) {
        Vec3UI const t = surf.triEquivVertInds(sp.triEquivIdx);
        return VY_LOCAL::V3(sp.weights[0] * pos[t[0]] + sp.weights[1] * pos[t[1]] + sp.weights[2] * pos[t[2]]);
    };
    VY_LOCAL::V3 const nare0[2] = {at(mean.pos, nareL), at(mean.pos, nareR)};
    auto folds = [&](Sam3Coord const & c) {
        std::vector<double> const a = VY_LOCAL::frontalAreas(VY_LOCAL::shapeVerts(sam, c), mean.tris);
        int n = 0;
        for (size_t t = 0; t < a.size(); ++t)
            n += facing[t] && front * a[t] < -0.01 * meanArea;
        return n;
    };
    int worstFolds = 0;
    for (size_t part : {0u, 1u})
        for (size_t k = 0; k < zero.part(part).size(); ++k) {
            std::string const name = (part == 0 ? "symmetric mode " : "antisymmetric mode ") + std::to_string(k);
            for (float sd : {-3.0f, 3.0f}) {
                Sam3Coord c;
                c.part(part)[k] = sd;
                int const n = folds(c);
                worstFolds = std::max(worstFolds, n);
                EXPECT_EQ(n, 0) << name << " at " << sd << " SD folds triangles";
                if (sd < 0)
                    continue;
                // A mode that moves the surface mostly in depth.
                std::vector<VY_LOCAL::V3> const pos = VY_LOCAL::shapeVerts(sam, c);
                double inPlane = 0, depth = 0;
                for (size_t i = 0; i < pos.size(); ++i) {
                    VY_LOCAL::V3 const d = pos[i] - mean.pos[i];
                    inPlane += d.head<2>().squaredNorm();
                    depth += d.z() * d.z();
                }
                if (depth <= inPlane)
                    continue;
                double const sideL = (at(pos, nareL) - nare0[0]).x() / 3 * mm;
                double const sideR = (at(pos, nareR) - nare0[1]).x() / 3 * mm;
                EXPECT_LT(std::max(std::abs(sideL), std::abs(sideR)), 0.2)
                    << name << " moves mostly in depth and moves the nares sideways by " << sideL << " and " << sideR
                    << " mm per SD";
            }
        }
    std::cout << "most triangles folded by one mode at +-3 SD: " << worstFolds << std::endl;

    // Seeded random faces, every shape coefficient N(0, 1) clipped to +-3 SD.
    std::mt19937 rng(11);
    std::normal_distribution<float> nd;
    for (int f = 0; f < 30; ++f) {
        Sam3Coord c;
        for (size_t part : {0u, 1u})
            for (float & x : c.part(part))
                x = std::clamp(nd(rng), -3.0f, 3.0f);
        EXPECT_EQ(folds(c), 0) << "random face " << f;
    }

    // Every linear shape control at +-3 (its unit is one SD along its direction: the
    // slider's ends at +-10 leave the model's range and do fold), and age and gender at
    // both ends of their sliders, from the mean face.
    Sam3Controls const ctl(dgTestDataDir() + "main/ko.ctl");
    for (uint32_t part : {0u, 1u})
        for (size_t i = 0; i < ctl.controlCount(0, part); ++i)
            for (float x : {-3.0f, 3.0f}) {
                Sam3Coord c;
                ctl.setLinear(c, 0, part, i, x);
                EXPECT_EQ(folds(c), 0) << ctl.controlLabel(0, part, i).as_utf8() << " at " << x;
            }
    for (float age : {15.0f, 65.0f}) {
        Sam3Coord c;
        ctl.setAge(c, age);
        EXPECT_EQ(folds(c), 0) << "age " << age;
    }
    for (float gender : {-3.0f, 3.5f}) {
        Sam3Coord c;
        ctl.setGender(c, gender);
        EXPECT_EQ(folds(c), 0) << "gender " << gender;
    }
}
