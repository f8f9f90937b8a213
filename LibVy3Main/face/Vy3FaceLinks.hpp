// The face graph: computed dataflow outputs that turn the face inputs into what the 3D
// view draws. Each runs its face-model operation only when the view reads it after one
// of its sources changed. The shape model, the colour model and the base mesh sit in
// inputs that are never written again; the coordinate and the detail bytes are the face
// inputs every editing pane writes.
#ifndef VY_3_FACE_LINKS_HPP
#define VY_3_FACE_LINKS_HPP

#include "dataflow/VyDataflow.hpp"
#include "face/Vy3Sam.hpp"
#include "face/Vy3Scm.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

// Ssm3::synthVerts of the coordinate, written into the output's own vertex list (its
// storage is kept between evaluations).
OPT<std::vector<Vec3F>> linkIdentVerts(NPT<Ssm3> ssm, NPT<Sam3Coord> coord);

// The colour map without detail: scmMac of the colour-symmetric part, then scmColorMap
// with the model's gamma, on all threads.
OPT<ImgRgba8> linkApplyScmNoDetail(NPT<Scm3> scm, NPT<Sam3Coord> coord);

// Scm3::xformDetail of the detail bytes, on all threads.
OPT<ImgRgba8> linkXformDetail(NPT<Scm3> scm, NPT<std::vector<uint8_t>> detail);

}

#endif
