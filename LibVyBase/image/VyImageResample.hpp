// Operations that change the size of colour images or combine two images of possibly
// different sizes: modulation by a detail map, area-weighted resizing, halving, bilinear
// resampling, square regions of photos and the blend under a grey mask. Sizes are
// matched through unit coordinates (VyImage). Only the modulation starts threads; every
// call joins them before it returns, and calls on different images may run at once.
#ifndef VY_IMAGE_RESAMPLE_HPP
#define VY_IMAGE_RESAMPLE_HPP

#include "image/VyImage.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace Vy {

// Allocates an image of 'dims' and has 'kernel' fill rows [rowBegin, rowEnd), every
// column; with 'multithread' the rows run in bands on worker threads (runRowBands of
// VyRowBands), all joined before returning.
using ImgRowKernel = std::function<void(ImgRgba8 & out, size_t rowBegin, size_t rowEnd)>;
ImgRgba8 imgFillRowsMt(Vec2UI dims, ImgRowKernel const & kernel, bool multithread);

// The image times the modulation map, per colour channel, with alpha 255. A map value
// of 64 keeps the image value, 128 doubles it at strength 1, 0 makes black. The result
// has the size of the wider of the two, the other one sampled bilinearly at matching
// unit coordinates. An empty map gives a copy of the input; an empty input gives an
// empty image. Images whose aspect ratios differ raise.
ImgRgba8 imgModulate(ImgRgba8 const & imgIn, ImgRgba8 const & modMap, float strength, bool multithread = true);

// Area-weighted resize of src into dst, which already holds the target size; both must
// have pixels. All four channels are averaged. With multithread, rows of a large image
// are shared among the hardware threads (in bands, joined before returning); the result
// is the same either way.
void imgResize(ImgRgba8 const & src, ImgRgba8 & dst, bool multithread = true);

// Half the size (an odd last row or column is dropped), each channel the mean of the
// 2x2 block: (sum + 1) >> 2. src must have pixels. dst keeps its storage when it already
// has the half size. Threads as for imgResize.
void imgShrink2(ImgRgba8 const & src, ImgRgba8 & dst, bool multithread = true);
ImgRgba8 imgShrink2(ImgRgba8 const & src);

// Bilinear resampling to 'dims' with pixel centres aligned; zero sizes fail.
ImgRgba8 resampleImg(ImgRgba8 const & src, Vec2UI dims);

// The square region at pos (source pixels) of side 'size', as an n x n image: the source
// is halved while the region is more than 1.3333 source pixels per output pixel, then
// sampled. The region must overlap the image; parts outside fade to transparent. Only
// the pixels under the region (and a small margin) are read and halved. 'halved', when
// given, holds successive imgShrink2 halvings of src ((*halved)[k] is src halved k + 1
// times, as made beforehand on another thread): the region is then cut from the level it
// needs instead of halving src's pixels, with the same result. Fewer levels than needed
// are ignored.
ImgRgba8 imgResampleRegion(ImgRgba8 const & src, Vec2F pos, float size, unsigned n,
                           std::vector<ImgRgba8> const * halved = nullptr);
// Each output pixel (x, y) sampled at affine(x, y) with weights that fade to 0 beyond the
// image; channels are truncated.
ImgRgba8 imgSampleRegion(ImgRgba8 const & src, Vec2UI dims, AxisAffine const & affine);

// imgA where the mask is 0, imgB where it is 255, blended between, alpha 255; the result
// has the size of the larger of imgA and imgB. An empty imgA gives imgB; otherwise an
// empty imgB or mask gives imgA.
ImgRgba8 imgBlendByMask(ImgRgba8 const & imgA, ImgRgba8 const & imgB, ImgUC const & mask);

}

#endif
