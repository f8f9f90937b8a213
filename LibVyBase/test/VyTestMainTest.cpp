// The test executables' main (test/main/VyTestMain.cpp) prints the text of a VyException
// that escapes a test.
#include "core/VyException.hpp"

#include <gtest/gtest.h>

namespace Vy {
namespace {
namespace VY_LOCAL {

// Run only by the ctest test LibVyBaseEscapedException, which expects the exception's
// text in the output of this failure.
TEST(VyTestMain, DISABLED_EscapingVyException) { throw VyException("An escaped exception", "its data"); }

}
}
}
