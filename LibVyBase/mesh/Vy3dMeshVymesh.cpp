/*
 * Saves and loads a mesh as a header string followed by a binary body. Lists of plain fixed-size
 * elements are copied as blocks of memory, while records holding strings are handled member by
 * member. serializeMesh and deserializeBody must visit the same members in the same order, as the
 * body has no tags to tell them apart. The width of stored sizes comes from a shared switch, which
 * loadVymesh and saveVymesh set to 32 bits for their whole duration. A loaded mesh is returned
 * after its indices and numbers have been checked.
 */
#include "mesh/Vy3dMeshVymesh.hpp"

#include "core/VyException.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshFileCheck.hpp"

#include <cstddef>
#include <cstring>
#include <exception>
#include <type_traits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Six characters long, a length that readHeader's minimum and the version test in loadVymesh rely
// on.
char const formatName[] = "VyMesh";
char const formatVersion[] = "01";
char const invalidFileMsg[] = "invalid .vymesh V01 file";

// These lists are copied whole: their elements lie in memory exactly as they are encoded
// (little-endian members in record order, no fill bytes).
static_assert(sizeof(Vec2F) == 8 && sizeof(Vec3F) == 12 && sizeof(Vec3UI) == 12 && sizeof(Vec4UI) == 16);
// The asserts turn a changed member size or order into a build error, where the file layout would
// otherwise change silently.
static_assert(sizeof(IdxVec3F) == 16 && offsetof(IdxVec3F, vec) == 4);
static_assert(sizeof(JointWeight) == 8 && offsetof(JointWeight, weight) == 4);

template<class T>
void serializeFlatList(std::vector<T> const & list, Bytes & out)
{
    static_assert(std::is_trivially_copyable_v<T>);
    serializeSize(list.size(), out);
    uint8_t const * p = reinterpret_cast<uint8_t const *>(list.data());
    out.insert(out.end(), p, p + list.size() * sizeof(T));
}

template<class T>
void deserializeFlatList(Bytes const & in, uint64_t & pos, std::vector<T> & list)
{
    static_assert(std::is_trivially_copyable_v<T>);
    uint64_t const count = deserializeSize(in, pos);
    // Dividing the remaining bytes avoids the overflow that multiplying a huge count could cause.
    // With 100 bytes left and 12-byte elements, a count above 8 is refused before anything is
    // allocated.
    if (count > (in.size() - pos) / sizeof(T))
        throwDeserializeUnderflow(typeid(T));
    list.resize(static_cast<size_t>(count));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0)
        std::memcpy(static_cast<void *>(list.data()), in.data() + pos, list.size() * sizeof(T));
    pos += list.size() * sizeof(T);
}

// Reads a list count of records that take at least 'minBytes' each, refusing one the
// remaining bytes cannot hold.
template<class T>
size_t deserializeRecordCount(Bytes const & in, uint64_t & pos, uint64_t minBytes)
{
    // 'minBytes' is a lower bound for one record, which limits the allocation made from the count.
    // The contents of the records are still checked as they are read.
    uint64_t const count = deserializeSize(in, pos);
    if (count > (in.size() - pos) / minBytes)
        throwDeserializeUnderflow(typeid(T));
    return static_cast<size_t>(count);
}

// Follows the current switch, so the minimum record sizes match the width in which the sizes are
// stored.
uint64_t sizeBytes() { return sizeSerial64() ? 8 : 4; }

void deserializeBody(Bytes const & in, uint64_t & pos, Mesh & mesh)
{
    deserializeFlatList(in, pos, mesh.verts);
    deserializeFlatList(in, pos, mesh.uvs);
    // A surface is at least a name and five empty lists.
    mesh.surfaces.resize(deserializeRecordCount<Surf>(in, pos, 6 * sizeBytes()));
    for (Surf & surf : mesh.surfaces) {
        surf.name = deserializeString(in, pos);
        deserializeFlatList(in, pos, surf.tris.vertInds);
        deserializeFlatList(in, pos, surf.tris.uvInds);
        deserializeFlatList(in, pos, surf.quads.vertInds);
        deserializeFlatList(in, pos, surf.quads.uvInds);
        deserialize(in, pos, surf.surfPoints);
    }
    // A morph takes at least the length of its name and the count of its list, which is 8 bytes
    // with 4-byte sizes.
    mesh.deltaMorphs.resize(deserializeRecordCount<DeltaMorph>(in, pos, 2 * sizeBytes()));
    for (DeltaMorph & morph : mesh.deltaMorphs) {
        morph.name = deserializeString(in, pos);
        deserializeFlatList(in, pos, morph.verts);
    }
    mesh.targetMorphs.resize(deserializeRecordCount<TargetMorph>(in, pos, 2 * sizeBytes()));
    for (TargetMorph & morph : mesh.targetMorphs) {
        morph.name = deserializeString(in, pos);
        deserializeFlatList(in, pos, morph.targetVerts);
    }
    deserialize(in, pos, mesh.markedVerts);
    if (pos >= in.size())
        return; // written before meshes had joints
    // Besides the two sizes, a joint has 16 bytes for its tag and centre. With 4-byte sizes that
    // makes 24, so 10 joints need at least 240 remaining bytes.
    mesh.joints.resize(deserializeRecordCount<Joint>(in, pos, 2 * sizeBytes() + 16));
    for (Joint & joint : mesh.joints) {
        joint.name = deserializeString(in, pos);
        deserialize(in, pos, joint.tag);
        deserialize(in, pos, joint.centre);
        deserializeFlatList(in, pos, joint.vertWeights);
    }
}

