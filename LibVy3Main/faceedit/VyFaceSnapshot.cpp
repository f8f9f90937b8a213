/*
 * Pictures faces by passing each in turn through the live coordinate input and scaling what the
 * view shows.
 */
#include "faceedit/VyFaceSnapshot.hpp"

#include "image/VyImageResample.hpp"

namespace Vy {

ImgRgba8 greyFaceThumb() { return ImgRgba8(150, 150, Rgba8(200, 200, 200, 255)); }

std::vector<ImgRgba8> captureFaces(IPT<Sam3Coord> const & coord, Gui3d::Capture const & capture,
                                   std::vector<Sam3Coord> const & faces)
{
    VY_ASSERT_M(static_cast<bool>(capture.fn), "3D view capture not available");
    std::vector<ImgRgba8> thumbs;
    thumbs.reserve(faces.size());
    // Must stand before the first set, because the guard saves the value held when it is made.
    CoordRestore const restore(coord);
    for (Sam3Coord const & face : faces) {
        coord.set(face);
        ImgRgba8 const shot = capture.fn(Vec2UI(150, 150), false);
        ImgRgba8 thumb = greyFaceThumb();
        // An empty shot keeps the grey picture, so thumbs still matches faces index by index.
        if (shot.width() > 0 && shot.height() > 0)
            imgResize(shot, thumb, false);
        thumbs.push_back(std::move(thumb));
    }
    return thumbs;
}

}
