# Precompiled headers: the standard library and Eigen for the libraries, and GoogleTest
# besides for the tests, are parsed once per tree instead of once per source. Every
# source still compiles on its own, so file-local names of different files never meet.
#
# A precompiled header is only valid for sources compiled with the flags that made it
# (gcc even crashes on one made at another optimisation level), so each group of
# targets with equal flags shares one: the libraries VyPchLib's, the tests VyPchTest's
# (two small targets that exist only to make them, so that building one library or
# test executable does not build another first); a target compiled with flags of its
# own makes its own. Targets of one source (the programs, the fuzz targets) have none:
# making the header would cost more than it saves. OFF compiles every source from its
# text alone (e.g. to check that each file includes what it uses).
option(VY_PCH "Compile with precompiled headers of the standard library, Eigen and GoogleTest" ON)

set(VY_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <exception>
               <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <numbers> <optional> <ostream>
               <random> <set> <sstream> <stdexcept> <string> <string_view> <thread> <type_traits> <utility> <vector>)
set(VY_PCH_EIGEN <Eigen/Core>)
# VyTestDirs.hpp is forced into every test source (vy_test_dirs); inside the precompiled
# header it comes first as well. Named through the include path, so the header's text is
# the same in every clone and the compiler cache serves it to all of them.
set(VY_PCH_TEST <gtest/gtest.h> <VyTestDirs.hpp>)

# vy_precompile(target [OWN] [TEST]): the target's precompiled header; OWN makes one for
# the target alone (its flags differ from the rest), TEST adds GoogleTest and the test
# folders' header. Otherwise the target reuses the shared one of its kind.
function(vy_precompile target)
  cmake_parse_arguments(ARG "OWN;TEST" "" "" ${ARGN})
  if(NOT VY_PCH)
    return()
  endif()
  if(NOT ARG_OWN)
    if(ARG_TEST)
      target_precompile_headers(${target} REUSE_FROM VyPchTest)
    else()
      target_precompile_headers(${target} REUSE_FROM VyPchLib)
    endif()
    return()
  endif()
  set(headers ${VY_PCH_STD} ${VY_PCH_EIGEN})
  if(ARG_TEST)
    list(APPEND headers ${VY_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # The owner must see Eigen's folder even when its own sources do not use Eigen.
  target_link_libraries(${target} PRIVATE VyEigen)
endfunction()

# The owners of the shared headers, compiled with the flags of the libraries and of the
# tests (cmake/VyTargets.cmake): same definitions, options and compile-relevant links.
function(vy_pch_owners)
  if(NOT VY_PCH)
    return()
  endif()
  add_library(VyPchLib OBJECT ${CMAKE_SOURCE_DIR}/cmake/VyPrecompiled.cpp)
  target_link_libraries(VyPchLib PRIVATE VyEigen VyStb Threads::Threads)
  vy_precompile(VyPchLib OWN)
  if(VY_BUILD_TESTS)
    add_library(VyPchTest OBJECT ${CMAKE_SOURCE_DIR}/cmake/VyPrecompiled.cpp)
    target_link_libraries(VyPchTest PRIVATE VyEigen VyStb Threads::Threads ${vyGTestLib})
    target_include_directories(VyPchTest PRIVATE ${CMAKE_SOURCE_DIR}/LibVyBase/test)
    target_compile_options(VyPchTest PRIVATE -Og)
    vy_precompile(VyPchTest OWN TEST)
  endif()
  if(VY_TSAN OR VY_FUZZ)
    set_target_properties(VyPchLib PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
