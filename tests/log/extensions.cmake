# Tests of the structured formats and of the journal, callback and Remna sinks.

if(TARGET kstlog)
  set(FMT_LOG_LIBS kstlog kstlog_spdlog ${CMAKE_DL_LIBS})
else()
  # Without the library target: the extension sources on their own, with spdlog and fmt
  # header-only as the library uses them.
  find_package(fmt REQUIRED)
  set(KSTLOG_EXTENSION_SOURCES)
  include(${CMAKE_SOURCE_DIR}/log/extensions.cmake)
  add_library(kstlog_ext_standalone STATIC ${KSTLOG_EXTENSION_SOURCES} ${CMAKE_SOURCE_DIR}/log/ThreadContext.cpp)
  target_compile_definitions(kstlog_ext_standalone PUBLIC SPDLOG_FMT_EXTERNAL)
  target_include_directories(kstlog_ext_standalone PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kstlog_ext_standalone PUBLIC fmt::fmt-header-only Threads::Threads ${CMAKE_DL_LIBS})
  set(FMT_LOG_LIBS kstlog_ext_standalone)
endif()

rovik_add_gtest(fmt_line_test LABEL log SOURCES fmt_line_test.cpp LIBS ${FMT_LOG_LIBS})
rovik_add_gtest(fmt_json_test LABEL log SOURCES fmt_json_test.cpp LIBS ${FMT_LOG_LIBS})
