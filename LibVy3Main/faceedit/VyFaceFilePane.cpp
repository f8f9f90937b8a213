/*
 * Connects two shared inputs, the face coordinate and the detail image, to face files on disk.
 * Open and the drop handler both pass through the same chain: the extension is tested, the file is
 * read and measured, the image is brought into usable form, and only then are the inputs written.
 * Each stage works on a local face and reports refusal by returning false, so the inputs see
 * either a complete face or no change. Saving goes the other way, from the inputs straight to the
 * file writer.
 */
#include "faceedit/VyFaceFilePane.hpp"

#include "core/VyPath.hpp"
#include "face/VyDetailTexture.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 lowerExt(String8 const & path) { return toLowerAscii(toAscii(pathToExt(path))); }

void writeFace(Face3 const & face, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail)
{
    // Two separate writes, so callers come here only after the load has returned true and both
    // halves are known to be good.
    coord.set(face.coord);
    detail.set(face.detail);
}

// loadVyFace, then the detail texture in the form the colour synthesis uses: another
// image is converted, bytes that are no image refuse the whole face with a message.
bool loadVyFaceForEdit(String8 const & path, Face3 & face)
{
    // A second local copy is needed here: the size checks may pass and the image still be refused,
    // and the caller's face must stay untouched then too.
    Face3 read;
    if (!loadVyFace(path, read))
        return false;
    try {
        read.detail = usableDetailJpeg(std::move(read.detail), path);
    }
    catch (VyExceptionUserError const & err) {
        showMessageBox("Error loading VY file", err.englishMessage());
        return false;
    }
    face = std::move(read);
    return true;
}

}
}

bool loadVyFace(String8 const & path, Face3 & face)
{
    Face3 read;
    try {
        loadVyFile(path, read);
    }
    catch (VyExceptionUserError const & err) {
        showMessageBox("Error loading VY file", err.englishMessage());
        return false;
    }
    // Stops at the first part of the wrong size, so one bad file gives one message. The number
    // shown is the size found, not the part's index.
    for (size_t pp = 0; pp < 4; ++pp) {
        if (read.coord.crd[pp].size() != sam3StdDims[pp]) {
            showMessageBox("VY file has invalid coordinate dimension", toStr(read.coord.crd[pp].size()));
            return false;
        }
    }
    face = std::move(read);
    return true;
}

std::optional<String8> openVyFaceDialog() { return openFileDialog(vyFaceFileTypeName, {"vy"}, String8()); }

GuiPtr sam3GuiFileFace(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, bool showPartsNote)
{
    String8 text = "Load or Save a Veyrane face file (.VY)\n\n";
    if (showPartsNote)
        text += "* Only loads/saves facial identity, not selected parts or expression\n";
    text += "* Compatible with other Veyrane products\n* Drag and drop .VY files onto the viewport (at left)\n";
    auto open = [coord, detail]() {
        std::optional<String8> const path = openVyFaceDialog();
        if (!path)
            return;
        // The dialog's file type does not settle what path comes back, so the extension is tested
        // again, in lower case: "A.VY" passes, "a.jpg" gets the hint.
        if (VY_LOCAL::lowerExt(*path) != "vy") {
            showMessageBox(Path(*path).baseExt() + " is not a Veyrane .VY file",
                           "To create a face from an image, go to the tab 'Create' -> 'Photo'");
            return;
        }
        Face3 face;
        if (VY_LOCAL::loadVyFaceForEdit(*path, face))
            VY_LOCAL::writeFace(face, coord, detail);
    };
    auto saveAs = [coord, detail]() {
        std::optional<String8> const path = saveFileDialog(vyFaceFileTypeName, "vy");
        if (!path)
            return;
        Face3 face;
        // The inputs are read when the dialog has been answered, not when the pane was built, so
        // the file holds the face as it is at that moment.
        face.coord = coord.cref();
        face.detail = detail.cref();
        saveVyFile(face, *path);
    };
    return guiSplitV({guiText(text), guiButton("Open", open), guiButton("Save As", saveAs)});
}

std::function<void(String8 const &)> cLoadVyFileFunc(IPT<Sam3Coord> const & coord,
                                                     IPT<std::vector<uint8_t>> const & detail)
{
    return [coord, detail](String8 const & path) {
        // Unlike Open, which explains a wrong extension, a drop of another file type ends here
        // without a message.
        if (VY_LOCAL::lowerExt(path) != "vy")
            return;
        // The same checks as Open: a bad file gives a clear message and changes nothing.
        Face3 face;
        if (VY_LOCAL::loadVyFaceForEdit(path, face))
            VY_LOCAL::writeFace(face, coord, detail);
    };
}

}
