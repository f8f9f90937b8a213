// The folders a test executable reads its fixtures from and writes its scratch files to.
//
// Every test source gets this header forced in (cmake/VyTargets.cmake): the paths live in
// one small generated source per test executable instead of in each compile command, so
// the compiled test sources are the same whatever folder the tree was cloned into and a
// compiler cache serves them to every clone. The arrays are constant-initialised, so
// tests may read them in their own static initialisers.
#ifndef VY_TEST_DIRS_HPP
#define VY_TEST_DIRS_HPP

extern char const vyTestSourceDir[]; // the executable's own test/ folder of the sources
extern char const vyTestBuildDir[];  // the build tree's root
extern char const vyTestRepoDir[];   // the source tree's root

#define VY_TEST_SOURCE_DIR vyTestSourceDir
#define VY_BUILD_DIR vyTestBuildDir
#define VY_REPO_DIR vyTestRepoDir

#endif
