/*
 * Holds the coefficient lists of a face and moves them to and from the .vy file as 16-bit
 * thousandths. Loading builds a copy of the target face and replaces it only at the end; saving
 * checks the values, assembles the output and then writes it. Coefficients lose precision on the
 * first save, while the detail bytes pass through unchanged. Part 3 is neither read nor written,
 * so it keeps what the target face held.
 */
#include "face/Vy3Face.hpp"

#include "face/VyModelFile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const vyMagic[] = "VRVY0001";
char const notVyMsg[] = "File is not an .VY file or is corrupt";

}
}

Sam3Coord::Sam3Coord()
{
    for (size_t k = 0; k < 4; ++k)
        crd[k].assign(sam3StdDims[k], 0.0f);
}

// The default constructor runs first because setFromFlat requires parts that already have their
// standard sizes.
Sam3Coord::Sam3Coord(std::vector<float> const & flat) : Sam3Coord() { setFromFlat(flat); }

void Sam3Coord::setFromFlat(std::vector<float> const & flat)
{
    VY_ASSERT_M(flat.size() == 50 || flat.size() == 80 || flat.size() == 130,
                "Sam3Coord::setFromFlat: length not 50, 80 or 130");
    // The copy below writes a full standard part into each list without resizing it, so the room
    // must already be there.
    VY_ASSERT_M(hasStdDims(), "Sam3Coord::setFromFlat: coordinate without the standard sizes");
    size_t pos = 0;
    // Stops when the list is used up: with 80 values pos goes 0, 50, 80, and part 2 is left as it
    // was.
    for (size_t k = 0; k < 3 && pos < flat.size(); ++k) {
        std::copy(flat.begin() + pos, flat.begin() + pos + sam3StdDims[k], crd[k].begin());
        pos += sam3StdDims[k];
    }
}

bool Sam3Coord::hasStdDims() const
{
    for (size_t k = 0; k < 4; ++k)
        if (crd[k].size() != sam3StdDims[k])
            return false;
    return true;
}

bool Sam3Coord::allFinite() const
{
    for (size_t k = 0; k < 4; ++k)
        for (float v : crd[k])
            if (!std::isfinite(v))
                return false;
    return true;
}

void vyRecordCheck(Sam3Coord const & coord)
{
    if (!coord.hasStdDims())
        throw VyException("Face coordinate does not have the standard part sizes 50, 30, 50, 0",
                          toStr(coord.crd[0].size()) + "," + toStr(coord.crd[1].size()) + "," +
                              toStr(coord.crd[2].size()) + "," + toStr(coord.crd[3].size()));
    if (!coord.allFinite())
        throw VyException("Face coordinate holds a value that is not a finite number");
}

// The members start as the mean face without detail, so whatever the file does not supply keeps
// those defaults.
Face3::Face3(String8 const & path) { loadVyFile(path, *this); }

// Rounds to the nearest thousandth, halves upwards: -0.5 becomes floor(-499.5) = -500. A value of
// 40 gives 40000, is clamped to 32767 and decodes to about 32.767. If x * 1000 overflows to
// infinity, the clamp still brings it back to a bound.
int16_t encodeVyValue(float x)
{
    // The clamp does not catch a NaN, which has no int16 value to convert to.
    VY_ASSERT(std::isfinite(x));
    // Clamped in float before the conversion, so every finite value converts.
    float const v = std::clamp(std::floor(x * 1000.0f + 0.5f), -32768.0f, 32767.0f);
    return static_cast<int16_t>(v);
}

// The float error is far below half a step, so encoding the result gives v again; loading and
// saving repeatedly does not make coefficients drift.
float decodeVyValue(int16_t v) { return float(v) * 0.001f; }

