// The "Background Image" controls of the render panel: they make the background inputs
// persistent (the picture in binary form, kept at most 4096 pixels on its longer side; the
// rest as text, checked when restored) and offer loading and clearing the picture and the
// foreground transparency. GUI thread only.
#ifndef VY_BACKGROUND_CTRLS_HPP
#define VY_BACKGROUND_CTRLS_HPP

#include "gui/VyGuiApi.hpp"
#include "view3d/VyBackgroundImage.hpp"

namespace Vy {

GuiPtr backgroundCtrls(BackgroundImage const & background, String8 const & keyPrefix);

// Makes the five inputs persistent under keyPrefix + "Image", "OrigDims", "Offset",
// "LnScale" and "ForegroundTransparency". A restored picture larger than 4096 pixels is
// shrunk; one that cannot be read leaves no picture (with one warning); restored numbers
// that are not finite give their defaults (one warning each); a picture without recorded
// dimensions takes its own.
void initSavedBackground(BackgroundImage const & background, String8 const & keyPrefix);

// The "Load Image" action: the file dialog, then loadBackgroundImageFile.
void loadBackgroundImage(BackgroundImage const & background);

// Loads the picture (kept at most 4096 pixels on its longer side), records its dimensions
// as loaded and resets the offset and scale; the transparency stays. The picture's
// dependents are marked dirty even when loading fails; a failure shows the message box
// "Unable to load background image" with the error and changes nothing else.
void loadBackgroundImageFile(BackgroundImage const & background, String8 const & path);

}

#endif
