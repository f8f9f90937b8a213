// The Texture page of the Modify tab: the detail-texture library ("main/detail/" of the
// data directory, one tab per subfolder) as clickable thumbnails, a "None" button and
// the detail modulation strength slider.
//
// A file of a category is offered when its base name does not end in "_thumb", it is at
// most maxDetailFileBytes long and its header is that of an image; other files are
// skipped. Listing reads only the headers. Its thumbnail is <base>_thumb.jpg beside it
// when that has an image header; each thumbnail is decoded once, when the page is built,
// and one that does not decode shows a grey 150 x 150 square, as does a missing one.
// A click stores the file in the detail-texture input in the form the colour synthesis
// uses (usableDetailJpeg: a square power-of-two JPEG is stored unchanged, another image
// is converted, bytes that do not decode are refused with a user error); the file is read
// and converted before the input is touched, so a failure changes nothing. A missing or
// empty library gives a page without thumbnails. The library is listed once, when the
// page is built. GUI thread only.
#ifndef VY_TEXTURE_PANE_HPP
#define VY_TEXTURE_PANE_HPP

#include "gui/VyGuiApi.hpp"

namespace Vy {

// The largest detail or thumbnail file read (64 MiB).
inline constexpr uint64_t maxDetailFileBytes = uint64_t(64) << 20;

struct DetailCategory
{
    String8 name;
    std::vector<String8> details; // full paths, listing order
    std::vector<String8> thumbs;  // thumbnail path per detail, empty when there is none
};

// Lists the library folder (ending in a separator); a missing folder gives no category.
std::vector<DetailCategory> listDetailLibrary(String8 const & libraryDir);

// The whole file, or a VyException naming it when it is larger than maxDetailFileBytes.
std::vector<uint8_t> loadDetailFile(String8 const & path);

// The page over a library folder; sam3GuiTexture uses dataDir() + "main/detail/".
GuiPtr sam3GuiTextureFrom(String8 const & libraryDir, IPT<std::vector<uint8_t>> const & detail,
                          IPT<double> const & strength);
GuiPtr sam3GuiTexture(IPT<std::vector<uint8_t>> const & detail, IPT<double> const & strength);

}

#endif
