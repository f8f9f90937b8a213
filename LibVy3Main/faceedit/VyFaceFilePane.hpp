// The "Face" page of the File tab: Open and Save As of face files (.vy) through the file
// dialogs, and the handler of face files dropped on the 3D view.
//
// Opening and dropping check a file the same way (loadVyFace): a file the reader rejects
// as not a face file, or whose coordinate parts are not 50, 30, 50, 0 values long, shows
// a message and changes nothing. Its detail texture is then put in the form the colour
// synthesis uses (usableDetailJpeg): a square power-of-two JPEG is kept, another image is
// converted, and bytes that are no image refuse the face with the same message box. Other
// failures (a file that cannot be opened, a failed save, a user error the host shows as
// a plain message) raise to the host's message wrapper. Both face inputs are written only
// when the whole file was read. GUI thread only.
#ifndef VY_FACE_FILE_PANE_HPP
#define VY_FACE_FILE_PANE_HPP

#include "dataflow/VyDataflow.hpp"
#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"

#include <functional>
#include <optional>

namespace Vy {

// The file-type name of every face-file dialog (so they share one remembered folder).
inline constexpr char const * vyFaceFileTypeName = "Veyrane face";

// Reads a face file into 'face'; a user error ("Error loading VY file") or parts of other
// sizes ("VY file has invalid coordinate dimension", the count as text) is shown in a
// message box and gives false with 'face' unchanged.
bool loadVyFace(String8 const & path, Face3 & face);

// The Open dialog for face files; none when cancelled.
std::optional<String8> openVyFaceDialog();

GuiPtr sam3GuiFileFace(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, bool showPartsNote);

// The 3D view's file-drop handler: a path whose extension is not "vy" (any case) is
// ignored; otherwise the face is loaded as by Open.
std::function<void(String8 const &)> cLoadVyFileFunc(IPT<Sam3Coord> const & coord,
                                                     IPT<std::vector<uint8_t>> const & detail);

}

#endif
