/*
 * Builds panes whose picture, minimum size and repaint flags all come from one image node,
 * optionally reporting left clicks.
 */
#include "gui/VyGuiApiImage.hpp"

namespace Vy {

GuiImage::GuiImage(NPT<ImgRgba8> const & image)
{
    getDisp = [image](Vec2UI) { return Disp{&image.cref(), Vec2I(0, 0)}; };
    wantStretch = GuiStretch{false, false};
    minSize = link1<ImgRgba8, Vec2UI>(image, [](ImgRgba8 const & img) { return img.dims(); });
    updateErase = makeDirtyFlag(image.node);
    updateNoErase = updateErase;
}

GuiImplPtr GuiImage::makeImpl() const { return makeGuiImplOf(*this); }

GuiPtr guiImageFrom(NPT<ImgRgba8> const & image) { return std::make_shared<GuiImage>(image); }

GuiPtr guiImage(NPT<ImgRgba8> const & image, std::function<void(Vec2F)> const & onClick)
{
    VY_ASSERT(onClick);
    auto pane = std::make_shared<GuiImage>(image);
    // Entry 0 is the left button without modifiers: 0 + 3 * (0 + 2 * 0).
    pane->clickHandlers[0] = [image, onClick](Vec2I pos) {
        Vec2UI const dims = image.cref().dims();
        if (dims[0] == 0 || dims[1] == 0)
            return;
        // For a width of 4, a click in column 3 gives 3.5 / 4 = 0.875.
        double const uu = (pos[0] + 0.5) / dims[0];
        double const vv = (pos[1] + 0.5) / dims[1];
        onClick(Vec2F(float(uu), float(vv)));
    };
    return pane;
}

}
