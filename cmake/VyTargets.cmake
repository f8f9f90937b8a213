# Helpers that turn a library folder into targets. A folder holds its sources in
# sub-folders by layer (core/VyThing.cpp, ...; the library folder is the include
# root, so code includes "core/VyThing.hpp"), its tests (test/*.cpp, one
# executable per library, run whole), its benchmarks (bench/*.cpp, all
# gathered into the one `bench` target) and its fuzz targets (fuzz/VyFuzz<Thing>.cpp,
# built by the `fuzz` preset only, one executable each).
# Sources ending in Win.cpp belong to the Windows build only, Posix.cpp to the
# native build only.

set_property(GLOBAL PROPERTY VY_BENCH_SOURCES "")
set_property(GLOBAL PROPERTY VY_BENCH_LIBS "")

function(vy_platform_filter out_var)
  set(kept "")
  foreach(f IN LISTS ARGN)
    if(WIN32 AND f MATCHES "Posix\\.cpp$")
      continue()
    endif()
    if(NOT WIN32 AND f MATCHES "Win\\.cpp$")
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# Test fixtures live in each file's anonymous namespace; in a unity batch gcc then
# warns that the test classes (external linkage) derive from a type with internal
# linkage. The fixture stays private to its file, so the warning says nothing useful.
function(vy_test_unity_options target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# vy_library(Name DEPS dep... [WIN_LIBS lib...] [TEST_DEPS dep...])
function(vy_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;WIN_LIBS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${dir}/(test|bench|fuzz)/")
  vy_platform_filter(sources ${sources})
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${dir})
  if(VY_TSAN)
    # This build makes only its test executables; a library none of them needs is
    # not compiled.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(TARGET VyLayerCheck)
    add_dependencies(${name} VyLayerCheck)
  endif()
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
  # The project's libraries this one links, for the include check (cmake/VyCheckLayers.cmake).
  set(libDeps "")
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^Lib")
      list(APPEND libDeps ${dep})
    endif()
  endforeach()
  list(JOIN libDeps "," libDeps)
  set_property(GLOBAL APPEND PROPERTY VY_LIB_DEPS "${name}=${libDeps}")
  if(WIN32 AND ARG_WIN_LIBS)
    target_link_libraries(${name} ${scope} ${ARG_WIN_LIBS})
  endif()

  if(VY_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/test/*.cpp)
    vy_platform_filter(tests ${tests})
    set(testArgs "")
    if(VY_TSAN)
      # The ThreadSanitizer build runs the tests of threaded code: every test whose
      # suite or name contains "Thread". To put a test under it, name it so; only the
      # test files holding such a test are compiled, so the build stays small.
      set(threaded "")
      foreach(f IN LISTS tests)
        file(STRINGS ${f} hits REGEX "^[ \t]*TEST(_F|_P)?\\([^,]*Thread|^[ \t]*TEST(_F|_P)?\\([^,]*,[^)]*Thread")
        if(hits)
          list(APPEND threaded ${f})
        endif()
      endforeach()
      set(tests ${threaded})
      set(testArgs --gtest_filter=*Thread*)
    endif()
    if(tests)
      add_executable(${name}Tests ${tests})
      target_link_libraries(${name}Tests PRIVATE ${name} ${ARG_TEST_DEPS} VyGTest)
      # Every library's tests share the helpers of LibVyBase/test/VyTestSupport.hpp.
      target_include_directories(${name}Tests PRIVATE ${dir}/test ${CMAKE_SOURCE_DIR}/LibVyBase/test)
      # Test code gains little from full optimisation and compiles much faster without it.
      target_compile_options(${name}Tests PRIVATE -O1)
      vy_test_unity_options(${name}Tests)
      # Tests find their fixtures and scratch space through these.
      target_compile_definitions(${name}Tests PRIVATE
        VY_TEST_SOURCE_DIR="${dir}/test"
        VY_BUILD_DIR="${CMAKE_BINARY_DIR}")
      add_test(NAME ${name}Tests COMMAND ${name}Tests ${testArgs})
    endif()
  endif()

  if(VY_FUZZ)
    vy_fuzz_targets(${name})
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
  vy_platform_filter(benches ${benches})
  if(benches)
    set_property(GLOBAL APPEND PROPERTY VY_BENCH_SOURCES ${benches})
    set_property(GLOBAL APPEND PROPERTY VY_BENCH_LIBS ${name})
  endif()
endfunction()

# One libFuzzer executable per fuzz/VyFuzz<Thing>.cpp of the library, named after the
# source. Each reads fuzz/corpus/<Thing>/ (its stored seeds, required) and
# fuzz/repro/<Thing>/ (inputs that once failed, when there are any); the test
# `VyFuzz<Thing>` runs it once over both, fuzzing nothing new (-runs=0), so a
# reproducer that fails again fails the test command. scripts/fuzz.sh fuzzes one
# target for a chosen time.
function(vy_fuzz_targets name)
  set(dir ${CMAKE_SOURCE_DIR}/${name})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/VyFuzz*.cpp)
  foreach(src IN LISTS fuzzers)
    get_filename_component(target ${src} NAME_WE)
    string(REGEX REPLACE "^VyFuzz" "" thing ${target})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${name})
    # The shared helpers (scratch files, the exception filter) live beside the base
    # library's fuzz targets.
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/LibVyBase/fuzz)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)

    set(corpus ${dir}/fuzz/corpus/${thing})
    set(repro ${dir}/fuzz/repro/${thing})
    # Globbed so that a new seed or reproducer folder reconfigures the tree.
    file(GLOB seeds CONFIGURE_DEPENDS ${corpus}/*)
    file(GLOB repros CONFIGURE_DEPENDS ${repro}/*)
    if(NOT seeds)
      message(FATAL_ERROR "Fuzz target ${target} has no seed corpus: add files to ${corpus}")
    endif()
    set(inputs ${corpus})
    if(repros)
      list(APPEND inputs ${repro})
    endif()
    add_test(NAME ${target} COMMAND ${target} -runs=0 -timeout=60
             -artifact_prefix=${CMAKE_BINARY_DIR}/${target}- ${inputs})
  endforeach()
endfunction()
