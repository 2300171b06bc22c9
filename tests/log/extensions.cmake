# Tests of the structured formats and of the journal, callback and Remna sinks.

set(FMT_LOG_LIBS kstlog kstlog_spdlog ${CMAKE_DL_LIBS})

rovik_add_gtest(fmt_line_test LABEL log SOURCES fmt_line_test.cpp LIBS ${FMT_LOG_LIBS})
# ECS stamps UTC: checked under the non-UTC zone of the other logging tests.
rovik_add_gtest(fmt_json_test LABEL log SOURCES fmt_json_test.cpp LIBS ${FMT_LOG_LIBS} ENV ${LOG_TEST_ENV})

rovik_add_gtest(sink_callback_test LABEL log SOURCES sink_callback_test.cpp LIBS ${FMT_LOG_LIBS})

# The journal through stub libsystemd builds, found first through the library path. A loaded
# library stays loaded, so each way of loading runs in its own process.
function(fmt_journal_stub target dir soversion)
  add_library(${target} SHARED sink_journal_stub.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME systemd
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${dir}
    CXX_VISIBILITY_PRESET hidden)
  if(NOT "${soversion}" STREQUAL "")
    set_target_properties(${target} PROPERTIES SOVERSION ${soversion})
  endif()
endfunction()
fmt_journal_stub(journal_stub journal_stub 0)
fmt_journal_stub(journal_stub_nosym journal_nosym 0)
target_compile_definitions(journal_stub_nosym PRIVATE STUB_WITHOUT_SENDV)
fmt_journal_stub(journal_stub_fallback journal_fallback "")

rovik_add_gtest(sink_journal_test LABEL log SOURCES sink_journal_test.cpp LIBS ${FMT_LOG_LIBS}
  ENV LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/journal_stub)
add_dependencies(sink_journal_test journal_stub)
rovik_add_gtest(sink_journal_nosym_test LABEL log SOURCES sink_journal_load_test.cpp LIBS ${FMT_LOG_LIBS}
  ENV LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/journal_nosym)
target_compile_definitions(sink_journal_nosym_test PRIVATE JOURNAL_CASE_MISSING_SYMBOL)
add_dependencies(sink_journal_nosym_test journal_stub_nosym)
rovik_add_gtest(sink_journal_fallback_test LABEL log SOURCES sink_journal_load_test.cpp LIBS ${FMT_LOG_LIBS}
  ENV LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/journal_fallback)
target_compile_definitions(sink_journal_fallback_test PRIVATE JOURNAL_CASE_FALLBACK)
add_dependencies(sink_journal_fallback_test journal_stub_fallback)

# The Remna sink through a fake viewer extension, installed as <dir>/bin/aarch64/remna.ext.
function(fmt_remna_fake target dir)
  add_library(${target} MODULE sink_remna_fake.c)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME remna SUFFIX .ext
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${dir}/bin/aarch64
    C_VISIBILITY_PRESET hidden)
endfunction()
fmt_remna_fake(remna_fake remna_good)
fmt_remna_fake(remna_fake_nosym remna_nosym)
target_compile_definitions(remna_fake_nosym PRIVATE FAKE_WITHOUT_SHORT_STRING)

rovik_add_gtest(sink_remna_test LABEL log SOURCES sink_remna_test.cpp LIBS ${FMT_LOG_LIBS})
target_compile_definitions(sink_remna_test PRIVATE
  REMNA_GOOD_DIR="${CMAKE_CURRENT_BINARY_DIR}/remna_good"
  REMNA_NOSYM_DIR="${CMAKE_CURRENT_BINARY_DIR}/remna_nosym")
add_dependencies(sink_remna_test remna_fake remna_fake_nosym)

rovik_add_gtest(fmt_configure_test LABEL log SOURCES fmt_configure_test.cpp LIBS ${FMT_LOG_LIBS})
