# vy_reached_sources(<out sources> <out scanned> ROOTS file... INCLUDE_DIRS dir... LIB_DIRS dir...)
#
# The sources a program built from ROOTS can need, found from the includes: starting at
# the roots, every quoted #include is resolved against the including file's folder and
# then INCLUDE_DIRS, and followed. A header that is reached brings in the sources of
# LIB_DIRS beside it that include it (its implementation: Thing.cpp, ThingOps.cpp, the
# ThingPosix.cpp or ThingWin.cpp of the platform), and those are followed in turn.
# <out sources> gets every .cpp reached (roots included), <out scanned> every file read,
# for CMAKE_CONFIGURE_DEPENDS. Angle-bracket includes (the standard library, Eigen, stb,
# dlib) are not followed. A function defined in a source that includes none of the
# headers declaring it beside it is not found: the link names it.
function(vy_reached_sources outSources outScanned)
  cmake_parse_arguments(ARG "" "" "ROOTS;INCLUDE_DIRS;LIB_DIRS" ${ARGN})
  set(candidates "")
  foreach(dir IN LISTS ARG_LIB_DIRS)
    file(GLOB_RECURSE found ${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "^${dir}/(test|bench|fuzz)/")
    vy_platform_filter(found ${found})
    list(APPEND candidates ${found})
  endforeach()
  set(todo ${ARG_ROOTS})
  set(seen "")
  set(scanned "")
  while(todo)
    list(POP_FRONT todo file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    vy_resolved_includes(includes ${file} ${ARG_INCLUDE_DIRS})
    list(APPEND todo ${includes})
    if(file MATCHES "\\.hpp$")
      get_filename_component(folder ${file} DIRECTORY)
      foreach(source IN LISTS candidates)
        get_filename_component(sourceFolder ${source} DIRECTORY)
        if(sourceFolder STREQUAL folder AND NOT source IN_LIST seen)
          vy_resolved_includes(sourceIncludes ${source} ${ARG_INCLUDE_DIRS})
          if(file IN_LIST sourceIncludes)
            list(APPEND todo ${source})
          endif()
          list(APPEND scanned ${source})
        endif()
      endforeach()
    endif()
  endwhile()
  list(APPEND scanned ${seen})
  list(REMOVE_DUPLICATES scanned)
  set(sources ${seen})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(${outSources} ${sources} PARENT_SCOPE)
  set(${outScanned} ${scanned} PARENT_SCOPE)
endfunction()

# vy_resolved_includes(<out> file includeDir...): the files that the quoted includes of
# file name, resolved against its own folder and then the include folders (those not
# found there are left out).
function(vy_resolved_includes out file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(here ${file} DIRECTORY)
  set(result "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    foreach(dir IN ITEMS ${here} ${ARGN})
      if(EXISTS ${dir}/${name})
        get_filename_component(found ${dir}/${name} ABSOLUTE)
        list(APPEND result ${found})
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
