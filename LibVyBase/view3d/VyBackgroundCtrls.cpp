/*
 * Keeps a background picture with its placement and transparency, restores them from saved values,
 * and builds the panel that edits them. The load button leads through the file dialog to
 * loadBackgroundImageFile, which shrinks the picture and resets its placement. The controls share
 * the nodes of the BackgroundImage they are given, so a change made here reaches whatever reads
 * those nodes.
 */
#include "view3d/VyBackgroundCtrls.hpp"

#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "image/VyImageIoStb.hpp"
#include "view3d/VyRestoredValues.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool finiteDouble(double const & v) { return std::isfinite(v); }
bool finiteOffset(Vec2F const & v) { return allFinite(v); }

}
}

void initSavedBackground(BackgroundImage const & bg, String8 const & keyPrefix)
{
    bg.image.initSaved(ImgRgba8(), keyPrefix + "Image", true);
    // Pictures stored before they were kept small shrink now, so exit writes a small file.
    if (std::max(bg.image.cref().width(), bg.image.cref().height()) > maxBackgroundSide)
        bg.image.set(limitBackgroundSize(bg.image.cref()));
    bg.origDims.initSaved(Vec2UI(0, 0), keyPrefix + "OrigDims", false);
    ImgRgba8 const & img = bg.image.cref();
    Vec2UI const dims = bg.origDims.cref();
    // A picture without usable stored dimensions takes the size of the picture now held, which the
    // step above may have shrunk.
    if (!img.empty() && (dims[0] == 0 || dims[1] == 0))
        bg.origDims.set(img.dims());
    initSavedChecked<Vec2F>(bg.offset, Vec2F(0, 0), keyPrefix + "Offset", VY_LOCAL::finiteOffset);
    initSavedChecked<double>(bg.lnScale, 0.0, keyPrefix + "LnScale", VY_LOCAL::finiteDouble);
    initSavedChecked<double>(bg.foregroundTransparency, 0.0, keyPrefix + "ForegroundTransparency",
                             VY_LOCAL::finiteDouble);
}

void loadBackgroundImageFile(BackgroundImage const & bg, String8 const & path)
{
    ImgRgba8 & held = bg.image.ref(); // marks the picture's dependents dirty
    // Loading goes into a local image, so a file that cannot be read leaves the held picture, its
    // dimensions and its placement unchanged.
    ImgRgba8 loaded;
    try {
        loadImage(path, loaded);
    }
    catch (VyException const & exc) {
        showMessageBox("Unable to load background image", exc.userMessage());
        return;
    }
    // Taken before the size limit is applied, because origDims records the size in the file, not
    // that of the reduced copy.
    Vec2UI const dims = loaded.dims();
    held = limitBackgroundSize(loaded);
    bg.origDims.set(dims);
    bg.offset.set(Vec2F(0, 0));
    bg.lnScale.set(0.0);
}

void loadBackgroundImage(BackgroundImage const & bg)
{
    std::vector<String8> const exts = imgFileExtensions();
    std::optional<String8> const path = openFileDialog(formatChoices(exts), exts, "");
    // A cancelled dialog or an empty path keeps the current background.
    if (!path || path->empty())
        return;
    loadBackgroundImageFile(bg, *path);
}

GuiPtr backgroundCtrls(BackgroundImage const & bg, String8 const & keyPrefix)
{
    initSavedBackground(bg, keyPrefix);
    GuiPtr const slider =
        guiSlider(bg.foregroundTransparency, "Foreground transparency", Mat<double, 1, 2>(0, 1), 0, {}, {}, 5, false);
    // Captured by value: the button's handler runs after this function has returned, when the
    // reference parameter may no longer be valid.
    GuiPtr const load = guiButton("Load Image", [bg] { loadBackgroundImage(bg); });
    IPT<ImgRgba8> const image = bg.image;
    // Clearing replaces only the picture; offset and scale keep their values until the next
    // successful load resets them.
    GuiPtr const clear = guiButton("Clear Image", [image] { image.ref() = ImgRgba8(); });
    GuiPtr const text = guiText("Move: Ctrl-Shift-Left-Drag\nScale: Ctrl-Shift-Right-Drag");
    return guiGroupbox("Background Image", guiSplitV({guiSplitH({load, clear}), slider, text}));
}

}
