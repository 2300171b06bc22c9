# Test registration shared by every area.
#
#   rovik_add_gtest(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV VAR=value ...])
#   rovik_add_qtest(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV VAR=value ...])
#   rovik_add_benchmark(<name> LABEL <label> SOURCES ... [LIBS ...] [SMOKE_ARGS ...])
#
# Every test runs through scripts/with-test-home, which gives it a fresh temporary HOME and
# XDG folders (and a private simulated-camera state folder), so no test touches the user's
# settings or another test's files. Qt tests run on the offscreen platform.

set(ROVIK_TEST_WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-test-home)

function(_rovik_register_test name label)
  cmake_parse_arguments(T "" "" "ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${ROVIK_TEST_WRAPPER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    LABELS "${label}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}"
    TIMEOUT 300)
endfunction()

function(rovik_add_gtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  _rovik_register_test(${name} "${T_LABEL}" ENV ${T_ENV})
endfunction()

function(rovik_add_qtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test)
  _rovik_register_test(${name} "${T_LABEL}" ENV ${T_ENV})
endfunction()

# Benchmarks are built with the tests and run once, briefly, as a smoke test (label
# "benchmark"); their numbers come from running the binary by hand. SMOKE_ARGS narrow the smoke
# run (for example to the smallest size of a large transfer).
function(rovik_add_benchmark name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_test(NAME ${name} COMMAND ${ROVIK_TEST_WRAPPER} $<TARGET_FILE:${name}>
           --benchmark_min_time=0.001 ${T_SMOKE_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL};benchmark"
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
