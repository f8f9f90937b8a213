# Precompiled headers: the standard library and Eigen for the libraries, and GoogleTest
# besides for the tests, are parsed once per tree instead of once per source. Every
# source still compiles on its own, so file-local names of different files never meet.
#
# A precompiled header is only valid for sources compiled with the flags that made it
# (gcc even crashes on one made at another optimisation level), so each group of
# targets with equal flags shares one: vy_precompile(target owner) gives the target its
# own header when it is the owner and reuses the owner's otherwise. Targets of one
# source (the programs, the fuzz targets) have none: making the header would cost more
# than it saves. OFF compiles every source from its text alone (e.g. to check that each
# file includes what it uses).
option(VY_PCH "Compile with precompiled headers of the standard library, Eigen and GoogleTest" ON)

set(VY_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <exception>
               <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <numbers> <optional> <ostream>
               <random> <set> <sstream> <stdexcept> <string> <string_view> <thread> <type_traits> <utility> <vector>)
set(VY_PCH_EIGEN <Eigen/Core>)
# VyTestDirs.hpp is forced into every test source (vy_test_dirs); inside the precompiled
# header it comes first as well. Named through the include path, so the header's text is
# the same in every clone and the compiler cache serves it to all of them.
set(VY_PCH_TEST <gtest/gtest.h> <VyTestDirs.hpp>)

# vy_precompile(target owner [TEST]): TEST adds GoogleTest and the test folders' header.
function(vy_precompile target owner)
  if(NOT VY_PCH)
    return()
  endif()
  if(NOT target STREQUAL owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    return()
  endif()
  set(headers ${VY_PCH_STD} ${VY_PCH_EIGEN})
  if(ARGN STREQUAL "TEST")
    list(APPEND headers ${VY_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # Eigen's include folder comes with VyEigen; the owner must see it even when its own
  # sources do not use Eigen.
  target_link_libraries(${target} PRIVATE VyEigen)
endfunction()