void loadVyFile(String8 const & path, Face3 & face)
{
    ModelFileIn in(path, "VY", true);
    // Thrown outside the try block, so the handler below does not add the same message a second
    // time.
    if (!in.checkMagic(VY_LOCAL::vyMagic))
        throw VyExceptionUserError(VY_LOCAL::notVyMsg, path);
    Face3 ret = face; // the face changes only once the whole file has been read
    try {
        // The rest of the header after the magic: 8 skipped, 16 of counts, 4 skipped and 4 of flag
        // make 32 bytes.
        if (in.bytesLeft() < 32)
            in.fail("The face file ends inside its header");
        in.skip(8);
        uint32_t counts[4];
        in.read(counts, sizeof(counts));
        in.skip(4);
        uint32_t const flag = in.readValue<uint32_t>();
        if (counts[3] != 0)
            in.fail("The face file has colour-asymmetric coefficients, which no face model has",
                    "N3 = " + toStr(counts[3]));
        // Smaller counts are accepted.
        for (size_t k = 0; k < 3; ++k)
            if (counts[k] > sam3StdDims[k])
                in.fail("The face file has more coefficients than the face model",
                        "N" + toStr(k) + " = " + toStr(counts[k]) + " > " + toStr(sam3StdDims[k]));
        uint64_t const numVals = uint64_t(counts[0]) + counts[1] + counts[2];
        in.requireBytes(numVals, 2, "coefficients");
        for (size_t k = 0; k < 3; ++k) {
            std::vector<int16_t> const vals = in.readList<int16_t>(counts[k], "coefficients");
            // The part takes the file's length, so after a shorter file hasStdDims returns false
            // and setFromFlat cannot be used on this coordinate.
            ret.coord.crd[k].resize(vals.size());
            std::transform(vals.begin(), vals.end(), ret.coord.crd[k].begin(), decodeVyValue);
        }
        // With any other flag the detail copied from the target face stays. A flag of 1 with a
        // byte count of 0 clears it.
        if (flag == 1) {
            uint32_t const numBytes = in.readValue<uint32_t>();
            ret.detail = in.readList<uint8_t>(numBytes, "detail texture");
        }
    }
    catch (VyExceptionUserError & exc) {
        // Adds the general message and the path to the specific one, then rethrows the same
        // exception object.
        exc.addContext(VY_LOCAL::notVyMsg, path);
        throw;
    }
    face = std::move(ret);
}

void saveVyFile(Face3 const & face, String8 const & path)
{
    // Checked before any output is built, because encodeVyValue accepts only finite values. Part 3
    // is not looked at, as it is not stored.
    for (size_t k = 0; k < 3; ++k)
        for (float v : face.coord.crd[k])
            if (!std::isfinite(v))
                throw VyException("Face not saved: a coefficient is not a finite number", path);
    for (size_t k = 0; k < 3; ++k)
        if (face.coord.crd[k].size() > std::numeric_limits<uint32_t>::max())
            throw VyException("Face not saved: too many coefficients", path);
    // The byte count is stored in 32 bits.
    if (face.detail.size() > std::numeric_limits<uint32_t>::max())
        throw VyException("Face not saved: the detail texture is larger than a face file can hold", path);

    ModelFileOut out;
    out.writeMagic(VY_LOCAL::vyMagic);
    out.writeValue(uint32_t(0));
    out.writeValue(uint32_t(0));
    // These counts must match the values written below, since the reader finds the start of each
    // part, and of the detail, from them alone.
    for (size_t k = 0; k < 3; ++k)
        out.writeValue(static_cast<uint32_t>(face.coord.crd[k].size()));
    out.writeValue(uint32_t(0)); // part 3 is never stored
    out.writeValue(uint32_t(0));
    // An empty detail is stored as flag 0 with no byte count, so the file then ends after the
    // coefficients.
    out.writeValue(uint32_t(face.detail.empty() ? 0 : 1));
    for (size_t k = 0; k < 3; ++k)
        for (float v : face.coord.crd[k])
            out.writeValue(encodeVyValue(v));
    if (!face.detail.empty()) {
        out.writeValue(static_cast<uint32_t>(face.detail.size()));
        out.write(face.detail.data(), face.detail.size());
    }
    try {
        out.save(path);
    }
    catch (VyException const & exc) {
        // A folder that cannot be written, a full disk: the user can choose another place.
        VyExceptionUserError err(exc.contexts.empty() ? String8("Unable to save the face file") : exc.contexts[0].msg);
        // The earlier contexts are carried over because a new exception object replaces the caught
        // one; the path is added after them.
        err.contexts = exc.contexts;
        err.addContext("Unable to save the face file", path);
        throw err;
    }
}

// The weights need not add up to 1. With a = 0.75 and b = 0.25, the values 2 and 4 give 1.5 + 1 =
// 2.5.
std::vector<float> weightedSum(std::vector<float> const & x, std::vector<float> const & y, float a, float b)
{
    VY_ASSERT_M(x.size() == y.size(), "weightedSum: lists of different lengths");
    std::vector<float> ret(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        ret[i] = a * x[i] + b * y[i];
    return ret;
}

}
