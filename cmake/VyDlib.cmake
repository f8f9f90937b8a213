# dlib, for the face localisation: the target VyDlib.
#
# Natively Debian's libdlib-dev (its CMake package). For the Windows target dlib is
# compiled from Debian's source package, which scripts/fetch-dlib.sh (run by
# scripts/setup.sh) unpacks into .cache/dlib/src: the one translation unit
# dlib/all/source.cpp becomes a static library, without dlib's GUI and with its
# internal assertions off, and without Debian's Linux config.h (that one would ask
# for BLAS, LAPACK, PNG and JPEG). Every user of VyDlib compiles with the same two
# definitions, as dlib requires. The compile goes through the build's ccache, so a
# new build tree takes it from the cache.
if(TARGET VyDlib)
  return()
endif()

if(WIN32)
  set(VY_DLIB_SRC ${CMAKE_SOURCE_DIR}/.cache/dlib/src)
  if(NOT EXISTS ${VY_DLIB_SRC}/dlib/all/source.cpp)
    message(FATAL_ERROR "The dlib sources for the Windows build are missing from ${VY_DLIB_SRC}: "
                        "run scripts/fetch-dlib.sh (scripts/setup.sh runs it)")
  endif()
  add_library(VyDlib STATIC ${VY_DLIB_SRC}/dlib/all/source.cpp)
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
