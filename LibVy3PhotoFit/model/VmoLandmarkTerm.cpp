/*
 * Scores how far the photo's landmarks lie from the mesh's own. The name matching runs first and
 * gives each landmark its mesh points; the error function then projects those points for the
 * current vertices, finds the nearest point of their polyline and adds up the weighted squared
 * distances.
 */
#include "model/VmoLandmarkTerm.hpp"

#include "core/VyException.hpp"
#include "model/VmoSynthParams.hpp"
#include "model/VutGeom.hpp"

namespace Vy {

double landmarkErrorPhoto(VanSurface const & mesh, std::vector<Vec3F> const & V, Mat44F const & clip,
                          LandmarkPhotoInput const & in, std::vector<Vec2F> & projections)
{
    VY_ASSERT_M(in.present.size() == in.points.size() && in.meshMatches.size() == in.points.size(),
                "landmarkErrorPhoto: landmark lists of different lengths");
    projections.clear();
    double E = 0.0;
    std::vector<Vec2F> line;
    for (size_t j = 0; j < in.points.size(); ++j) {
        if (!in.present[j])
            continue;
        // pixelToClip adds the half pixel itself, so it is taken off here: x = 256 in a 512-wide
        // photo becomes 255.5 and lands on clip 0.
        Vec2F const t = pixelToClip(Vec2F(in.points[j][0] - 0.5f, in.points[j][1] - 0.5f), in.width, in.height);
        line.clear();
        for (uint32_t k : in.meshMatches[j])
            line.push_back(projectToClip(clip, mesh.surfacePointPos(k, V)));
        PolylineNearest const q = nearestOnPolyline(t, line);
        // Absent landmarks add no entry, so an index into projections counts present landmarks
        // only.
        projections.push_back(q.point);
        E += double(q.sqrDist) * landmarkWeight;
    }
    return E;
}

std::vector<std::vector<uint32_t>> matchMeshLandmarks(VanSurface const & mesh, std::vector<String8> const & names)
{
    std::vector<std::vector<uint32_t>> out(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        for (uint32_t j = 0; j < mesh.points.size(); ++j)
            if (mesh.points[j].label == names[i])
                out[i].push_back(j);
    return out;
}

}
