// The export of the current face to a Daz Studio Genesis 1, 2, 3, 8 or 8.1 figure: a
// shape morph (.dsf) that reshapes the figure's head and moves its eye bones, and, when
// base colour maps are given, face, eye and body colour maps (JPEG) in a texture folder
// of the export. The shape comes from the figure's fit data in the data directory
// ("tavrin/daz/Genesis" + version text + sex letter + "/"): a shape model in the figure's
// vertex order, whose synthesis minus the figure's base vertices is the morph.
//
// Runs on the caller's thread: the progress dialog's worker when colour maps are made,
// else the GUI thread. Its arguments are values (copies taken on the GUI thread); nothing
// is shared with the GUI but the progress callback. Keeps no state between calls; files
// written before a cancel or a failure stay, and the morph is always written first.
#ifndef VY_APPLY_DAZ_HPP
#define VY_APPLY_DAZ_HPP

#include "core/VyString.hpp"
#include "daz/VyDazTables.hpp"
#include "face/Vy3Face.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace Vy {

// Called with true at each step; returns true when the user has cancelled.
using DazProgress = std::function<bool(bool tick)>;

// The group every export uses unless the user names another.
inline constexpr char const * dazDefaultGroup = "/Veyrane";

// The texture folder of an export relative to the content library: "Runtime/Textures/
// Veyrane/Genesis" + version text + sex letter + "/", then the group's pieces + "/" when
// the group is not the default one (so equal names in different groups never share
// images), then the name + "/". 'group' is normalised ("/a/b").
String8 dazTextureFolder(DazGenesisVer ver, bool female, String8 const & group, String8 const & name);

// The relative folder rel under the content directory with each existing component's
// own letter case (a library made with "Daz 3D" keeps it when an export asks for "DAZ
// 3D"); components that do not exist keep the given case. Forward slashes, trailing "/".
String8 dazCanonicalFolder(String8 const & contentDir, String8 const & rel);

// The export. group: normalised group path; name: an accepted export name; baseMaps:
// empty, or the face map then one per dazBodyParts(ver); progress: empty when baseMaps
// is empty. Ticks 2 + the number of body parts times with colour maps, none without.
void exportDazGenesis(DazGenesisVer ver, bool female, String8 const & contentDir, Sam3Coord const & coord,
                      std::vector<uint8_t> const & detail, bool sphericalEyes, String8 const & group,
                      String8 const & name, std::vector<String8> const & baseMaps, DazProgress const & progress);

}

#endif
