# The `bench` executable: every library's bench/*.cpp (gathered by vy_library) in
# one Google Benchmark program, linked with the yardstick libraries the
# benchmarks compare against. VY_BUILD_BENCH chooses: OFF (no target), ON (every
# package required) or AUTO (built only when every package is found).

set(VY_BENCH_PACKAGES benchmark CGAL tinyobjloader embree Ceres OpenCV)

# Sets VY_BENCH_ENABLED in the caller's scope.
macro(vy_find_bench_packages)
  set(VY_BENCH_ENABLED OFF)
  if(WIN32 OR NOT VY_BUILD_BENCH)
    # Benchmarks are native only.
  elseif(VY_BUILD_BENCH STREQUAL "AUTO")
    set(VY_BENCH_ENABLED ON)
    find_package(benchmark QUIET)
    find_package(CGAL QUIET)
    find_package(tinyobjloader QUIET)
    find_package(embree 3 QUIET)
    find_package(Ceres QUIET)
    find_package(OpenCV QUIET COMPONENTS core imgproc)
    foreach(pkg IN LISTS VY_BENCH_PACKAGES)
      if(NOT ${pkg}_FOUND)
        message(STATUS "Benchmarks not built: ${pkg} not found (scripts/setup.sh installs it)")
        set(VY_BENCH_ENABLED OFF)
      endif()
    endforeach()
  else()
    find_package(benchmark REQUIRED)
    find_package(CGAL REQUIRED)
    find_package(tinyobjloader REQUIRED)
    find_package(embree 3 REQUIRED)
    find_package(Ceres REQUIRED)
    find_package(OpenCV REQUIRED COMPONENTS core imgproc)
    set(VY_BENCH_ENABLED ON)
  endif()
endmacro()

function(vy_bench_executable)
  if(NOT VY_BENCH_ENABLED)
    return()
  endif()
  get_property(sources GLOBAL PROPERTY VY_BENCH_SOURCES)
  get_property(libs GLOBAL PROPERTY VY_BENCH_LIBS)
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/VyBenchEmpty.cpp)
  endif()
  add_executable(bench ${sources})
  # The program's own main (LibVyBase/bench/VyBenchMain.cpp) runs the allocator passes.
  target_link_libraries(bench PRIVATE ${libs} benchmark::benchmark)
  # The shared benchmark helpers (interleaved yardstick timing, allocator passes).
  target_include_directories(bench PRIVATE ${CMAKE_SOURCE_DIR}/LibVyBase/bench)
  # CGAL's AABB tree is the yardstick of the octree benchmark; the program never uses it.
  target_link_libraries(bench PRIVATE CGAL::CGAL)
  # tinyobjloader is the yardstick of the OBJ reader benchmark.
  target_link_libraries(bench PRIVATE tinyobjloader::tinyobjloader)
  # Embree 3 is the yardstick of the software renderer's ray casting.
  target_link_libraries(bench PRIVATE embree)
  # Ceres is the yardstick of the Newton fitter's benchmark.
  target_link_libraries(bench PRIVATE Ceres::ceres)
  # OpenCV's area resize is the yardstick of the image resizing benchmarks.
  target_link_libraries(bench PRIVATE opencv_core opencv_imgproc)
  if(VY_SANITIZE)
    # The sanitizer tree only compiles and links the benchmarks (they run in the
    # optimised bench tree): no optimisation, half the compile time.
    target_compile_options(bench PRIVATE -O0)
  endif()
endfunction()
