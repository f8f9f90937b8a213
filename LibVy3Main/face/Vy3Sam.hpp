// The statistical shape model (Ssm3): a mean head plus weighted sums of symmetric and
// asymmetric shape modes from an EGM file; and the face model (Sam3): the base mesh,
// its shape model and one colour model per textured surface, which turns a Face3 into
// a textured face mesh.
//
// The model data lies in its own frame and units; modelXform brings it into the display
// pose and scale every user expects. Callers apply it once, right after loading, to the
// base mesh (Mesh::transform) and to the shape model (Ssm3::transform).
#ifndef VY_3_SAM_HPP
#define VY_3_SAM_HPP

#include "face/Vy3Egm.hpp"
#include "face/Vy3Face.hpp"
#include "face/Vy3Scm.hpp"
#include "math/VySimilarity.hpp"
#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

struct Ssm3
{
    std::vector<Vec3F> meanVerts;   // allVerts order of the base mesh
    std::vector<SsmMode> symmModes; // each with one offset per mean point
    std::vector<SsmMode> asymModes;

    Ssm3() = default;
    // The mean points; with a non-empty path the modes of that EGM file (readEgm).
    Ssm3(std::vector<Vec3F> mean, String8 const & egmPath);

    // Loads the modes; a point count other than the mean's raises "Vertex counts between
    // mean and EGM do not agree" with data "<path> (<mean>!=<V>)".
    void readEgm(String8 const & path);

    // Mean points p -> L p + t, mode offsets d -> L d, with L = scale x rotation and t the
    // translation of the similarity, both in single precision.
    void transform(Similarity const & sim);

    // The face's points: the mean plus the mode sums of coordinate parts 0 and 1 (a part
    // that is empty, or whose modes the model lacks, is skipped). Writes into 'out',
    // keeping its storage. A part whose size differs from the mode count raises "Face
    // shape coordinate component dimension doesn't match SSM" ("<coeffs> vs. <modes>").
    void synthVerts(Sam3Coord const & coord, std::vector<Vec3F> & out) const;

    bool operator==(Ssm3 const &) const = default;
};

// points += sum over i of coeffs[i] x modes[i], mode by mode in order, in float. Counts
// must agree (the VyException above); a mode of another point count is an internal error.
void addModes(std::vector<Vec3F> & points, std::vector<float> const & coeffs, std::vector<SsmMode> const & modes);

// The mesh of the base name (loadMeshAnyFormat) gives the mean points; base + ".egm" is
// read when it exists as a file, otherwise the model has no modes.
Ssm3 loadSsm3(String8 const & baseName);

struct Sam3
{
    Mesh base;
    Ssm3 ssm;
    std::vector<Scm3> scms; // entry i: colour model of surface i

    // Sets the base mesh's points to the face's shape and the albedo map of every
    // surface with a colour model to the face's colour map with its detail.
    void synthFace(Face3 const & face);
};

// base = loadMeshAnyFormat(baseName); ssm from its points and baseName + ".egm"
// (required); one colour model, loadScm3(baseName), for surface 0.
Sam3 loadSam3(String8 const & baseName);

// x -> Q (0.04131 (x + t)), t = (-133.376968, -127.657875, -184.28566), Q = q(X, 0.3) q(Z, -pi/2).
Similarity modelXform();

}

#endif
