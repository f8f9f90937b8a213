/*
 * Reads and writes a detail warp map as a 64-byte header followed by the raw array of its
 * positions. The two functions mirror each other field by field, so a change of order or width in
 * one has to be made in the other. Both check that positions are finite, the writer before it
 * calls save.
 */
#include "face/Vy3Vim.hpp"

#include "face/VyModelFile.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const vimMagic[] = "VIMFF001";

}
}

Img<Vec2F> loadVim(String8 const & path)
{
    ModelFileIn in(path, "VIM", false);
    if (!in.checkMagic(VY_LOCAL::vimMagic))
        in.fail("File is not an .VIM file");
    uint32_t const width = in.readValue<uint32_t>();
    uint32_t const height = in.readValue<uint32_t>();
    in.skip(48);
    // The product is formed in 64 bits, because 65536 x 65536 would wrap to 0 in 32.
    std::vector<Vec2F> entries = in.readList<Vec2F>(uint64_t(width) * height, "entries");
    for (Vec2F const & e : entries)
        if (!std::isfinite(e[0]) || !std::isfinite(e[1]))
            in.fail("VIM file holds a position that is not a finite number");
    return Img<Vec2F>(width, height, std::move(entries));
}

void saveVim(Img<Vec2F> const & vim, String8 const & path)
{
    VY_ASSERT_M(vim.countMatches(), "saveVim: pixel count does not match the dimensions");
    ModelFileOut out;
    out.reserve(64 + vim.m_data.size() * sizeof(Vec2F));
    out.writeMagic(VY_LOCAL::vimMagic);
    out.writeValue(vim.width());
    out.writeValue(vim.height());
    out.writeZeros(48);
    for (Vec2F const & e : vim.m_data)
        VY_ASSERT_M(std::isfinite(e[0]) && std::isfinite(e[1]), "saveVim: position not finite");
    if (!vim.m_data.empty())
        out.write(vim.m_data.data(), vim.m_data.size() * sizeof(Vec2F));
    out.save(path);
}

}
