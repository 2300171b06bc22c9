# The build tag of a program's version text: the checkout's short revision, taken each time the
# program is built (not when CMake configures), so it follows new commits.
#
#   rovik_add_build_tag(<target>)   # <target> then includes "buildtag.h" (ROVIK_BUILD_TAG)
#
# Run as a script (cmake -DSOURCE_DIR=... -DOUTPUT=... -P RovikBuildTag.cmake) it writes the
# header, touching it only when the tag changed so that nothing rebuilds needlessly.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND git rev-parse --short HEAD
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE tag OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR tag STREQUAL "")
    set(tag "0")  # outside a git checkout
  endif()
  set(content "#pragma once\n#define ROVIK_BUILD_TAG \"${tag}\"\n")
  set(old "")
  if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${OUTPUT} "${content}")
  endif()
  return()
endif()

set(ROVIK_BUILD_TAG_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(rovik_add_build_tag target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_buildtag)
  set(header ${dir}/buildtag.h)
  file(MAKE_DIRECTORY ${dir})
  add_custom_target(${target}_buildtag
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${header}
            -P ${ROVIK_BUILD_TAG_SCRIPT}
    BYPRODUCTS ${header}
    COMMENT "Build tag of ${target}"
    VERBATIM)
  add_dependencies(${target} ${target}_buildtag)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
