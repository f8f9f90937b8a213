// Program-wide tables and the one random engine, made before main() runs.
#ifndef VY_GLOBALS_HPP
#define VY_GLOBALS_HPP

#include "core/VyString.hpp"

#include <array>
#include <random>

namespace Vy {

// Names of the facial landmarks, indexed by the boot-point landmark enumeration.
std::array<String8, 31> const & landmarkEnumNames();

// The one random engine every draw uses; seeded once per run from the random
// device, never reseeded. Not locked: draw from one thread at a time.
std::mt19937_64 & globalRandomEngine();

// The build's pointer width in bits ("64").
String8 bitsString();

}

#endif
