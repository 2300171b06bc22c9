# The build tag of a program's version text: the checkout's short revision, taken each time the
# program is built (not when CMake configures), so it follows new commits.
#
#   rovik_add_build_tag(<target>)   # <target> then includes "buildtag.h" (ROVIK_BUILD_TAG)
#   rovik_add_build_tag_test(<target> LABEL <label>)   # the built program carries that tag
#
# Run as a script (cmake -DSOURCE_DIR=... -DOUTPUT=... -P RovikBuildTag.cmake) it writes the
# header, touching it only when the tag changed so that nothing rebuilds needlessly; with
# -DPROGRAM=... -DHEADER=... it checks that the program holds the header's tag (as the UTF-16
# text of a QStringLiteral).

if(CMAKE_SCRIPT_MODE_FILE AND PROGRAM)
  file(STRINGS ${HEADER} line REGEX "ROVIK_BUILD_TAG")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" tag "${line}")
  if(tag STREQUAL "0")
    message("no revision to compare with outside a git checkout")
    return()
  endif()
  file(STRINGS ${PROGRAM} found ENCODING UTF-16LE REGEX "^${tag}$")
  if(NOT found)
    message(FATAL_ERROR "${PROGRAM} does not carry the build tag ${tag}")
  endif()
  message("${PROGRAM}: build tag ${tag}")
  return()
endif()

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

# One header for every program, written by one target, so git runs once per build.
function(rovik_add_build_tag target)
  set(dir ${CMAKE_BINARY_DIR}/buildtag)
  if(NOT TARGET rovik_buildtag)
    file(MAKE_DIRECTORY ${dir})
    add_custom_target(rovik_buildtag
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${dir}/buildtag.h
              -P ${ROVIK_BUILD_TAG_SCRIPT}
      BYPRODUCTS ${dir}/buildtag.h
      COMMENT "Build tag"
      VERBATIM)
  endif()
  add_dependencies(${target} rovik_buildtag)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

function(rovik_add_build_tag_test target)
  cmake_parse_arguments(T "" "LABEL" "" ${ARGN})
  add_test(NAME ${target}_build_tag
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}>
                   -DHEADER=${CMAKE_BINARY_DIR}/buildtag/buildtag.h -P ${ROVIK_BUILD_TAG_SCRIPT})
  set_tests_properties(${target}_build_tag PROPERTIES LABELS "${T_LABEL}"
                       SKIP_REGULAR_EXPRESSION "no revision to compare with")
endfunction()
