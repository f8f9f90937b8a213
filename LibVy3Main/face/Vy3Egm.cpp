/*
 * Turns shape modes between three forms: the bytes of an EGM file, scaled 16-bit integers
 * (EgmFile) and float offsets. Loading runs readEgmFile, then decodeEgmMode on each mode; saving
 * runs quantiseEgmMode on each mode, then writeEgmFile. Rounding happens only in the quantising
 * step and float products only in the decoding step, so code that must keep the stored integers
 * exact should work on EgmFile directly.
 */
#include "face/Vy3Egm.hpp"

#include "core/VyOut.hpp"
#include "face/VyModelFile.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const egmMagic[] = "VREGM002";

// The caller sizes the list first; its length is the number of modes read from the current
// position.
void readEgmModes(ModelFileIn & in, uint32_t numVerts, std::vector<EgmModeQ> & modes)
{
    for (EgmModeQ & mode : modes) {
        mode.scale = in.readValue<float>();
        if (!std::isfinite(mode.scale))
            in.fail("EGM file has a mode scale that is not a finite number");
        // A zero scale is accepted, and every offset of that mode then decodes to 0.
        if (mode.scale == 0.0f)
            outputWarning("Reading SSM with scale 0", String8());
        // Widened before the multiplication, since numVerts x 3 can exceed 32 bits.
        mode.vals = in.readList<int16_t>(uint64_t(numVerts) * 3, "mode values");
    }
}

}
}

EgmFile readEgmFile(String8 const & path)
{
    ModelFileIn in(path, "EGM", false);
    if (!in.checkMagic(VY_LOCAL::egmMagic))
        in.fail("File is not an .EGM file");
    EgmFile ret;
    ret.numVerts = in.readValue<uint32_t>();
    uint32_t const numSymm = in.readValue<uint32_t>();
    uint32_t const numAsym = in.readValue<uint32_t>();
    // Magic 8 + three counts 12 + 44 skipped = 64, where the first mode starts.
    in.skip(44);
    // Each mode takes 4 + 6 V bytes; all of them must be there before any list is sized.
    uint64_t const modeBytes = 4 + uint64_t(ret.numVerts) * 6;
    // The counts are added in 64 bits so that their sum cannot wrap. With V = 2 a mode takes 16
    // bytes, so 3 modes need 48.
    in.requireBytes(uint64_t(numSymm) + numAsym, modeBytes, "modes");
    ret.symm.resize(numSymm);
    ret.asym.resize(numAsym);
    // Nothing in the file marks a mode as symmetric or asymmetric; only this order and the two
    // counts tell them apart.
    VY_LOCAL::readEgmModes(in, ret.numVerts, ret.symm);
    VY_LOCAL::readEgmModes(in, ret.numVerts, ret.asym);
    return ret;
}

void writeEgmFile(EgmFile const & egm, String8 const & path)
{
    ModelFileOut out;
    uint64_t const numModes = egm.symm.size() + egm.asym.size();
    VY_ASSERT_M(egm.symm.size() <= UINT32_MAX && egm.asym.size() <= UINT32_MAX, "writeEgmFile: too many modes");
    out.reserve(64 + numModes * (4 + uint64_t(egm.numVerts) * 6));
    out.writeMagic(VY_LOCAL::egmMagic);
    out.writeValue(egm.numVerts);
    out.writeValue(static_cast<uint32_t>(egm.symm.size()));
    out.writeValue(static_cast<uint32_t>(egm.asym.size()));
    out.writeZeros(44);
    for (auto const * list : {&egm.symm, &egm.asym})
        for (EgmModeQ const & mode : *list) {
            // The reader derives each mode's length from numVerts, so one list of another length
            // would shift every mode after it.
            VY_ASSERT_M(mode.vals.size() == uint64_t(egm.numVerts) * 3, "writeEgmFile: mode of another size");
            VY_ASSERT_M(std::isfinite(mode.scale), "writeEgmFile: scale not finite");
            out.writeValue(mode.scale);
            out.write(mode.vals.data(), mode.vals.size() * sizeof(int16_t));
        }
    // The path is first used here, so a failed check above leaves an existing file as it was.
    out.save(path);
}

SsmMode decodeEgmMode(EgmModeQ const & mode)
{
    SsmMode ret(mode.vals.size() / 3);
    for (size_t j = 0; j < ret.size(); ++j)
        for (size_t c = 0; c < 3; ++c)
            ret[j][c] = mode.scale * float(mode.vals[j * 3 + c]);
    return ret;
}

EgmModeQ quantiseEgmMode(SsmMode const & mode)
{
    float maxAbs = 0.0f;
    for (Vec3F const & p : mode)
        for (size_t c = 0; c < 3; ++c) {
            // Tested before the maximum is taken: std::max(maxAbs, NaN) returns maxAbs, so a NaN
            // would otherwise go unnoticed.
            if (!std::isfinite(p[c]))
                throw VyException("Shape mode holds an offset that is not a finite number");
            maxAbs = std::max(maxAbs, std::abs(p[c]));
        }
    EgmModeQ ret;
    // A largest magnitude of 3.2767 gives a scale of about 0.0001, and an offset of 1.0 is then
    // stored as 10000. The 1 for an all-zero mode avoids a division by zero below and the reader's
    // warning about scale 0.
    ret.scale = maxAbs > 0.0f ? maxAbs / 32767.0f : 1.0f;
    ret.vals.resize(mode.size() * 3);
    double const inv = 1.0 / double(ret.scale);
    for (size_t j = 0; j < mode.size(); ++j)
        for (size_t c = 0; c < 3; ++c)
            ret.vals[j * 3 + c] =
                static_cast<int16_t>(std::clamp(std::nearbyint(double(mode[j][c]) * inv), -32767.0, 32767.0));
    return ret;
}

uint32_t loadEgm(String8 const & path, std::vector<SsmMode> & symm, std::vector<SsmMode> & asym)
{
    EgmFile const egm = readEgmFile(path);
    // Decoded into local lists, so that a failure while reading or decoding leaves the caller's
    // two lists untouched.
    std::vector<SsmMode> s, a;
    s.reserve(egm.symm.size());
    a.reserve(egm.asym.size());
    for (EgmModeQ const & mode : egm.symm)
        s.push_back(decodeEgmMode(mode));
    for (EgmModeQ const & mode : egm.asym)
        a.push_back(decodeEgmMode(mode));
    symm = std::move(s);
    asym = std::move(a);
    return egm.numVerts;
}

void saveEgm(std::vector<SsmMode> const & symm, std::vector<SsmMode> const & asym, String8 const & path)
{
    EgmFile egm;
    std::vector<SsmMode const *> all;
    for (SsmMode const & m : symm)
        all.push_back(&m);
    for (SsmMode const & m : asym)
        all.push_back(&m);
    // Without any mode numVerts stays 0, and loadEgm then returns 0 for the file.
    if (!all.empty())
        egm.numVerts = static_cast<uint32_t>(all.front()->size());
    // Compared with the 32-bit count, so a mode with more points than that can hold fails here
    // too, even the first.
    for (SsmMode const * m : all)
        VY_ASSERT_M(m->size() == egm.numVerts, "saveEgm: modes of different sizes");
    for (SsmMode const & m : symm)
        egm.symm.push_back(quantiseEgmMode(m));
    for (SsmMode const & m : asym)
        egm.asym.push_back(quantiseEgmMode(m));
    writeEgmFile(egm, path);
}

}
