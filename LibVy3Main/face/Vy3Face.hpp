// The face coordinate (Sam3Coord), a face with its detail texture (Face3) and the face
// file .vy that stores one Face3.
//
// A face is a point of the statistical face model: four lists of coefficients, part
// k = group x 2 + half (0 shape symmetric, 1 shape asymmetric, 2 colour symmetric,
// 3 colour asymmetric). The standard part sizes 50, 30, 50, 0 are a constant of the
// program; a coefficient of 1 is one standard deviation of the model's prior.
//
// The .vy file (little-endian, value area from offset 40):
//   0 "VRVY0001" | 8, 12 reserved u32 (0) | 16..28 N0..N3 u32 (N3 always 0) |
//   32 reserved u32 | 36 detail flag u32 (1: detail follows) |
//   40 int16 values of parts 0, 1, 2: floor(x * 1000 + 0.5) clamped to -32768..32767 |
//   then, with the flag 1, u32 detail byte count and the detail bytes (JPEG data).
// A standard face without detail is exactly 300 bytes.
#ifndef VY_3_FACE_HPP
#define VY_3_FACE_HPP

#include "core/VyString.hpp"
#include "io/VyRecord.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace Vy {

// The standard sizes of the four coordinate parts.
inline constexpr std::array<uint32_t, 4> sam3StdDims{50, 30, 50, 0};

struct Sam3Coord
{
    // The four parts in order; reflected as {"crd": {"m": [4 lists]}}.
    Mat<std::vector<float>, 4, 1> crd;

    // The mean face: every part at its standard size, all values 0.
    Sam3Coord();
    // From the flat form (50, 80 or 130 values; see setFromFlat).
    explicit Sam3Coord(std::vector<float> const & flat);

    // Fills the parts in index order from a list of 50 (part 0), 80 (parts 0 and 1) or
    // 130 values (parts 0, 1 and 2); later parts keep their values. The coordinate must
    // have the standard sizes; another length is an internal error.
    void setFromFlat(std::vector<float> const & flat);

    // Whether the parts have exactly the standard sizes.
    bool hasStdDims() const;
    // Whether every value is a finite number.
    bool allFinite() const;

    std::vector<float> & part(size_t k) { return crd[k]; }
    std::vector<float> const & part(size_t k) const { return crd[k]; }

    bool operator==(Sam3Coord const &) const = default;
};
VY_RECORD(Sam3Coord, crd)

// A coordinate restored from stored data (settings, undo history) must have the standard
// sizes and finite values; otherwise it raises, so the reader falls back to its default.
void vyRecordCheck(Sam3Coord const & coord);

struct Face3
{
    Sam3Coord coord;
    std::vector<uint8_t> detail; // encoded detail texture (JPEG); empty: none

    Face3() = default;
    // The mean face, then loadVyFile of the path.
    explicit Face3(String8 const & path);

    bool operator==(Face3 const &) const = default;
};
VY_RECORD(Face3, coord, detail)

// Reads a face file into 'face'. Part sizes come from the file; each must be at most
// its standard size and part 3 must be empty. Part 3, and the detail when the file's
// flag is not 1, keep what 'face' held. Every count is checked against the file's size
// before anything is allocated. A file that is not a face file, or is cut short or
// corrupt, raises VyExceptionUserError ("File is not an .VY file or is corrupt" for a
// wrong magic); a file that cannot be opened raises the stream's open error. On any
// failure 'face' is unchanged.
void loadVyFile(String8 const & path, Face3 & face);

// Writes the face as a .vy file atomically (a failed save raises and leaves the old file;
// a file that cannot be written is a VyExceptionUserError naming the path).
// Part 3 is never written. A value that is not finite raises and nothing is written;
// finite values beyond +-32.767 are stored at the bound.
void saveVyFile(Face3 const & face, String8 const & path);

// The encoding of one coefficient and its decoding.
int16_t encodeVyValue(float x); // x must be finite
float decodeVyValue(int16_t v);

// r[i] = a x[i] + b y[i] in single precision; lengths must match (internal error).
std::vector<float> weightedSum(std::vector<float> const & x, std::vector<float> const & y, float a, float b);

}

#endif
