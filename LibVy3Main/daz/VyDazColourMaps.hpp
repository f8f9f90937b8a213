// The colour maps of a Daz Studio export. The face map is the face's colour synthesised
// in the figure's face texture layout, blended into the figure's base face map through a
// fade mask; the body maps are the figure's base body maps multiplied per channel by the
// colour shift measured between the synthesised face and the base face map; the eye map
// is synthesised from an eye colour model. A colour model is named by its base name
// (loadScm3); the face model has a grey fade mask beside it, base name + "_fade.jpg"
// (white keeps the base map). Every image is written through the atomic image saver.
//
// Runs on the caller's thread (the export's worker); the colour synthesis, the detail
// transform and the modulation spread rows over the hardware threads and join them before
// returning. Each operation logs a heading and its steps' times on the log broadcast.
#ifndef VY_DAZ_COLOUR_MAPS_HPP
#define VY_DAZ_COLOUR_MAPS_HPP

#include "core/VyString.hpp"
#include "face/Vy3Face.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

// 'threads' false keeps the image work on the caller's thread (for timing).
// Writes outBase + ".jpg" and returns the colour shift: the per-channel gain mapping the
// base face map onto the synthesised face under the skin-sample mask, times 'gains'. A
// channel whose gain cannot be measured (the base map black or empty under the mask) gets
// gain 1, never NaN; an empty base map gives the synthesised face alone.
Vec3D createFaceMap(String8 const & modelBase, String8 const & baseFaceMap, String8 const & outBase,
                    Sam3Coord const & coord, std::vector<uint8_t> const & detail, Vec3D gains, bool threads = true);

// Writes the base body map times the colour shift (channels clamped to 255, alpha 255)
// as outBase + "." + the format's first extension.
void exportDazBodyMaps(String8 const & baseBodyMap, Vec3D colorShift, String8 const & outBase, int32_t formatId);

// Writes the colour map of the model (applyScm with the transformed detail at strength 1)
// as outBase + "." + the format's first extension.
void createFaceMapSimple(String8 const & modelBase, String8 const & outBase, Sam3Coord const & coord,
                         std::vector<uint8_t> const & detail, int32_t formatId, bool threads = true);

}

#endif
