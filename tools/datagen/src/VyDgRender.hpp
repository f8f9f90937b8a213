// A small orthographic rasteriser for pictures of the face model: z-buffered triangles,
// per-pixel UV texturing (v upward, bilinear) and smooth Lambert shading with one
// directional light and an ambient share. Used for the generator's guide pictures and for looking at the model.

#ifndef VY_DG_RENDER_HPP
#define VY_DG_RENDER_HPP

#include "image/VyImage.hpp"

#include <Eigen/Dense>

#include <vector>

namespace Vy {

struct DgView
{
    double yawDeg = 0;            // rotation of the head about +Y; +90 shows the subject's left side
    double pitchDeg = 0;          // rotation about +X; positive tilts the face downward
    Eigen::Vector2d centre{0, 0}; // display-frame point at the image centre (after rotation)
    double width = 12;            // display units across the image
    unsigned size = 512;          // square image side in pixels
    Rgba8 background{255, 255, 255, 255};
    Eigen::Vector3d light{-0.3, 0.4, 1}; // toward the light, camera frame (+Z toward the camera)
    double ambient = 0.35;               // share of the light that reaches every surface
};

struct DgRendered
{
    ImgRgba8 img;
    std::vector<float> depth; // per pixel, -inf where nothing was drawn
    // Maps a display-frame point to image pixel coordinates (x right, y down) and depth.
    Eigen::Vector3d project(Eigen::Vector3d const & p) const;
    Eigen::Matrix3d rot;
    double pixPerUnit = 1;
    Eigen::Vector2d centre;
    unsigned size = 0;
};

DgRendered renderMesh(std::vector<Eigen::Vector3d> const & pos, std::vector<Eigen::Vector3i> const & tris,
                      std::vector<Eigen::Vector2d> const & uvs, ImgRgba8 const & texture, DgView const & view);

// Draws a filled disc with a dark outline (a marker) into an image.
void drawMarker(ImgRgba8 & img, Eigen::Vector2d xy, double radius, Rgba8 colour);

}

#endif
