// The landmark term of the photo fit for one photo: each present landmark's target (its
// photo point in clip coordinates) against the nearest point of the polyline through the
// projected fit-mesh landmarks of the same name, weighted 3640.888... per squared clip
// unit, i.e. 1 / (2 s^2) with s = 3/256 clip units (3 pixels of a 512-pixel photo).
//
// Pure function of its arguments; safe on any number of threads with separate outputs.
#ifndef VMO_LANDMARK_TERM_HPP
#define VMO_LANDMARK_TERM_HPP

#include "model/VanSurface.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

inline constexpr double landmarkWeight = 3640.8888888888887;

struct LandmarkPhotoInput
{
    std::vector<Vec2F> points;                      // photo pixels, pixel centres, one per landmark
    std::vector<bool> present;                      // one per landmark
    std::vector<std::vector<uint32_t>> meshMatches; // per landmark, fit-mesh point indices in mesh order
    uint32_t width = 512;
    uint32_t height = 512;
};

// Sum over present landmarks j of |q_j - t_j|^2 (single precision) x landmarkWeight, in
// double, with t_j = pixelToClip(points[j] - (0.5, 0.5)) and q_j the nearest point of the
// polyline through the fit-mesh points of meshMatches[j] at the vertices V, projected by
// clip. Each q_j is appended to 'projections' (cleared first). A present landmark with no
// mesh match is an internal error (the model's labels are checked when it is loaded).
double landmarkErrorPhoto(VanSurface const & mesh, std::vector<Vec3F> const & V, Mat44F const & clip,
                          LandmarkPhotoInput const & in, std::vector<Vec2F> & projections);

// For each landmark name, the indices of the fit-mesh points carrying it, in mesh order.
std::vector<std::vector<uint32_t>> matchMeshLandmarks(VanSurface const & mesh, std::vector<String8> const & names);

}

#endif
