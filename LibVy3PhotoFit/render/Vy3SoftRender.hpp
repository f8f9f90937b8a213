// The fitting renderer: the fit mesh as one photo's camera sees it, with an albedo image,
// an ambient colour and one point light (Lambert term, no attenuation, no specular), ray
// cast through a grid of the projected triangles and anti-aliased by the sample-grid
// sampler. Shader3 samples the albedo bilinearly with clamped corners; Shader3Fast reads
// the 2 x 2 texel block directly, its position clamped into the image.
//
// Images are square, 512 >> level pixels, four floats on 0..255 with colour premultiplied
// by alpha; pixels the face does not cover are transparent black. The caster borrows the
// mesh lists and the albedo, which must outlive it; shade only reads, so one caster may
// serve several threads, but the sampler drives it from one.
#ifndef VY3_SOFT_RENDER_HPP
#define VY3_SOFT_RENDER_HPP

#include "math/VyGridIndex.hpp"
#include "model/VanSurface.hpp"
#include "model/VmoSynthParams.hpp"
#include "render/Vy3Sampler.hpp"

#include <vector>

namespace Vy {

struct ShaderState
{
    vimImg<Vec4F> const * albedo = nullptr; // borrowed; 0..255
    Vec3F ambient;
    Vec3F light;
    Vec3F lightPos; // camera space
};

struct Shader3
{
    // The albedo at unit point uv, bilinear with clamped corners.
    static Vec4F albedo(vimImg<Vec4F> const & img, Vec2F uv);
};

struct Shader3Fast
{
    // The albedo at unit point uv from the 2 x 2 texels around (u w - 0.5, v h - 0.5), the
    // position limited to the image so that border reads stay inside it.
    static Vec4F albedo(vimImg<Vec4F> const & img, Vec2F uv);
};

template<class Shader>
class Ray3Caster : public Vy3Sample
{
public:
    // Vertices and normals of the mesh in model space, one per vertex; the photo's
    // model-view and projection matrices.
    Ray3Caster(std::vector<Vec3F> const & verts, std::vector<Vec2F> const & uvs, std::vector<Vec3UI> const & tris,
               std::vector<Vec3UI> const & uvTris, std::vector<Vec3F> const & normals, ShaderState const & shader,
               Mat44F const & modelView, Mat44F const & projection);

    Vec4F shade(Vec2F point) override;

    std::vector<float> invDepth;   // -1 / z, 0 at or behind the camera
    std::vector<Vec3F> camVerts;   // camera space
    std::vector<Vec3F> camNormals; // upper 3 x 3 of the model-view times the normal
    std::vector<Vec2F> projected;  // unit image position, or the absent mark
    bool hasGrid = false;          // false when no triangle is fully projected

private:
    std::vector<Vec3UI> const & m_tris;
    std::vector<Vec3UI> const & m_uvTris;
    std::vector<Vec2F> const & m_uvs;
    ShaderState m_shader;
    GridTriangles m_grid;
};

extern template class Ray3Caster<Shader3>;
extern template class Ray3Caster<Shader3Fast>;

// Renders the fit mesh at 512 >> level pixels square (level 0..3) into 'image' with the
// full or the fast shader. The lighting must have light 0 on with a position of w > 0 and
// lights 1 and 2 off (internal checks).
void renderFitFull(uint32_t level, VanSurface const & mesh, std::vector<Vec3F> const & verts,
                   std::vector<Vec3F> const & normals, vimImg<Vec4F> const & albedo, Mat44F const & modelView,
                   Mat44F const & projection, SynthLighting const & lighting, vimImg<Vec4F> & image);
void renderFitFast(uint32_t level, VanSurface const & mesh, std::vector<Vec3F> const & verts,
                   std::vector<Vec3F> const & normals, vimImg<Vec4F> const & albedo, Mat44F const & modelView,
                   Mat44F const & projection, SynthLighting const & lighting, vimImg<Vec4F> & image);

}

#endif
