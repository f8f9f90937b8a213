// Checks a generated data folder through the program's own readers: every file loads,
// and every constraint the program relies on holds (counts, sizes, symmetry and
// antisymmetry, UV bounds, labels, the controls' scales, the 300-byte mean face). A
// failure raises a VyException naming the file. Used by the generator before it makes
// the folder visible, and by the tests.

#ifndef VY_DG_CHECK_HPP
#define VY_DG_CHECK_HPP

#include <string>

namespace Vy {

// dir ends in '/'.
void checkDataDir(std::string const & dir);

}

#endif
