// The scene the export tests write in every format: two meshes, one with a textured
// surface of quads and an untextured surface of triangles that meets it along a UV seam,
// a delta morph and a target morph, and a name holding quotes, blanks, '#', non-ASCII
// letters and a line break; the other unnamed, without UVs, one quad.
#ifndef VY_EXPORT_SAMPLE_SCENE_HPP
#define VY_EXPORT_SAMPLE_SCENE_HPP

#include "mesh/Vy3dMesh.hpp"

#include <memory>
#include <vector>

namespace VyTest {

inline std::shared_ptr<Vy::ImgRgba8> sampleMap(unsigned char alpha)
{
    using namespace Vy;
    auto img = std::make_shared<ImgRgba8>(4u, 2u, Rgba8(200, 100, 50, alpha));
    img->xy(1, 1) = Rgba8(0, 255, 0, alpha);
    return img;
}

inline std::vector<Vy::Mesh> exportSampleScene()
{
    using namespace Vy;
    Mesh a;
    a.name = "head \"A\" #1 \xC3\xBC"
             "ber\nline";
    for (uint32_t j = 0; j < 3; ++j)
        for (uint32_t i = 0; i < 3; ++i) {
            a.verts.push_back(Vec3F(float(i), float(j), 0.25f * float(i * j)));
            a.uvs.push_back(Vec2F(0.5f * float(i) * 0.8f, 0.5f * float(j)));
        }
    a.verts.push_back(Vec3F(3.5f, 0, 0));
    a.verts.push_back(Vec3F(3.5f, 1.5f, 0));
    a.uvs.push_back(Vec2F(0.9f, 0.1f));
    a.uvs.push_back(Vec2F(0.9f, 0.5f));
    a.uvs.push_back(Vec2F(0.95f, 0.9f));
    Surf quads;
    quads.name = "skin";
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t i = 0; i < 2; ++i) {
            uint32_t const v = j * 3 + i;
            quads.quads.vertInds.emplace_back(v, v + 1, v + 4, v + 3);
        }
    quads.quads.uvInds = quads.quads.vertInds;
    quads.material.albedoMap = sampleMap(255);
    Surf tris;
    tris.name = "ear";
    tris.tris.vertInds = {{2, 9, 10}, {2, 10, 5}};
    tris.tris.uvInds = {{9, 10, 11}, {9, 11, 10}};
    a.surfaces = {quads, tris};
    std::vector<Vec3F> smile(a.verts.size(), Vec3F(0, 0, 0));
    smile[4] = Vec3F(0, 0, 1);
    a.deltaMorphs = {{"Smile: wide", smile}};
    a.targetMorphs = {{"brow.up", {{0, {0, 0, -1}}}}};

    Mesh b;
    b.verts = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    Surf q;
    q.quads.vertInds = {{0, 1, 2, 3}};
    b.surfaces = {q};
    return {a, b};
}

}

#endif
