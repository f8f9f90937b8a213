// The export of the current face to a Daz Studio Genesis 9 figure.
//
// Shape: two morph files of one name, one for the base figure (which also moves and
// scales the two eye bones) and one for the separate mouth mesh. The face is synthesised
// directly on each target mesh by a registration model in the data directory
// ("tavrin/daz/Genesis9/nrr-base", "nrr-mouth": shape models in the face model's
// coefficient space listed in the target's vertex order), minus the target's rest
// vertices; a third model ("nrr-lms") gives the face's landmarks, from which the eye
// transforms are fitted against the figure's own ("lms.vymesh").
//
// Colour: five diffuse maps (head synthesised and blended into the head base map; arms,
// body and legs tinted by the measured skin shift; eyes with the iris shifted towards
// the face's iris colour), "-SSS" copies of the four skin maps for translucency, a
// material preset (.duf) pointing the figure's surfaces at them and a 91 x 91 preview.
//
// Both run on the caller's thread with values only (the colour export on the progress
// dialog's worker); every file goes through the atomic savers, so a failed write leaves
// an earlier file intact; files written before a failure or a cancel stay.
#ifndef VY_APPLY_DAZ_G9_HPP
#define VY_APPLY_DAZ_G9_HPP

#include "daz/VyApplyDaz.hpp"

namespace Vy {

// The part names of the Genesis 9 base maps, in map order: Head, Arms, Body, Legs, Eyes.
std::vector<String8> const & dazG9Parts();

// The morph folders relative to the content library (forward slashes, trailing "/"), in
// the letter case the instructions show.
inline constexpr char const * dazG9BaseMorphFolder = "data/DAZ 3D/Genesis 9/base/Morphs/Veyrane/";
inline constexpr char const * dazG9MouthMorphFolder = "data/DAZ 3D/Genesis 9/Genesis 9 Mouth/Morphs/Veyrane/";

// The texture folder of a colour export relative to the library: "Runtime/Textures/
// Veyrane/Genesis9/", then the group's pieces + "/" when the group is not the default
// one (equal names in different groups never share images), then name + "/".
String8 dazG9TextureFolder(String8 const & group, String8 const & name);
// The preset path without extension: "People/Genesis 9/Materials" + group + "/" + name.
String8 dazG9PresetPath(String8 const & group, String8 const & name);

// group: normalised ("/a/b"); name: an accepted export name; contentDir ends in a
// separator. Runs synchronously, no progress.
void exportDazG9Shape(Sam3Coord const & coord, String8 const & contentDir, String8 const & group, String8 const & name);

// baseMaps: five image paths (head, arms, body, legs, eyes; another count or an empty
// head, arm, body or leg entry is an internal error). Ticks 5 times (before everything,
// before arms, body and legs, before the eyes) and returns quietly when a tick reports a
// cancel; an empty progress is never called.
void exportDazG9Color(Sam3Coord const & coord, std::vector<uint8_t> const & detail, String8 const & contentDir,
                      std::vector<String8> const & baseMaps, String8 const & group, String8 const & name, bool forIray,
                      DazProgress const & progress);

}

#endif