// Decodes the header string; anything that is not a string of at least six bytes is not
// a .vymesh file.
String8 readHeader(Bytes const & bytes, String8 const & path)
{
    uint64_t pos = 0;
    uint64_t const len = deserializeSize(bytes, pos);
    // At least six characters are needed so that taking the version from position 6 in loadVymesh
    // cannot go out of range.
    if (len < 6 || len > bytes.size() - pos)
        throwVyException("Invalid header for .vymesh file", path);
    auto const begin = bytes.begin() + static_cast<std::ptrdiff_t>(pos);
    return String8(std::string(begin, begin + static_cast<std::ptrdiff_t>(len)));
}

}
}

// Appends to 'out' without clearing it, which lets saveVymesh put the header first. An empty mesh
// gives seven zero counts, 28 bytes with 4-byte sizes; the header's 4 + 8 bytes bring the file to
// 40.
void serializeMesh(Mesh const & mesh, Bytes & out)
{
    VY_LOCAL::serializeFlatList(mesh.verts, out);
    VY_LOCAL::serializeFlatList(mesh.uvs, out);
    serializeSize(mesh.surfaces.size(), out);
    for (Surf const & surf : mesh.surfaces) {
        serializeString(surf.name, out);
        VY_LOCAL::serializeFlatList(surf.tris.vertInds, out);
        VY_LOCAL::serializeFlatList(surf.tris.uvInds, out);
        VY_LOCAL::serializeFlatList(surf.quads.vertInds, out);
        VY_LOCAL::serializeFlatList(surf.quads.uvInds, out);
        serialize(surf.surfPoints, out);
    }
    serializeSize(mesh.deltaMorphs.size(), out);
    for (DeltaMorph const & morph : mesh.deltaMorphs) {
        serializeString(morph.name, out);
        VY_LOCAL::serializeFlatList(morph.verts, out);
    }
    serializeSize(mesh.targetMorphs.size(), out);
    for (TargetMorph const & morph : mesh.targetMorphs) {
        serializeString(morph.name, out);
        VY_LOCAL::serializeFlatList(morph.targetVerts, out);
    }
    serialize(mesh.markedVerts, out);
    serializeSize(mesh.joints.size(), out);
    for (Joint const & joint : mesh.joints) {
        serializeString(joint.name, out);
        serialize(joint.tag, out);
        serialize(joint.centre, out);
        VY_LOCAL::serializeFlatList(joint.vertWeights, out);
    }
}

void saveVymesh(String8 const & path, Mesh const & mesh)
{
    try {
        checkMeshIndices(mesh);
    }
    catch (VyException & exc) {
        exc.addContext("Unable to save invalid mesh as .vymesh file", path);
        throw;
    }
    // Must be in place before the header is written, since the header's length prefix has the
    // switched width too.
    ScopedSizeSerial32 const sizes32;
    Bytes bytes;
    serializeString(String8(VY_LOCAL::formatName) + VY_LOCAL::formatVersion, bytes);
    serializeMesh(mesh, bytes);
    saveRaw(bytes, path, false);
}

Mesh loadVymesh(String8 const & path)
{
    ScopedSizeSerial32 const sizes32;
    Bytes const bytes = loadRaw(path);
    if (bytes.size() < 16)
        throwVyException("Too short to be a valid .vymesh file", path);
    String8 const header = VY_LOCAL::readHeader(bytes, path);
    if (!header.beginsWith(VY_LOCAL::formatName))
        throwVyException("Invalid header for .vymesh file", path);
    // Compared apart from the name, so that a file of another version gets its own message.
    if (header.m_str.substr(6) != VY_LOCAL::formatVersion)
        throwVyException("Unrecognized version of .vymesh file, update to the latest version of this software", path);
    Mesh mesh;
    try {
        // The body starts after the 4-byte length and the header text, at byte 12 for "VyMesh01".
        // The 4 holds because sizes32 is in force.
        uint64_t pos = 4 + header.m_str.size();
        VY_LOCAL::deserializeBody(bytes, pos, mesh);
        // Runs once the body is decoded, as indices can refer to lists that come anywhere in it.
        // Being inside the try, a failed check also gets the path added.
        checkMeshIndices(mesh);
        checkMeshFinite(mesh);
    }
    catch (VyException & exc) {
        exc.addContext(VY_LOCAL::invalidFileMsg, path);
        throw;
    }
    catch (std::exception const & exc) {
        throwVyException(VY_LOCAL::invalidFileMsg, path + "," + exc.what());
    }
    return mesh;
}

}
