// The feature zones of the texture reconstruction (photofit/VmoTexRecon.hpp): the eyes,
// brows and lips in texture space, from the mesh's labelled surface points.
#include "photofit/VmoTexRecon.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The mean texture position (v from the top) of the mesh's surface points labelled 'label';
// false when none is.
bool labelledUv(VanSurface const & mesh, char const * label, Vec2F & out)
{
    Vec2F sum(0.0f, 0.0f);
    size_t n = 0;
    for (VanSurface::SurfPoint const & p : mesh.points)
        if (p.label == label && p.tri < mesh.uvTris.size()) {
            Tri2F const c = mesh.uvTriCorners(p.tri);
            sum += c[0] * p.weights[0] + c[1] * p.weights[1] + c[2] * p.weights[2];
            ++n;
        }
    if (n == 0)
        return false;
    out = sum * (1.0f / float(n));
    return true;
}

float distanceToSegment(Vec2F const & p, Vec2F const & a, Vec2F const & b)
{
    Vec2F const ab = b - a, ap = p - a;
    float const len2 = dot(ab, ab);
    float const t = len2 > 0.0f ? std::clamp(dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return (ap - ab * t).len();
}

}
}

float TexReconFeatureZones::inside(Vec2F const & uv) const
{
    float best = 0.0f;
    for (Capsule const & c : capsules) {
        float const beyond = VY_LOCAL::distanceToSegment(uv, c.a, c.b) - c.radius;
        best = std::max(best, texReconSmoothStep(falloff, 0.0f, beyond));
    }
    return best;
}

TexReconFeatureZones texReconFeatureZones(VanSurface const & mesh)
{
    TexReconFeatureZones out;
    Vec2F eyeL, eyeR, inL, outL, inR, outR, browL, browR, mouthL, mouthR;
    for (auto const & [label, uv] :
         {std::pair("EYE_LEFT_CENTRE", &eyeL), std::pair("EYE_RIGHT_CENTRE", &eyeR), std::pair("EYE_LEFT_INNER", &inL),
          std::pair("EYE_LEFT_OUTER", &outL), std::pair("EYE_RIGHT_INNER", &inR), std::pair("EYE_RIGHT_OUTER", &outR),
          std::pair("BROW_LEFT", &browL), std::pair("BROW_RIGHT", &browR), std::pair("MOUTH_LEFT", &mouthL),
          std::pair("MOUTH_RIGHT", &mouthR)})
        if (!VY_LOCAL::labelledUv(mesh, label, *uv))
            return out;
    float const d = (eyeL - eyeR).len();
    if (!(d > 0.0f))
        return out;
    // Each eye from corner to corner; its brow along the same line moved up to the brow's
    // point, its tail reaching a quarter of the eye's width beyond the outer corner.
    for (auto const & [inner, outer, centre, brow] :
         {std::tuple(inL, outL, eyeL, browL), std::tuple(inR, outR, eyeR, browR)}) {
        out.capsules.push_back({inner, outer, 0.2f * d});
        Vec2F const up = brow - centre, tail = outer + (outer - inner) * 0.25f;
        out.capsules.push_back({inner + up, tail + up, 0.15f * d});
    }
    out.capsules.push_back({mouthL, mouthR, 0.2f * d});
    out.falloff = 0.1f * d;
    out.eyeDistance = d;
    return out;
}

}
