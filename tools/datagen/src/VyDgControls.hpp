// The face controls: linear controls with a measured meaning (the coefficient-space
// direction that changes a measurement of the face fastest, found by regressing the
// measurement of sampled faces on their coefficients, scaled to unit length), and the
// demographic controls. The demographic statistics are SYNTHETIC: no real population
// data exists here. Age and gender are documented directions built from the measured
// controls; the four race groups are placeholder clusters (the corners of a regular
// tetrahedron in a 3D subspace of the joint shape-and-colour space) whose mixture keeps
// the N(0, 1) prior of the model.

#ifndef VY_DG_CONTROLS_HPP
#define VY_DG_CONTROLS_HPP

#include "VyDgColour.hpp"
#include "VyDgModes.hpp"

#include <array>
#include <string>
#include <vector>

namespace Vy {

struct DgLinearControl
{
    std::string label;
    Eigen::VectorXd coeffs;
    double unitsPerStep = 0; // measurement change (mm or colour steps) per unit of the control
};

struct DgControls
{
    std::array<std::vector<DgLinearControl>, 4> linear; // coordinate parts 0-3
    // [race][part]: part 0 shape (50), 1 colour (50)
    std::array<std::array<Eigen::VectorXd, 2>, 5> ageVec, genderVec;
    std::array<std::array<double, 2>, 5> ageOffset{}, genderOffset{};
    std::array<std::array<Eigen::VectorXd, 2>, 5> raceMorphVec[5]; // [from][to][part]
    std::array<std::array<double, 5>, 5> raceMorphBias{};
    std::array<std::array<Eigen::VectorXd, 2>, 5> raceMean;
    std::array<Eigen::MatrixXd, 5> raceSample;                // 100 x 100
    std::array<std::array<Eigen::MatrixXd, 2>, 5> caricature; // 50 x 50 each
    std::array<std::array<Eigen::VectorXd, 2>, 2> genderMean; // [male, female][part]
    std::array<Eigen::MatrixXd, 2> genderSample;
};

DgControls makeDgControls(DgFaceMesh const & fm, DgShapeModes const & sm, DgColourModel const & cm,
                          std::vector<bool> const & skinTexels);

}

#endif
