// Test helper of the generator's tests: a face of the data/ model synthesised as the
// program synthesises it (Sam3::synthFace), in the display frame (+X the subject's left,
// +Y up, +Z toward the frontal camera), ready for the generator's rasteriser; and the
// positions of its labelled points. Needs the data/ that scripts/test.sh generates.

#ifndef VY_DG_TEST_FACE_HPP
#define VY_DG_TEST_FACE_HPP

#include "VyDgMesh.hpp"

#include "face/Vy3Face.hpp"
#include "face/Vy3Sam.hpp"

#include <Eigen/Dense>

#include <string>
#include <vector>

namespace Vy {

inline std::string const & dgTestDataDir()
{
    static std::string const dir = std::string(VY_REPO_DIR) + "/data/";
    return dir;
}

struct DgTestFace
{
    Sam3 sam; // after synthFace: base.verts in the raw frame, the albedo map set
    std::vector<Eigen::Vector3d> pos;
    std::vector<Eigen::Vector3i> tris;
    std::vector<Eigen::Vector2d> uvs; // per vertex, v upward
    ImgRgba8 const & albedo() const { return *sam.base.surfaces[0].material.albedoMap; }
    // Millimetres per display unit, taking the face's pupil distance as 63 mm.
    double mmPerUnit() const { return 63.0 / (label("EYE_LEFT_CENTRE") - label("EYE_RIGHT_CENTRE")).norm(); }
    // Display-frame position of the first surface point with that label.
    Eigen::Vector3d label(char const * name) const
    {
        Vec3F const p = sam.base.surfPointPositions({String8(name)})[0];
        return rawToDisplay(Eigen::Vector3d(p[0], p[1], p[2]));
    }
};

inline DgTestFace synthTestFace(Sam3 const & model, Face3 const & face)
{
    DgTestFace r{model, {}, {}, {}};
    r.sam.synthFace(face);
    Mesh const & base = r.sam.base;
    for (auto const & v : base.verts)
        r.pos.push_back(rawToDisplay(Eigen::Vector3d(v[0], v[1], v[2])));
    auto const & ti = base.surfaces[0].tris;
    r.uvs.resize(r.pos.size());
    for (size_t t = 0; t < ti.size(); ++t) {
        r.tris.emplace_back(int(ti.vertInds[t][0]), int(ti.vertInds[t][1]), int(ti.vertInds[t][2]));
        for (size_t k = 0; k < 3; ++k)
            r.uvs[ti.vertInds[t][k]] = Eigen::Vector2d(base.uvs[ti.uvInds[t][k]][0], base.uvs[ti.uvInds[t][k]][1]);
    }
    return r;
}

}

#endif
