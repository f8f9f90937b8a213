// The texts a figure panel shows after a Genesis 1 to 8.1 export: where the morph file and
// the colour maps were written and how to apply them in Daz Studio. Pure functions of
// their arguments; any thread. contentDir ends in a backslash; paths in the texts use
// backslashes. group is the normalised export group: a group other than the default one
// adds its pieces to the colour-map folder, as the export writes it.
#ifndef VY_DAZ_INSTRUCTIONS_HPP
#define VY_DAZ_INSTRUCTIONS_HPP

#include "core/VyString.hpp"
#include "daz/VyDazTables.hpp"

#include <cstdint>

namespace Vy {

// "Runtime\Textures\Veyrane\Genesis" + n + ("F" or "M") + "\".
String8 dazTextureDir(uint32_t n, bool female);

// "Victoria 4" / "Michael 4" for Genesis 1, else "G" + text + " Base Female" / " Base Male".
String8 dazFigureName(DazGenesisVer ver, bool female);

String8 exportInstructionsG1(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group = "/Veyrane");
String8 exportInstructionsG2(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group = "/Veyrane");
String8 exportInstructionsG3(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group = "/Veyrane");
String8 exportInstructionsG8(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group = "/Veyrane");
String8 exportInstructionsG81(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                              String8 const & group = "/Veyrane");

// The text of the generation (Genesis 1 to 8.1).
String8 exportInstructions(DazGenesisVer ver, bool female, String8 const & contentDir, String8 const & name,
                           bool hasMaps, String8 const & group = "/Veyrane");

}

#endif
