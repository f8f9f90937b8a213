// The scan-fit model (tools/nrr/ko8kTrmMv): the face region of the face model mesh (the
// canonical face, without the extension below the jaw, so that every vertex finds a
// closest point on a face scan) split once more to about 7,300 vertices, in the display
// frame (written in the face model's raw frame). It carries the face model's 50
// symmetric and 30 antisymmetric shape modes, in the same order and scale, through the
// same split weights: the vertices it shares with the face model keep their positions
// and move by exactly the same offsets for any coefficients. The six scan markers are
// marked vertices at the face model's eye and mouth corners, on the subject's sides.

#ifndef VY_DG_SCAN_MODEL_HPP
#define VY_DG_SCAN_MODEL_HPP

#include "VyDgModes.hpp"

#include <string>
#include <utility>
#include <vector>

namespace Vy {

struct DgScanModel
{
    std::vector<Eigen::Vector3d> pos; // display frame
    std::vector<Eigen::Vector3i> tris;
    std::vector<DgField> symm, asym;                  // display-frame offsets, 1 = one SD
    std::vector<std::pair<std::string, int>> markers; // scan marker name, vertex
};

// The scan markers in order, each with the face model's boot-point name at the same place.
std::vector<std::pair<std::string, std::string>> const & scanMarkerLabels();

DgScanModel makeDgScanModel(DgFaceMesh const & fm, DgShapeModes const & modes);

}

#endif
