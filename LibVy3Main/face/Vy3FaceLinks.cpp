/*
 * Binds face-model operations to dataflow nodes, so each lambda gets both source values and yields
 * the node's output.
 */
#include "face/Vy3FaceLinks.hpp"

namespace Vy {

OPT<std::vector<Vec3F>> linkIdentVerts(NPT<Ssm3> ssm, NPT<Sam3Coord> coord)
{
    return link2_<std::vector<Vec3F>, Ssm3, Sam3Coord>(
        ssm, coord,
        [](Ssm3 const & model, Sam3Coord const & c, std::vector<Vec3F> & out) { model.synthVerts(c, out); });
}

OPT<ImgRgba8> linkApplyScmNoDetail(NPT<Scm3> scm, NPT<Sam3Coord> coord)
{
    // Only coordinate part 2 is read here, yet a change to any part of the coordinate triggers a
    // new evaluation.
    return link2<ImgRgba8, Scm3, Sam3Coord>(scm, coord, [](Scm3 const & model, Sam3Coord const & c) {
        return scmColorMap(model.base, scmMac(model.modes, c.crd[2], true), model.gamma, true);
    });
}

OPT<ImgRgba8> linkXformDetail(NPT<Scm3> scm, NPT<std::vector<uint8_t>> detail)
{
    return link2<ImgRgba8, Scm3, std::vector<uint8_t>>(
        scm, detail,
        [](Scm3 const & model, std::vector<uint8_t> const & bytes) { return model.xformDetail(bytes, true); });
}

}
