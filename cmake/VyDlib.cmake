# dlib, for the face localisation: the target VyDlib.
#
# Natively Debian's libdlib-dev (its CMake package). For the Windows target dlib is
# compiled from Debian's source package, which scripts/fetch-dlib.sh (run by
# scripts/setup.sh) unpacks into .cache/dlib/src. The detector and the shape
# predictor are templates in dlib's headers; the compiled part they call is the
# decoding of the detector built into the header (base64, then dlib's compressed
# stream). Only those sources become the static library: dlib/all/source.cpp, the
# whole library (networking, threads, GUI, the neural-network kernels), took about
# 100 CPU-s, the slowest single compile of a first build, for code the program never
# links. A new use of a compiled part of dlib fails the link with dlib's symbol: add
# its source below. Built without dlib's GUI and with its internal assertions off,
# and without Debian's Linux config.h (that one would ask for BLAS, LAPACK, PNG and
# JPEG); every user of VyDlib compiles with the same two definitions, as dlib
# requires.
if(TARGET VyDlib)
  return()
endif()

if(WIN32)
  set(VY_DLIB_SRC ${CMAKE_SOURCE_DIR}/.cache/dlib/src)
  if(NOT EXISTS ${VY_DLIB_SRC}/dlib/base64/base64_kernel_1.cpp)
    message(FATAL_ERROR "The dlib sources for the Windows build are missing from ${VY_DLIB_SRC}: "
                        "run scripts/fetch-dlib.sh (scripts/setup.sh runs it)")
  endif()
  add_library(VyDlib STATIC ${VY_DLIB_SRC}/dlib/base64/base64_kernel_1.cpp
                            ${VY_DLIB_SRC}/dlib/entropy_decoder/entropy_decoder_kernel_2.cpp
                            ${VY_DLIB_SRC}/dlib/test_for_odr_violations.cpp)
  target_include_directories(VyDlib SYSTEM PUBLIC ${VY_DLIB_SRC})
  target_compile_definitions(VyDlib PUBLIC DLIB_NO_GUI_SUPPORT DLIB_DISABLE_ASSERTS)
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(VyDlib PRIVATE -w)
  target_link_libraries(VyDlib PUBLIC ws2_32 winmm comctl32 gdi32 imm32 Threads::Threads)
else()
  find_package(dlib REQUIRED)
  add_library(VyDlib INTERFACE)
  target_link_libraries(VyDlib INTERFACE dlib::dlib)
endif()
