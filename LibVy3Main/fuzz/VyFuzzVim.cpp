// Fuzz target of the detail warp map reader (VIM). An accepted map writes again and
// reads back the same, and a small detail image warps through it whatever positions it
// holds.
#include "VyFuzzSupport.hpp"
#include "face/Vy3Scm.hpp"
#include "face/Vy3Vim.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".vim");
    Vy::Img<Vy::Vec2F> vim;
    if (!VyFuzz::fuzzRead([&] { vim = Vy::loadVim(path); }))
        return 0;
    Vy::String8 const again = Vy::String8((VyFuzz::scratchDir() / "again.vim").string());
    Vy::saveVim(vim, again);
    VyFuzz::fuzzCheck(Vy::loadVim(again) == vim, "a written VIM reads back the same");
    if (!vim.empty() && vim.numPixels() <= 4096) {
        Vy::ImgRgba8 const detail(4, 4, Vy::Rgba8(10, 20, 30, 255));
        Vy::ImgRgba8 out;
        Vy::warpDetailByVim(vim, detail, out, false);
        VyFuzz::fuzzCheck(out.dims() == vim.dims(), "the warp has the map's size");
    }
    return 0;
}
