// Checks that the localiser's nare points (its rule on dlib's 68 points, found on a
// render of the mean face) fall on the data/ model's NARE_LEFT and NARE_RIGHT points: the
// photo fit's landmark stage compares the two, and would bend the nose to make up any
// distance between them. Writes the render with both marked to
// build/native/datagen-pictures/ for people to look at.
// Needs the data/ that scripts/test.sh generates.

#include "VyDgColour.hpp"
#include "VyDgRender.hpp"
#include "VyDgTestFace.hpp"

#include "image/VyImageIoStb.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace Vy;
namespace fs = std::filesystem;

namespace {
namespace VY_LOCAL {

using V2 = Eigen::Vector2d;
using V3 = Eigen::Vector3d;

}
}

TEST(DataGen, LocaliserNarePointsFallOnTheModelsNares)
{
    Sam3 const sam = loadSam3(dgTestDataDir() + "photofit/ko");
    DgTestFace const mean = synthTestFace(sam, Face3());
    // The frontal photo the program's fit expects: the face about 12 units across.
    DgView view;
    view.width = 12;
    view.size = 512;
    view.centre = VY_LOCAL::V2(0, -0.5);
    view.light = VY_LOCAL::V3(0, 0.2, 1);
    view.ambient = 0.5;
    DgRendered const r = renderMesh(mean.pos, mean.tris, mean.uvs, mean.albedo(), view);
    std::string const outDir = std::string(VY_BUILD_DIR) + "/datagen-pictures/";
    fs::create_directories(outDir);
    std::vector<VY_LOCAL::V2> const p =
        detectLandmarks68(r.img, dgTestDataDir() + "photofit/localizer", "the mean face's frontal render");
    // The localiser's rule for the outer alar points from the 68 points (pixel centres).
    VY_LOCAL::V2 const centre = 0.2 * (p[35] + 3 * p[30] + p[31]), half = 0.75 * (p[35] - p[31]);
    VY_LOCAL::V2 const alarImage[2] = {centre - half, centre + half}; // smaller image x first: the subject's right
    double const mm = mean.mmPerUnit() / r.pixPerUnit;
    ImgRgba8 marked = r.img;
    char const * names[2] = {"NARE_RIGHT", "NARE_LEFT"};
    for (int s = 0; s < 2; ++s) {
        VY_LOCAL::V2 const model = r.project(mean.label(names[s])).head<2>();
        drawMarker(marked, alarImage[s], 3, Rgba8(255, 40, 40, 255));
        drawMarker(marked, model, 2, Rgba8(40, 40, 255, 255));
        VY_LOCAL::V2 const d = (alarImage[s] - model) * mm;
        std::cout << names[s] << ": the localiser's point is " << d.x() << " mm right and " << -d.y()
                  << " mm above the model's (image axes)" << std::endl;
        // dlib's points on a render move by about half a millimetre with the mean colour map
        // alone (a change round the eyes moved them from 1.5-1.7 to 2.0-2.3 mm); a localiser
        // rule or nare landmark on a different point is several millimetres off.
        EXPECT_LT(d.norm(), 3.0) << names[s];
    }
    saveImage(marked, outDir + "nares_localiser_red_model_blue.png");
}
