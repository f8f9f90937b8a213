// The rules every Daz Studio export applies to the user's export name and export group
// before anything is written. The name becomes a file name, a folder name, part of morph
// and image ids and part of urls inside the exported files; the group becomes the
// slider's group path. Besides the file-name characters of isFilenameChar, the rules
// refuse '#', '%' (they break urls and ids), the code points 127 to 159 (control
// characters) and the reserved device names of Windows (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, with or without an extension, in any letter case).
// Pure functions; any thread. Text that is not valid UTF-8 raises the conversion error.
#ifndef VY_DAZ_NAMES_HPP
#define VY_DAZ_NAMES_HPP

#include "core/VyString.hpp"

namespace Vy {

// Whether the code point may stand in an export name or group piece.
bool isExportNameChar(char32_t ch);

// Empty when the name is acceptable, else the message to show: "Please enter an Export
// Name", "The Export Name cannot contain the character " + the character, "The Export
// Name cannot end with a .", or "The Export Name cannot be the reserved device name " +
// the name. The name is taken as it is, without trimming.
String8 exportNameProblem(String8 const & name);

// The normalised group ("/" + pieces joined by "/"; backslashes count as slashes, empty
// pieces vanish), or an empty text with 'problem' set to the message to show: "Please
// enter a Daz Studio Export Group\n(for example 'Veyrane')", "Export Group names cannot
// contain the character " + the character, "Export Group names cannot end with a .", or
// "Export Group names cannot be the reserved device name " + the piece.
String8 normaliseExportGroup(String8 const & group, String8 & problem);

}

#endif
