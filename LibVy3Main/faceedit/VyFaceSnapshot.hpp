// Pictures of other faces in the 3D view: the coordinate input is set to a face, the view
// is captured, and the coordinate is put back by a scope guard, also when the capture
// raises, so a failed render never leaves the face on screen changed. Used by the Tween
// and Genetic panes from their actions (never inside a dataflow link). GUI thread only.
#ifndef VY_FACE_SNAPSHOT_HPP
#define VY_FACE_SNAPSHOT_HPP

#include "face/Vy3Face.hpp"
#include "view3d/VyGuiApi3d.hpp"

namespace Vy {

// Restores the coordinate input to the value it held when the guard was made.
class CoordRestore
{
public:
    explicit CoordRestore(IPT<Sam3Coord> const & coord) : m_coord(coord), m_saved(coord.cref()) {}
    ~CoordRestore() { m_coord.set(m_saved); }
    CoordRestore(CoordRestore const &) = delete;
    CoordRestore & operator=(CoordRestore const &) = delete;

private:
    IPT<Sam3Coord> m_coord;
    Sam3Coord m_saved;
};

// The 150 x 150 thumbnail of each face (the view as it shows the face with the current
// camera, lighting and detail texture), resampled to exactly 150 x 150. A capture handle
// without a function (no view window) is an internal error.
std::vector<ImgRgba8> captureFaces(IPT<Sam3Coord> const & coord, Gui3d::Capture const & capture,
                                   std::vector<Sam3Coord> const & faces);

// The thumbnail shown where there is no face yet: opaque grey (200, 200, 200).
ImgRgba8 greyFaceThumb();

}

#endif
