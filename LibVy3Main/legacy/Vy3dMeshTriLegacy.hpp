// The TRI file as the photo fitter keeps it: the file's sections as they are stored,
// without turning them into a Mesh (the file layout is described in Vy3dMeshTri.hpp).
#ifndef VY_3D_MESH_TRI_LEGACY_HPP
#define VY_3D_MESH_TRI_LEGACY_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Vy {

// Each labelled record holds its label in label16 when 'wide' (the file's labels are
// UTF-16, kept unconverted) and in label8 otherwise; the other member is empty.
struct TriLegacyLabelledVert
{
    uint32_t vertIdx = 0;
    String8 label8;
    std::u16string label16;
    bool wide = false;
    bool operator==(TriLegacyLabelledVert const &) const = default;
};

struct TriLegacySurfPoint
{
    uint32_t triEquivIdx = 0;
    Vec3F weights;
    String8 label8;
    std::u16string label16;
    bool wide = false;
    bool operator==(TriLegacySurfPoint const &) const = default;
};

struct TriLegacyDeltaMorph
{
    bool wide = false;
    std::u16string label16;
    String8 label8;
    std::vector<Vec3F> deltas; // one per base vertex
    bool operator==(TriLegacyDeltaMorph const &) const = default;
};

struct TriLegacyTargetMorph
{
    bool wide = false;
    std::u16string label16;
    String8 label8;
    uint32_t firstPosition = 0;     // index in positions of the morph's first position
    std::vector<uint32_t> vertInds; // base vertices
    bool operator==(TriLegacyTargetMorph const &) const = default;
};

struct TriLegacyData
{
    std::vector<Vec3F> positions; // V base vertices, then all target-morph positions
    std::vector<Vec3UI> tris;
    std::vector<Vec4UI> quads;
    std::vector<Vec2F> uvs;
    std::vector<Vec3UI> triUvInds;
    std::vector<Vec4UI> quadUvInds;
    std::vector<TriLegacyLabelledVert> labelledVerts;
    std::vector<TriLegacySurfPoint> labelledSurfPoints;
    std::vector<TriLegacyDeltaMorph> deltaMorphs;
    std::vector<TriLegacyTargetMorph> targetMorphs; // those without vertices included
    bool operator==(TriLegacyData const &) const = default;
};

// Reads the file into data, which is replaced only when the whole file was read. Texture
// coordinates are read only when bit 0 of the extension flags is set. Failures raise a
// VyException naming the file: a wrong magic ("Incorrect file type"), a file ending early,
// negative counts or counts the file cannot hold, target-morph vertex counts that
// disagree with their total, and indices outside their lists. 8-bit labels that are not
// valid UTF-8 are taken as Latin-1.
void loadTriLegacy(String8 const & path, TriLegacyData & data);

}

#endif
