// The EGM file: the shape modes of a statistical shape model.
//
//   0 "VREGM002" | 8 V u32 (points per mode) | 12 S u32 (symmetric modes) |
//   16 A u32 (asymmetric modes) | 20 44 reserved bytes (written 0, skipped) |
//   64 S symmetric then A asymmetric modes, each a float32 scale and V x 3 int16
//   (x, y, z of point 0, then point 1, ...); point j of a mode is scale x its integers.
//
// readEgmFile and writeEgmFile are exact inverses over the stored form (EgmFile);
// loadEgm decodes the modes into offsets and saveEgm quantises offsets and writes them.
// Every failure of the reader raises VyException naming the file.
#ifndef VY_3_EGM_HPP
#define VY_3_EGM_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

// One shape mode: the offset of every point of the model's mean.
using SsmMode = std::vector<Vec3F>;

// One mode as stored: a scale and V x 3 integers.
struct EgmModeQ
{
    float scale = 1.0f;
    std::vector<int16_t> vals; // 3 per point
    bool operator==(EgmModeQ const &) const = default;
};

struct EgmFile
{
    uint32_t numVerts = 0;
    std::vector<EgmModeQ> symm;
    std::vector<EgmModeQ> asym;
    bool operator==(EgmFile const &) const = default;
};

// Reads the stored form. The counts are checked against the file's size before anything
// is allocated; a wrong magic raises "File is not an .EGM file", a short file "EGM file
// is cut short" or "... shorter than its header states", a scale that is not a finite
// number "EGM file has a mode scale that is not a finite number". A scale of 0 is only a
// warning ("Reading SSM with scale 0").
EgmFile readEgmFile(String8 const & path);

// Writes the stored form atomically. Every mode must have numVerts x 3 integers and a
// finite scale (internal error otherwise).
void writeEgmFile(EgmFile const & egm, String8 const & path);

// The offsets of a stored mode: point j = scale x (x, y, z), each product in float.
SsmMode decodeEgmMode(EgmModeQ const & mode);

// The stored form of a mode: the scale is the largest magnitude / 32767 (1 for an
// all-zero mode) and each value its nearest integer multiple. Offsets that are not
// finite numbers raise.
EgmModeQ quantiseEgmMode(SsmMode const & mode);

// Reads an EGM file into two lists of decoded modes and returns V.
uint32_t loadEgm(String8 const & path, std::vector<SsmMode> & symm, std::vector<SsmMode> & asym);

// Quantises and writes the modes; every mode must have the same number of points.
void saveEgm(std::vector<SsmMode> const & symm, std::vector<SsmMode> const & asym, String8 const & path);

}

#endif
