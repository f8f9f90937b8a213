// The Daz Studio morph file (.dsf): one shape slider for a Genesis figure, holding the
// per-vertex offsets at 100% and formulas that move the figure's eye bones with it.
// Written as text from fixed fragments (four-blank indentation, one member per line,
// numbers of the offsets, eye values and deltas with exactly seven decimals, line feeds
// only, no line feed after the final brace), through the atomic saver: a failed write
// raises naming the file and leaves an existing file as it was.
// Callers pass names and groups that passed exportNameProblem / normaliseExportGroup;
// strings are still escaped for JSON, so no input can make the document unreadable.
// Any thread; nothing shared.
#ifndef VY_DSF_MORPH_HPP
#define VY_DSF_MORPH_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace Vy {

// One vertex offset of a morph: the 0-based figure vertex and its offset in figure units.
struct DsfDelta
{
    uint32_t vertIdx = 0;
    Vec3F offset;
};

// The maker's web address written into every Daz file.
inline constexpr char const * dazWebsite = "https://veyrane.example/tavrin";

// Daz content url of a library path: '\' becomes '/', then blank, '%', '"', '?', control
// bytes and bytes from 128 up are percent-encoded ("%20", "%25", ...); '#' and '/' stay.
String8 dazUrl(String8 const & path);
// The inverse for a url read from a Daz file: percent escapes decoded, '/' kept. Raises
// "Daz url leaves the content library" (url as data) when a path component is "..", and
// "Malformed percent escape in Daz url" for a '%' not followed by two hex digits.
String8 dazUrlToPath(String8 const & url);

// One delta line: 24 blanks, "[ ", index, ", ", x, ", ", y, ", ", z, " ]"; no line end.
// The stream must be in fixed notation with seven decimals.
std::ostream & writeDsfDelta(std::ostream & os, DsfDelta const & delta);

// One eye formula: output channel, push url and pushed value.
struct DsfFormula
{
    String8 output;
    String8 url;
    float value = 0;
};

// Everything a morph document holds besides the fixed template.
struct DsfMorphDoc
{
    String8 assetId;  // "/" + dazUrl(sub-folder + name) + ".dsf"
    String8 morphId;  // "VY" + name or "Veyrane_" + name
    String8 parent;   // as written
    String8 label;    // the name
    String8 group;    // as written
    String8 modified; // "%FT%TZ" in UTC
    uint64_t vertexCount = 0;
    std::vector<DsfFormula> formulas;
    std::vector<DsfDelta> deltas;
};

// The whole document text.
void writeDsfMorphDoc(std::ostream & os, DsfMorphDoc const & doc);

// The current UTC time as "YYYY-MM-DDThh:mm:ssZ".
String8 dsfTimeNow();

// Genesis 1 to 8.1: writes contentDir + subFolder + name + ".dsf" (the folder must
// exist). parentFile starts with "/" and ends with ".dsf#"; figureNode is the node id in
// it. The group gets a leading "/" when it has none. Six eye-centre formulas (lEye x, y,
// z, then rEye) push the eye offsets (left first).
void saveDsfMorph(String8 const & contentDir, String8 const & subFolder, String8 const & name,
                  String8 const & parentFile, String8 const & figureNode, uint64_t vertexCount,
                  std::vector<DsfDelta> const & deltas, String8 const & group, Vec3F const eyeOffsets[2]);

// Genesis 9: parentUrl is complete and already in url form; the group is written as it
// is. Six eye-centre formulas when any eye offset is non-zero, then two eye-scale
// formulas when any eye scale change is non-zero.
void saveDsfMorphG9(String8 const & contentDir, String8 const & subFolder, String8 const & name,
                    String8 const & parentUrl, uint64_t vertexCount, std::vector<DsfDelta> const & deltas,
                    String8 const & group, Vec3F const eyeOffsets[2], Vec2F eyeScales);

}

#endif
