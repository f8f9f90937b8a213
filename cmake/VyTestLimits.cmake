# Time limits of the tests. Each test names the seconds its run takes on a quiet machine of
# two processors in this tree (under the sanitizers natively, under Wine in the Windows
# tree), with a margin, by its kind:
#
#   vy_test_limit(<seconds> <test>...)
#
# ctest multiplies the named seconds by the environment's VY_TEST_TIME_FACTOR (1 when unset;
# scripts/test.sh sets it from the machine's load as each test stage starts) when it reads
# the tree's tests, so a loaded machine gets longer limits without a new configuration, and
# a test that hangs fails after minutes. vy_test_limits_done, at the end of the top
# CMakeLists.txt, fails the configuration for a test without a limit and writes the script
# that sets them (included by ctest after every test has been read).

# The kinds' named seconds.
set(VY_LIMIT_SUPPORT 120)  # a fixture, a schema check, a smoke program
set(VY_LIMIT_FUZZ 60)      # one fuzz target over its stored inputs
set(VY_LIMIT_SUITE 300)    # a library's unit tests (the whole fits apart)
set(VY_LIMIT_FIT 900)      # one whole photo fit, or the data generator's checks of many faces
set(VY_LIMIT_GUI 600)      # one GUI check driving a program under Wine

function(vy_test_limit seconds)
  if(NOT seconds MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "vy_test_limit: '${seconds}' is not a number of seconds")
  endif()
  foreach(test IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY VY_TEST_LIMITS "${test}=${seconds}")
  endforeach()
endfunction()

# Every test of a folder and the folders below it.
function(vy_tests_below dir out)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vy_tests_below(${sub} more)
    list(APPEND tests ${more})
  endforeach()
  set(${out} ${tests} PARENT_SCOPE)
endfunction()

function(vy_test_limits_done)
  get_property(limits GLOBAL PROPERTY VY_TEST_LIMITS)
  vy_tests_below(${CMAKE_SOURCE_DIR} tests)
  set(lines "")
  foreach(test IN LISTS tests)
    set(seconds "")
    foreach(entry IN LISTS limits)
      if(entry MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL test)
        set(seconds ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(seconds STREQUAL "")
      message(FATAL_ERROR "The test ${test} has no time limit: name one with vy_test_limit (cmake/VyTestLimits.cmake)")
    endif()
    string(APPEND lines "vy_limit([=[${test}]=] ${seconds})\n")
  endforeach()
  set(VY_TEST_LIMIT_LINES "${lines}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/VyTestLimitsScript.cmake.in ${CMAKE_BINARY_DIR}/VyTestLimitsScript.cmake
                 @ONLY)
  # ctest includes a folder's scripts before that folder's tests, so the script belongs to a
  # folder of its own that ctest reads last.
  add_subdirectory(${CMAKE_SOURCE_DIR}/cmake/testlimits ${CMAKE_BINARY_DIR}/testlimits)
endfunction()
