// The "Genesis 9" tab of the Export pane: the content library to write into, then the
// tabs "Shape" (morphs of the face's shape, written at once on the GUI thread) and
// "Color" (colour maps and a material preset, from one of Daz Studio's Genesis 9 base
// skin materials installed or from five image files, written behind the progress dialog
// on a worker with a snapshot of the inputs). Each tab turns to its instructions for
// Daz Studio after a completed export and back with its start-over button.
//
// Settings persist as text files under the store prefix: "ContentDirIdx", "ForIray",
// "MateralIdx" and "CustomBase0" to "CustomBase4" (head, arms, body, legs, eyes).
// GUI thread only; the worker reads and writes no node.
#ifndef VY_APP_EXPORT_G9_HPP
#define VY_APP_EXPORT_G9_HPP

#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"

#include <optional>

namespace Vy {

// The eight base skin materials: {material name, ethnicity word}.
struct DazG9Material
{
    char const * name;
    char const * ethnicity;
};
std::vector<DazG9Material> const & dazG9Materials();

inline constexpr char const * dazG9MaterialFolder = "People/Genesis 9/Materials/Daz Originals/Base Materials/";

inline constexpr char const * exportG9NoMaterialsText =
    "G9 Materals not found:\n\n* Ensure that you've installed Genesis 9 Starter Essentials\n* Run Daz Studio, load "
    "Genesis 9, apply one of the materials from:\n  Smart Content -> Files -> Materials -> Iray -> Genesis 9 Starter "
    "Essentials -> Skin\n* Re-run this program.";

// The texts shown after an export. contentDir ends in a separator; group is normalised.
String8 exportG9ShapeInstructions(String8 const & contentDir, String8 const & group, String8 const & name);
String8 exportG9ColorInstructions(String8 const & contentDir, String8 const & group, String8 const & name,
                                  String8 const & material);

// The nodes of the tab (the tests reach them here).
struct ExportG9Page
{
    NPT<String8> contentDir;
    // Shape tab.
    IPT<uint64_t> shapePage;
    IPT<String8> shapeGroup, shapeName;
    OPT<String8> shapeInstructions;
    GuiPtr shapeRoot;
    // Colour tab; materialLib empty when no base material was found (the tab is the notice).
    String8 materialLib;
    std::vector<String8> materials; // found, in table order
    IPT<uint64_t> colorPage;
    IPT<String8> colorDir, colorGroup, colorName;
    IPT<bool> forIray;
    IPT<uint64_t> materialIdx;
    std::vector<IPT<String8>> custom; // five, in part order
    OPT<String8> colorInstructions;
    GuiPtr colorRoot;
    GuiPtr root;
};

// contentDirs: non-empty; group and name: the Export pane's shared inputs; store: the
// pane's store + "G9".
ExportG9Page buildExportG9(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                           std::vector<String8> const & contentDirs, NPT<String8> const & group,
                           NPT<String8> const & name, String8 const & store);
GuiPtr winExportG9(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                   std::vector<String8> const & contentDirs, NPT<String8> const & group, NPT<String8> const & name,
                   String8 const & store);

}

#endif
