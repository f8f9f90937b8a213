/*
 * Builds the landmark name table and gives each thread its own random engine. A thread's first
 * request takes one 64-bit value from the process-wide engine under a lock and seeds the thread's
 * engine with it; later requests touch nothing shared. A static object at the end makes the table
 * and the process-wide engine during static initialisation.
 */
#include "core/VyGlobals.hpp"

#include <cstdint>
#include <mutex>

namespace Vy {

std::array<String8, 31> const & landmarkEnumNames()
{
    static std::array<String8, 31> const names = {
        "BROW_CENTRE",
        "BROW_LEFT",
        "BROW_RIGHT",
        "EYE_LEFT_INNER",
        "EYE_LEFT_OUTER",
        "EYE_RIGHT_INNER",
        "EYE_RIGHT_OUTER",
        "CHEEKBONE_LEFT",
        "CHEEKBONE_RIGHT",
        "NARE_LEFT",
        "NARE_RIGHT",
        "NOSE_BASE",
        "NOSE_TIP",
        "MOUTH_LEFT",
        "MOUTH_RIGHT",
        "CHIN",
        "THROAT_TOP",
        "EYE_LEFT_CENTRE",
        "EYE_RIGHT_CENTRE",
        "EYE_LID_UPPER_LEFT",
        "EYE_LID_UPPER_RIGHT",
        "EYE_LID_LOWER_LEFT",
        "EYE_LID_LOWER_RIGHT",
        "JAW_OUTER_LEFT",
        "JAW_OUTER_RIGHT",
        "CHIN_LOWER",
        "NOSE_BRIDGE",
        "SELLION",
        "LIP_TIP_LOWER",
        "LIP_TIP_UPPER",
        "LIP_CHIN_CONCAVITY",
    };
    return names;
}

namespace {
namespace VY_LOCAL {

// The process-wide engine that seeds each thread's own.
std::mt19937_64 & seedEngine()
{
    // One 32-bit draw from the random device: a different sequence every run.
    static std::mt19937_64 engine{static_cast<std::mt19937_64::result_type>(std::random_device{}())};
    return engine;
}

std::mutex seedMutex;

std::mt19937_64 threadEngine()
{
    // Drawing a seed advances the shared engine, so two threads starting together would race on
    // its state without this lock.
    std::lock_guard<std::mutex> lock{seedMutex};
    return std::mt19937_64{seedEngine()()};
}

}
}

std::mt19937_64 & globalRandomEngine()
{
    // The initialiser runs once in each thread that gets here, so the lock is not taken again for
    // later draws.
    thread_local std::mt19937_64 engine = VY_LOCAL::threadEngine();
    return engine;
}

// A pointer of 8 bytes gives 8 * 8 = "64".
String8 bitsString() { return toStr(sizeof(void *) * 8); }

namespace {
namespace VY_LOCAL {

// Make the table and the engine during static initialisation, before main().
struct MakeGlobalsEarly
{
    MakeGlobalsEarly()
    {
        landmarkEnumNames();
        seedEngine();
    }
} const makeGlobalsEarly;

}
}

}
