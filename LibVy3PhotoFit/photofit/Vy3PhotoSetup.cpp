// Photofit::setupPhotos and its per-pixel and per-box rules.
#include "photofit/Vy3PhotoSetup.hpp"

#include "legacy/VyIntLog2.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/Vy3Photofit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vy {

Rgba8 keyPhotoPixel(Rgba8 p)
{
    if (p.r() == 0 && p.g() == 255 && p.b() == 0)
        return Rgba8(0, 0, 0, 0);
    if (p.r() == 0 && p.g() == 0 && p.b() == 0)
        return p;
    // Only exact green is keyed: a near miss such as (0, 254, 0) stays in the photo and turns
    // opaque here, whatever alpha it came with.
    p.a() = 255;
    return p;
}

uint32_t textureCropSide(float boxWidth)
{
    VY_ASSERT_M(boxWidth >= 1.0f, "texture crop of a box narrower than one pixel");
    // Widths beyond the upper limit need no logarithm (and may not fit an int).
    if (boxWidth >= float(textureCropMax))
        return textureCropMax;
    // A width of 300.7 is truncated to 300 and gives 512; 100.0 gives 128, which the clamp lifts
    // to 256.
    uint32_t const side = 1u << log2CeilInt(int(boxWidth));
    return std::clamp(side, textureCropMin, textureCropMax);
}

std::pair<Vec2F, Vec2F> photoCropBox(BootPoints const & boot, size_t photoIndex)
{
    std::pair<Vec2F, Vec2F> const box = bootCropBox(boot);
    Vec2F const size = box.second - box.first;
    // The box's side follows the points' height: points on one row leave nothing to crop.
    if (!(size[0] >= 1.0f && size[1] >= 1.0f)) {
        VyExceptionUserError exc("Incorrect placement of markers on face photo", toStr(photoIndex));
        exc.addContext("The points of the photo lie on one horizontal line; place them on the face as the example "
                       "images show");
        throw exc;
    }
    return box;
}

bool Photofit::setupPhotos(uint32_t count, PhotofitInput const * inputs)
{
    VY_ASSERT_M(!sam.mesh.tris.empty() && sam.meanPlanes[0].width != 0, "photo set-up before the model was loaded");
    VY_ASSERT_M(count == 0 || inputs != nullptr, "photo set-up without photos");
    // crops is sized at once and filled by index, while photos and cropXforms grow by one entry
    // per finished photo. A false return or an exception at photo i therefore leaves the entries
    // of the photos before it in place.
    crops.resize(count);
    photos.clear();
    cropXforms.clear();
    for (uint32_t i = 0; i < count; ++i) {
        PhotofitInput const & in = inputs[i];
        // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass for
        // an empty photo.
        if (uint64_t(in.width) * in.height == 0)
            return false;
        // The points are counted before a single one is read.
        std::vector<Vec2I> const userPoints = photoPointList(in.count, in.xs, in.ys, i);
        BootPoints boot;
        VY_ASSERT_M(assignBootPoints(boot, userPoints), "boot points refused a counted point list");

        // The private copy, keyed: transparent where the photo is pure green or has no
        // pixels at all.
        bool const pointsOnly = in.pixels == nullptr;
        vimImg<Rgba8> keyed;
        keyed.resize(int32_t(in.width), int32_t(in.height));
        if (!pointsOnly) {
            VY_ASSERT_M(in.stride >= in.width, "photo rows overlap: stride below width");
            // Copied row by row because stride may exceed width; the offset counts whole pixels,
            // the length bytes.
            for (uint32_t y = 0; y < in.height; ++y)
                std::memcpy(static_cast<void *>(&keyed.xy(0, y)), in.pixels + size_t(y) * in.stride,
                            size_t(in.width) * 4);
            for (Rgba8 & p : keyed.pixels)
                p = keyPhotoPixel(p);
        }

        std::vector<Vec2F> points(bootFeatureCount);
        // Half a pixel moves each point from its pixel's corner to its centre: (10, 20) becomes
        // (10.5, 20.5).
        for (size_t k = 0; k < bootFeatureCount; ++k)
            points[k] = Vec2F(float(boot.points[k][0]) + 0.5f, float(boot.points[k][1]) + 0.5f);

        auto const [lo, hi] = photoCropBox(boot, i);
        Vec2F const size = hi - lo;
        vimImg<Rgba8> crop;
        vimResampleRegion(lo, hi, photoCropSide, photoCropSide, keyed, crop);
        // Takes the points into the crop's pixels, as the resampling does with the image: with lo
        // 100 and size 400, x = 300.5 becomes 200.5 * 512 / 400 = 256.64.
        for (Vec2F & p : points)
            for (size_t a = 0; a < 2; ++a)
                p[a] = (p[a] - lo[a]) * float(photoCropSide) / size[a];
        cropXforms.push_back({size[0], lo[0], size[1], lo[1]});

        // The texture crop is resampled from the keyed photo again, not from the 512 crop, so a
        // wide box keeps its finer detail.
        uint32_t const side = textureCropSide(size[0]);
        vimResampleRegion(lo, hi, side, side, keyed, crops[i]);
        keyed = {};

        photos.emplace_back(std::move(crop), std::move(points), boot, sam, pointsOnly);
    }
    return true;
}

}
