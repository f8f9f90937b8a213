// The "Export" pane of the File tab: the Daz Studio export. Two text fields for the
// export group and name shared by every figure panel, and one tab per Genesis
// generation; Genesis 1 to 8.1 each hold a "Female" and a "Male" figure panel whose
// "Export" button writes a morph and, when chosen, colour maps into the chosen Daz
// Studio content library and then turns the panel to the instructions for Daz Studio.
// Without a content library the pane is only a notice.
//
// Settings persist as text files under the store prefix: the group (store + "Group") and
// per panel P = store + "G" + label + "F"/"M" ("G8.1F"): "ContentLib", "MapSelect",
// "MapCustom" + part and "EyeCorrection". The export name lives only for the run.
//
// GUI thread only. An export with colour maps runs on the progress dialog's worker with
// a snapshot of every input taken on the GUI thread before the dialog opens; the page
// switch is applied on the GUI thread after the dialog reports a completed run.
#ifndef VY_APP_EXPORT_HPP
#define VY_APP_EXPORT_HPP

#include "daz/VyApplyDaz.hpp"
#include "daz/VyDazTables.hpp"
#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"

#include <optional>
#include <utility>

namespace Vy {

// The node handles a Genesis 1 to 8.1 figure panel hands to doExport; a copy shares the
// nodes. Fields a default-made record leaves empty are filled by winExport.
struct ExportArgs
{
    IPT<uint64_t> pageIdx;                // 0 the form, 1 the instructions
    IPT<Sam3Coord> coord;                 // the main window's face
    IPT<std::vector<uint8_t>> detail;     // its encoded detail texture (may be empty)
    NPT<String8> contentDir;              // the chosen content library, ending in "\"
    IPT<String8> name;                    // the shared export name
    IPT<String8> group;                   // the shared export group, raw text
    NPT<uint64_t> mapSelect;              // 0 none, 1 default maps, 2 custom maps
    NPT<std::vector<String8>> customMaps; // "face" then dazBodyParts(gen); empty until picked
    IPT<bool> eyeCorrection;              // "Spherical eyes"
};

inline constexpr char const * exportNotYetCaption = "Not Yet!";
inline constexpr char const * exportNoDazText =
    "Daz Studio does not appear to be installed.\n* Install Daz Studio on this computer,\n* Run it and load the "
    "desired Genesis mesh.\n* Restart this program.";
inline constexpr char const * exportDefaultGroup = "Veyrane";
// The export pages' texts that follow a path (a custom colour map's, the instructions'
// folders) are the usual wrapping width wide, so the pages fit a small screen's window: a
// path wraps over up to this many lines, the instructions over as many as they need
// (their page scrolls).
inline constexpr uint32_t exportPathLines = 3;
inline constexpr uint32_t exportInstructionLines = 60;

// The normalised group ("/a/b"), or empty after one "Not Yet!" message box when
// showMessages is set. Refuses what normaliseExportGroup refuses.
String8 checkExportGroup(String8 const & group, bool showMessages);
// True when the name is acceptable; otherwise one "Not Yet!" message box and false.
bool checkExportName(String8 const & name);

// The generation as the panel labels and settings keys write it: "1" ... "8.1".
String8 exportGenLabel(DazGenesisVer gen);
// The settings prefix of a figure panel: store + "G" + label + "F" or "M".
String8 exportPanelPrefix(String8 const & store, DazGenesisVer gen, bool female);
// The name shown for the default base maps of the figure ("G8.1F Base").
String8 exportDefaultMapsName(DazGenesisVer gen, bool female);
// "face" followed by dazBodyParts(gen).
std::vector<String8> exportMapParts(DazGenesisVer gen);
// The default base maps in the data directory: dataDir + "tavrin/daz/Genesis" + text +
// sex letter + "/daz_" + part + ".jpg" per part.
std::vector<String8> exportDefaultMaps(DazGenesisVer gen, bool female);

// Everything one export needs, copied on the GUI thread.
struct ExportJob
{
    DazGenesisVer gen = DazGenesisVer::g1;
    bool female = true;
    String8 contentDir;
    String8 group; // normalised
    String8 name;
    std::vector<String8> baseMaps; // empty: morph only
    Sam3Coord coord;
    std::vector<uint8_t> detail;
    bool sphericalEyes = true;
};

// Checks the name, the group, the content library and the map choice in that order;
// empty after the message box of the first problem, with nothing written.
std::optional<ExportJob> prepareExport(DazGenesisVer gen, bool female, ExportArgs const & args);

// The action of a figure panel's "Export" button: prepareExport, then exportDazGenesis
// behind the progress dialog (one step per tick of the export) when colour maps are made
// or directly without them, then page 1. A cancel leaves the panel on its form;
// exceptions of the export propagate to the caller.
void doExport(DazGenesisVer gen, bool female, ExportArgs args);

// The content-library radio group and the chosen library. The default index is the
// first library holding figureDir, else 0; it persists under store + "ContentLib".
// An empty list is an internal error.
std::pair<GuiPtr, NPT<String8>> guiContentLib(std::vector<String8> const & contentDirs, String8 const & figureDir,
                                              String8 const & store);

// One figure panel with its nodes (the tests reach them here).
struct ExportPanel
{
    ExportArgs args;
    IPT<uint64_t> mapSelect;                // the node of args.mapSelect
    std::vector<IPT<String8>> customInputs; // per part of exportMapParts
    OPT<String8> instructions;
    GuiPtr form;
    GuiPtr instructionsPage;
    GuiPtr root; // switches between form and instructions by pageIdx
};

ExportPanel buildExportPanel(DazGenesisVer gen, bool female, IPT<Sam3Coord> const & coord,
                             IPT<std::vector<uint8_t>> const & detail, IPT<String8> const & name,
                             IPT<String8> const & group, std::vector<String8> const & contentDirs,
                             String8 const & store);
GuiPtr winExport(DazGenesisVer gen, bool female, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                 IPT<String8> const & name, IPT<String8> const & group, std::vector<String8> const & contentDirs,
                 String8 const & store);

// The "Female" and "Male" panels of one generation (Genesis 1 to 8.1) as two tabs.
GuiPtr winExportBySex(DazGenesisVer gen, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                      IPT<String8> const & name, IPT<String8> const & group, std::vector<String8> const & contentDirs,
                      String8 const & store);

// The whole pane over the content libraries found in the registry.
GuiPtr winExportSelect(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, String8 const & store);
// The same over the given libraries (the notice alone when the list is empty).
GuiPtr winExportSelectDirs(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                           String8 const & store, std::vector<String8> const & contentDirs);

}

#endif
