// The small fixed tables of the Daz Studio export: the Genesis generations and their
// short texts, the folder of each base figure inside a content library, and the body
// parts whose colour maps a generation's export writes besides the face map.
// Pure functions of their arguments; safe on any thread.
#ifndef VY_DAZ_TABLES_HPP
#define VY_DAZ_TABLES_HPP

#include "core/VyString.hpp"
#include "image/VyImageIoStb.hpp"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace Vy {

// Genesis 1, 2, 3, 8, 8.1 and 9, stored as a 32-bit integer 0 to 5.
enum class DazGenesisVer : int32_t
{
    g1 = 0,
    g2 = 1,
    g3 = 2,
    g8 = 3,
    g81 = 4,
    g9 = 5,
};

// The text a folder name uses for the generation: "1", "2", "3", "8", "81", "9". A value
// outside 0 to 5 is an internal program error.
std::ostream & operator<<(std::ostream & os, DazGenesisVer ver);
String8 toStr(DazGenesisVer ver);

// The base figure's folder relative to a content library, forward slashes and a
// trailing "/": "data/DAZ 3D/" + family + "/" + sex folder (+ " 8_1" for 8.1) + "/".
// Genesis 1 uses "Genesis/Base" for both sexes; Genesis 9 has no family. Never fails.
String8 dazFigureDir(DazGenesisVer ver, bool female);

// The body parts besides the face, in the order the base maps are expected and the
// body maps are written. Genesis 9 and values outside 0 to 4 raise std::out_of_range.
std::vector<String8> dazBodyParts(DazGenesisVer ver);

// The figure file's base name ("Genesis8_1Male") and the figure node inside it
// ("Genesis8_1Male"; Genesis 2 keeps "GenesisFemale"); Genesis 1 to 8.1 only.
String8 dazFigureFileBase(DazGenesisVer ver, bool female);
String8 dazFigureNode(DazGenesisVer ver, bool female);

// The progress ticks of one Genesis 1 to 8.1 export with colour maps: one before the
// face map, one before the eye map, one per body part.
uint64_t dazExportTicks(DazGenesisVer ver);

// A copy of the record of imgFileFormats with that id; another id is an internal
// program error.
ImgFileFormat imgFileFormatById(int32_t id);

// The JPEG format id the Daz colour maps are saved with.
inline constexpr int32_t dazJpegFormat = 1;

}

#endif
