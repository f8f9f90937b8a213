/*
 * Reads and writes colour modes as signed bytes with one scale per mode, and quantises float
 * colour offsets into that form. In memory the three channels of a pixel lie together, while the
 * file keeps one whole plane per channel, so loading and saving both rearrange the bytes with the
 * same index formula. The two must change together, as must the order of the header fields. The
 * bytes are copied unchanged in both directions; only quantiseScmMode rounds.
 */
#include "face/Vy3Egt.hpp"

#include "face/VyModelFile.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const egtMagic[] = "VREGT003";

void readEgtModes(ModelFileIn & in, Vec2UI dims, std::vector<ScmMode> & modes)
{
    // Widened before the multiplication, so the product is not formed in 32 bits.
    size_t const numPx = size_t(dims[0]) * dims[1];
    std::vector<int8_t> planes;
    for (ScmMode & mode : modes) {
        mode.scale = in.readValue<float>();
        if (!std::isfinite(mode.scale))
            in.fail("EGT file has a mode scale that is not a finite number");
        planes = in.readList<int8_t>(uint64_t(numPx) * 3, "mode planes");
        mode.image = Img<Vec3SC>(dims[0], dims[1], Vec3SC());
        // Channel c of pixel i lies at c x numPx + i. In a 2 x 2 image numPx is 4, so channel 1 of
        // pixel 3 is byte 7.
        for (size_t i = 0; i < numPx; ++i)
            for (size_t c = 0; c < 3; ++c)
                mode.image.m_data[i][c] = planes[c * numPx + i];
    }
}

}
}

EgtModes loadEgt(String8 const & path)
{
    ModelFileIn in(path, "EGT", false);
    if (!in.checkMagic(VY_LOCAL::egtMagic))
        in.fail("File is not an .EGT file");
    EgtModes ret;
    uint32_t const height = in.readValue<uint32_t>();
    uint32_t const width = in.readValue<uint32_t>();
    // The file gives the height first, but dims holds the width first.
    ret.dims = Vec2UI(width, height);
    uint32_t const numSymm = in.readValue<uint32_t>();
    uint32_t const numAsym = in.readValue<uint32_t>();
    in.skip(40);
    uint64_t const numModes = uint64_t(numSymm) + numAsym;
    // A size of zero is refused only when modes follow; a header without modes may state any size.
    if (numModes > 0 && (width == 0 || height == 0))
        in.fail("EGT file has modes of zero size", toStr(width) + " x " + toStr(height));
    // W x H fits in 64 bits; the check divides, so W x H x 3 + 4 cannot wrap either.
    uint64_t const numPx = uint64_t(width) * height;
    // Bounds numPx by the bytes left in the file before it is used in the sum below. Without modes
    // no planes follow, so the stated size is not held against the file.
    if (numModes > 0)
        in.requireBytes(numPx, 3, "mode planes");
    // A 2 x 2 mode takes 4 + 12 = 16 bytes. This check must come before the resizes, whose counts
    // are taken straight from the header.
    in.requireBytes(numModes, 4 + numPx * 3, "modes");
    ret.symm.resize(numSymm);
    ret.asym.resize(numAsym);
    VY_LOCAL::readEgtModes(in, ret.dims, ret.symm);
    VY_LOCAL::readEgtModes(in, ret.dims, ret.asym);
    return ret;
}

void saveEgt(EgtModes const & egt, String8 const & path)
{
    size_t const numPx = size_t(egt.dims[0]) * egt.dims[1];
    ModelFileOut out;
    out.reserve(64 + (egt.symm.size() + egt.asym.size()) * (4 + numPx * 3));
    out.writeMagic(VY_LOCAL::egtMagic);
    // Height before width, the reverse of dims, to match loadEgt.
    out.writeValue(egt.dims[1]);
    out.writeValue(egt.dims[0]);
    VY_ASSERT_M(egt.symm.size() <= UINT32_MAX && egt.asym.size() <= UINT32_MAX, "saveEgt: too many modes");
    out.writeValue(static_cast<uint32_t>(egt.symm.size()));
    out.writeValue(static_cast<uint32_t>(egt.asym.size()));
    out.writeZeros(40);
    // Sized only when there is a mode to write: a header may state any size for no modes.
    std::vector<int8_t> planes;
    for (auto const * list : {&egt.symm, &egt.asym})
        for (ScmMode const & mode : *list) {
            // The loop below indexes the pixels up to numPx, which comes from egt.dims and not
            // from the image, so the two must agree.
            VY_ASSERT_M(mode.image.dims() == egt.dims && mode.image.countMatches(), "saveEgt: mode of another size");
            VY_ASSERT_M(std::isfinite(mode.scale), "saveEgt: scale not finite");
            out.writeValue(mode.scale);
            planes.resize(numPx * 3);
            for (size_t i = 0; i < numPx; ++i)
                for (size_t c = 0; c < 3; ++c)
                    planes[c * numPx + i] = mode.image.m_data[i][c];
            out.write(planes.data(), planes.size());
        }
    out.save(path);
}

ScmMode quantiseScmMode(Img<Vec3F> const & offsets)
{
    float maxAbs = 0.0f;
    for (Vec3F const & p : offsets.m_data)
        for (size_t c = 0; c < 3; ++c) {
            // Must precede std::max, which would drop a NaN and keep the old maximum.
            if (!std::isfinite(p[c]))
                throw VyException("Colour mode holds an offset that is not a finite number");
            maxAbs = std::max(maxAbs, std::abs(p[c]));
        }
    ScmMode ret;
    // A largest magnitude of 254 gives the scale 2: an offset of 50 is stored as 25 and -254 as
    // -127. The range is symmetric, so -128 is not used. An all-zero mode takes 1, which avoids
    // dividing by zero.
    ret.scale = maxAbs > 0.0f ? maxAbs / 127.0f : 1.0f;
    ret.image = Img<Vec3SC>(offsets.width(), offsets.height(), Vec3SC());
    double const inv = 1.0 / double(ret.scale);
    for (size_t i = 0; i < offsets.m_data.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            ret.image.m_data[i][c] =
                static_cast<int8_t>(std::clamp(std::nearbyint(double(offsets.m_data[i][c]) * inv), -127.0, 127.0));
    return ret;
}

}
