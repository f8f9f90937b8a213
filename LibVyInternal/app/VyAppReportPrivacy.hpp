// What an error report keeps of the failure text: file names, never the folders above
// them, and never the user's name.
//
// Paths. A failure text holds paths in many forms: "C:\Users\First Last\Trip 2019\me.jpg",
// "D:/Scans/scan 2.obj", "\\server\share\a b\x.vy", "/home/first last/y.png", quoted,
// bracketed, after a comma or a colon, relative ("My Faces\a.vy"). Folder names hold
// blanks, so a path cannot be told from the words around it by blanks; it is told by the
// characters no path crosses instead:
//  - Fields. The text is cut into fields at the bytes that no Windows file name can hold:
//    control bytes (line ends and tabs among them), the double quote, '<', '>', '|', '?',
//    '*', and ':' except the colon of a drive letter (a letter that starts a word, then
//    ':' and a separator). So "msg : data", a quoted path and "path: reason" all end
//    where the path does. A path never reaches past its field.
//  - Starts. Within a field a path starts at a drive letter, or at a separator ('\' or
//    '/') that begins the field or follows a blank or one of ( [ { , ; = ' (an absolute
//    POSIX path, a UNC path "\\server"). A separator before any such start belongs to a
//    relative path, whose first folder may hold blanks: it starts at the field's start
//    (after the field's leading blanks).
//    Each start ends the path before it, so two paths in one field stay two.
//  - Ends. From its start, a path runs to the next start or the field's end, and
//    everything from its start to its last separator is removed: the folders go, and
//    what follows the last separator (the file name, then any words of the message)
//    stays.
// The rule errs towards removing too much: words between a relative path's field start
// and its first separator go with it ("Cannot open My Faces\a.vy" becomes "a.vy"), and
// so does text between a path and a later separator in the same field ("C:\a\b.jpg and/or"
// keeps "or"). No folder name of a path survives, however many blanks it holds.
//
// User name. After the paths are cut, every occurrence of the user's name (when at least
// two bytes long) is replaced by "<user>", matched without regard to case (Latin, Greek
// and Cyrillic letters); file names may hold it too.
#ifndef VY_APP_REPORT_PRIVACY_HPP
#define VY_APP_REPORT_PRIVACY_HPP

#include "core/VyString.hpp"

namespace Vy {

// The text with every path cut to what follows its last separator (rule above).
String8 reportPathsToNames(String8 const & text);

// The text with every case-insensitive occurrence of the user's name replaced by "<user>";
// unchanged when the name is shorter than two bytes.
String8 reportWithoutUserName(String8 const & text, String8 const & userName);

// Both: paths first, then the user's name.
String8 anonymizeReportText(String8 const & text, String8 const & userName);

}

#endif
