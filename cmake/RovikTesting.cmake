# Test registration shared by every area.
#
#   rovik_add_gtest(<name> [UNPRIVILEGED] LABEL <label> SOURCES ... [LIBS ...] [ENV VAR=value ...])
#   rovik_add_qtest(<name> [UNPRIVILEGED] LABEL <label> SOURCES ... [LIBS ...] [ENV VAR=value ...])
#   rovik_add_benchmark(<name> LABEL <label> SOURCES ... [LIBS ...] [SMOKE_ARGS ...])
#
# Every test runs through scripts/with-test-home, which gives it a fresh temporary HOME and
# XDG folders (and a private simulated-camera state folder), so no test touches the user's
# settings or another test's files. Qt tests run on the offscreen platform.
#
# UNPRIVILEGED: the test has rows that only an unprivileged user can run (files and folders
# whose permissions root passes over); it skips them as root. It is registered a second time,
# as <name>_unprivileged (label "unprivileged"), which runs the whole test as nobody where the
# tests run as root and is skipped elsewhere (see scripts/with-test-home).

set(ROVIK_TEST_WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-test-home)

# ctest's limit for one test guards against a hang only: no test comes near it, however busy the
# machine. The tests' own waits for what must happen end far earlier (tests/WaitBound.h) and say
# which wait it was.
set(ROVIK_TEST_TIMEOUT 1500)
# QtTest stops a test function after 5 minutes of its own, which a busy machine can reach; its
# stack trace of a hang still comes before ctest's limit.
set(ROVIK_QTEST_FUNCTION_TIMEOUT 1400000)

# `unprivileged`: true to register the test a second time, run as an unprivileged user.
function(_rovik_register_test name label unprivileged)
  cmake_parse_arguments(T "" "" "ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${ROVIK_TEST_WRAPPER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    LABELS "${label}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${ROVIK_QTEST_FUNCTION_TIMEOUT};${T_ENV}"
    TIMEOUT ${ROVIK_TEST_TIMEOUT})
  if(unprivileged)
    add_test(NAME ${name}_unprivileged
             COMMAND ${ROVIK_TEST_WRAPPER} --unprivileged $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_unprivileged PROPERTIES
      LABELS "${label};unprivileged"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${ROVIK_QTEST_FUNCTION_TIMEOUT};${T_ENV}"
      SKIP_RETURN_CODE 77
      TIMEOUT ${ROVIK_TEST_TIMEOUT})
  endif()
endfunction()

function(rovik_add_gtest name)
  cmake_parse_arguments(T "UNPRIVILEGED" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  _rovik_register_test(${name} "${T_LABEL}" ${T_UNPRIVILEGED} ENV ${T_ENV})
endfunction()

function(rovik_add_qtest name)
  cmake_parse_arguments(T "UNPRIVILEGED" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test)
  _rovik_register_test(${name} "${T_LABEL}" ${T_UNPRIVILEGED} ENV ${T_ENV})
endfunction()

# Benchmarks are built with the tests and run once, briefly, as a smoke test (label
# "benchmark"); their numbers come from running the binary by hand. SMOKE_ARGS narrow the smoke
# run (for example to the smallest size of a large transfer); ROVIK_BENCHMARK_SMOKE lets a
# benchmark take small inputs there (tests/BenchmarkSmoke.h).
function(rovik_add_benchmark name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_test(NAME ${name} COMMAND ${ROVIK_TEST_WRAPPER} $<TARGET_FILE:${name}>
           --benchmark_min_time=0.001 ${T_SMOKE_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL};benchmark"
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ROVIK_BENCHMARK_SMOKE=1"
                       TIMEOUT ${ROVIK_TEST_TIMEOUT})
endfunction()
