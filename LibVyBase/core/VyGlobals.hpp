// Program-wide tables and the random engines, made before main() runs.
#ifndef VY_GLOBALS_HPP
#define VY_GLOBALS_HPP

#include "core/VyString.hpp"

#include <array>
#include <random>

namespace Vy {

// Names of the facial landmarks, indexed by the boot-point landmark enumeration.
std::array<String8, 31> const & landmarkEnumNames();

// The random engine of the calling thread, which every draw uses. Each thread has its
// own, seeded on its first use from one process-wide engine (seeded once per run from
// the random device) under a lock, so threads may draw at the same time and get
// different sequences. Seeding it (tests do) affects the calling thread only.
std::mt19937_64 & globalRandomEngine();

// The build's pointer width in bits ("64").
String8 bitsString();

}

#endif
