// The face model mesh of the data generator: the canonical face made exactly
// mirror-symmetric, extended below the chin to the top of the throat, in the display
// frame (+X the subject's left, +Y up, +Z toward the frontal camera, display units of
// about 1.6 cm), one level of subdivision, UVs in the mirror-symmetric layout L_ko (v
// upward), and the boot-point labels. The subdivision is a fixed linear map from the
// coarse vertices, so every per-vertex field of the coarse mesh (the shape modes) is
// carried to the fine mesh by the same weights.

#ifndef VY_DG_MESH_HPP
#define VY_DG_MESH_HPP

#include "VyDgSources.hpp"

#include <Eigen/Dense>

#include <string>
#include <utility>
#include <vector>

namespace Vy {

struct DgSurfPoint
{
    std::string label;
    int tri = 0;             // triangle of the fine mesh
    Eigen::Vector3d weights; // barycentric weights of its corners
};

// A mesh with a vertex mirror map (mirror[i] is the vertex at i's mirror position).
struct DgMesh
{
    std::vector<Eigen::Vector3d> pos;
    std::vector<Eigen::Vector2d> uv; // L_ko, v upward
    std::vector<Eigen::Vector3i> tris;
    std::vector<int> mirror;
};

// One row of a linear map between vertex lists: sum of weight * source vertex.
using DgWeights = std::vector<std::pair<int, double>>;

struct DgFaceMesh
{
    DgMesh coarse;                   // canonical face (vertices 0-467) plus the extension rings
    DgMesh fine;                     // subdivided; its first coarse.pos.size() vertices are the coarse ones
    std::vector<DgWeights> subdiv;   // fine vertex i = sum over subdiv[i] of weight * coarse vertex
    std::vector<DgSurfPoint> labels; // the 31 boot names (some repeated as polylines)
    std::vector<int> vtx68;          // 68-point layout index -> coarse (and so fine) vertex
    std::vector<int> throatRing;     // coarse vertices of the last extension ring, in order
    std::vector<bool> extension;     // per coarse vertex: made by the extension
    double cmToDisplay = 0;          // display units per canonical centimetre
    double pupilToChin = 0;          // h in display units
};

DgFaceMesh makeDgFaceMesh(DgSources const & src);

// Per fine vertex: part of the extension below the jaw (a coarse extension vertex, or on
// an edge with an extension end; the 1/8 weights of opposite corners do not count).
std::vector<bool> fineExtension(DgFaceMesh const & fm);

// Applies the subdivision weights to a per-coarse-vertex field.
std::vector<Eigen::Vector3d> subdivide(std::vector<DgWeights> const & w, std::vector<Eigen::Vector3d> const & coarse);

// Position of a labelled point on a mesh with the given vertices.
Eigen::Vector3d surfPointPos(DgMesh const & m, std::vector<Eigen::Vector3d> const & verts, DgSurfPoint const & sp);

// The first labelled point of that name; raises when there is none.
DgSurfPoint const & findLabel(std::vector<DgSurfPoint> const & labels, std::string const & name);

// Display frame <-> raw model frame, through the program's modelXform (face/Vy3Sam).
Eigen::Vector3d displayToRaw(Eigen::Vector3d const & p);
Eigen::Vector3d rawToDisplay(Eigen::Vector3d const & x);
// Offsets (mode vectors) turn by the linear part only.
Eigen::Vector3d displayToRawOffset(Eigen::Vector3d const & d);

// The 31 boot-point names, in index order.
std::vector<std::string> const & bootNames();

}

#endif
