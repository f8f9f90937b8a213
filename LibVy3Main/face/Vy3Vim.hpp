// The VIM file: the detail warp map of a colour model, one position in the detail
// texture per texel of the colour map.
//
//   0 "VIMFF001" | 8 W u32 (columns) | 12 H u32 (rows) | 16 48 reserved bytes (written
//   0, skipped) | 64 W x H entries, rows from the top, each float32 u then float32 v.
// u runs from 0 at the left edge of the detail texture to 1 at its right edge, v from 0
// at its bottom edge to 1 at its top edge; (-1, -1) marks a texel without detail.
// Unlike the EGT header, the columns come before the rows.
//
// loadVim and saveVim are exact inverses. Every failure of the reader raises VyException
// naming the file.
#ifndef VY_3_VIM_HPP
#define VY_3_VIM_HPP

#include "core/VyString.hpp"
#include "image/VyImage.hpp"

namespace Vy {

// Reads a VIM file. The size is checked against the file before anything is allocated.
// Failures: "File is not an .VIM file" (wrong magic), "VIM file is cut short", "VIM
// file is shorter than its header states", "VIM file holds a position that is not a
// finite number".
Img<Vec2F> loadVim(String8 const & path);

// Writes a VIM file atomically; entries must be finite (internal error otherwise).
void saveVim(Img<Vec2F> const & vim, String8 const & path);

}

#endif
