// Reader of uncompressed Windows BMP files (40-byte information header; 8, 24 or 32
// bits per pixel) straight into the legacy image: colour images and grey masks.
// 8-bit files are read through their colour table. Rows may be stored bottom row first
// (positive height) or top row first (negative height).
#ifndef VY_BMP_HPP
#define VY_BMP_HPP

#include "core/VyString.hpp"
#include "image/VyImage.hpp"
#include "legacy/VyVimImg.hpp"

namespace Vy {

// False when the file cannot be opened, 'img' unchanged. A file that is not a BMP file,
// uses another variant, states sizes it does not hold or ends early raises a VyException
// naming the file, 'img' unchanged.
bool loadBmp(String8 const & path, vimImg<Rgba8> & img);
// The same, keeping only the red channel of each pixel.
bool loadBmpGrey(String8 const & path, vimImg<unsigned char> & img);

}

#endif
