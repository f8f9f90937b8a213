/*
 * Turns a folder of skin textures into a page of clickable thumbnails and puts the bytes of a
 * chosen one into the detail input. The scan gives each subfolder two parallel path lists, details
 * and thumbnails; the page builder makes a tab of each, with three images to a row. Only
 * thumbnails are decoded while the page is built: a click handler keeps the path and loads the
 * full file when it runs. A subfolder that cannot be listed or a thumbnail that does not decode is
 * passed over, while an error in a click handler goes on to the caller.
 */
#include "faceedit/VyTexturePane.hpp"

#include "core/VyPath.hpp"
#include "face/VyDetailTexture.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

#include <filesystem>
#include <optional>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Whether the file is within the size cap and its header is that of an image stb reads;
// only the header is read.
bool isImageFile(String8 const & path)
{
    // The error_code form reports a missing file through ec instead of throwing, so the scan can
    // go on.
    std::error_code ec;
    uint64_t const size = std::filesystem::file_size(toFsPath(path), ec);
    // ec is tested first because the size means nothing after a failure.
    if (ec || size > maxDetailFileBytes)
        return false;
    try {
        return imageFileHeader(path).has_value();
    }
    catch (VyException const &) {
        return false;
    }
    catch (std::exception const &) {
        return false;
    }
}

// The decoded image of a file within the size cap, or none.
std::optional<ImgRgba8> tryDecode(String8 const & path)
{
    // The size cap applies again here through loadDetailFile, as the file may have changed since
    // it was listed.
    try {
        return decodeJfif(loadDetailFile(path));
    }
    catch (VyException const &) {
        return std::nullopt;
    }
    catch (std::exception const &) {
        return std::nullopt;
    }
}

ImgRgba8 greyThumb() { return ImgRgba8(150, 150, Rgba8(200, 200, 200, 255)); }

}
}

std::vector<uint8_t> loadDetailFile(String8 const & path)
{
    std::error_code ec;
    uint64_t const size = std::filesystem::file_size(toFsPath(path), ec);
    // Only a known size over the cap is refused here; when the size cannot be found, the file is
    // left to loadRaw. A file of exactly 67108864 bytes passes.
    if (!ec && size > maxDetailFileBytes)
        throwVyException("Detail texture file is too large", path);
    return loadRaw(path);
}

std::vector<DetailCategory> listDetailLibrary(String8 const & libraryDir)
{
    std::vector<DetailCategory> cats;
    if (libraryDir.empty() || !isDirectory(libraryDir))
        return cats;
    DirContents const top = listDirectory(libraryDir);
    for (String8 const & sub : top.dirnames) {
        DetailCategory cat;
        cat.name = sub;
        // The names are joined without adding a separator, so libraryDir must end in one:
        // "main/detail/" and "moles" give "main/detail/moles/".
        String8 const folder = libraryDir + sub + "/";
        DirContents contents;
        try {
            contents = listDirectory(folder);
        }
        catch (VyException const &) {
            continue; // a folder that cannot be listed offers nothing
        }
        for (String8 const & file : contents.filenames) {
            Path const pp(folder + file);
            // Without this test each thumbnail would be offered as a texture of its own.
            if (endsWith(pp.base, "_thumb"))
                continue;
            String8 const full = pp.str();
            if (!VY_LOCAL::isImageFile(full))
                continue;
            String8 const thumb = pp.dir() + pp.base + "_thumb.jpg";
            cat.details.push_back(full);
            // An empty string holds the place of a missing thumbnail, so both lists keep equal
            // lengths and one index serves both.
            cat.thumbs.push_back(pathExists(thumb) && VY_LOCAL::isImageFile(thumb) ? thumb : String8());
        }
        // A subfolder without usable images is still added and becomes an empty tab.
        cats.push_back(std::move(cat));
    }
    return cats;
}

GuiPtr sam3GuiTextureFrom(String8 const & libraryDir, IPT<std::vector<uint8_t>> const & detail,
                          IPT<double> const & strength)
{
    std::vector<GuiTabDef> tabs;
    for (DetailCategory const & cat : listDetailLibrary(libraryDir)) {
        GuiPtrs rows, row;
        // Runs after every third image and once after the loop: 7 images give rows of 3, 3 and 1.
        // With 6 the last call finds the row empty and adds nothing.
        auto closeRow = [&]() {
            if (!row.empty())
                rows.push_back(guiSplitH(row));
            row.clear();
        };
        for (size_t ii = 0; ii < cat.details.size(); ++ii) {
            std::optional<ImgRgba8> img;
            if (!cat.thumbs[ii].empty())
                img = VY_LOCAL::tryDecode(cat.thumbs[ii]);
            String8 const path = cat.details[ii];
            // The handler holds its own copies of the input handle and the path, since it runs
            // long after this loop has ended.
            row.push_back(guiImage(makeIPT(img ? *img : VY_LOCAL::greyThumb()), [detail, path](Vec2F) {
                // Read and made usable before the input is touched: a failure changes nothing.
                std::vector<uint8_t> bytes = usableDetailJpeg(loadDetailFile(path), path);
                detail.ref() = std::move(bytes);
            }));
            if (row.size() == 3)
                closeRow();
        }
        closeRow();
        tabs.push_back(guiTab(cat.name, guiSplitScroll(rows, 7), true));
    }
    using Range = Mat<double, 1, 2>;
    // Empty bytes stand for "no detail", so the None button only has to clear the input.
    GuiPtrs parts{guiText("Click on a thumbnail to add skin texture (eg. hairs, wrinkles, moles)"),
                  guiButton("None", [detail]() { detail.ref().clear(); }),
                  guiSlider(strength, "Detail Modulation Strength", Range(0.5, 1.5), 0.2,
                            GuiTickLabels{{0.5, "0.5"}, {1.0, "1.0"}, {1.5, "1.5"}}, {}, 5, false)};
    if (!tabs.empty())
        parts.push_back(guiTabs(tabs));
    else
        parts.push_back(guiText("No detail textures were found in the data directory."));
    return guiSplitV(parts);
}

GuiPtr sam3GuiTexture(IPT<std::vector<uint8_t>> const & detail, IPT<double> const & strength)
{
    String8 const dir = dataDir(false);
    // An empty data directory is passed on as an empty path, which lists nothing; appending to it
    // would give a relative path and search the working directory.
    return sam3GuiTextureFrom(dir.empty() ? String8() : dir + "main/detail/", detail, strength);
}

}
