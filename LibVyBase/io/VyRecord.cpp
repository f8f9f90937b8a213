/*
 * Compares two counts and, when they differ, raises an error giving both and the caller's label.
 */
#include "io/VyRecord.hpp"

#include "core/VyException.hpp"

namespace Vy {

void checkStoredCount(uint64_t stored, uint64_t expected, char const * what)
{
    if (stored != expected)
        throw VyException("deserialize count mismatch",
                          String8(what) + ": " + toStr(stored) + " != " + toStr(expected));
}

}
