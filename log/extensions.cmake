# The structured formats (syslog, CEF, LEEF, JSON, GELF, ECS, LTSV, logfmt), the journal,
# callback and Remna sinks and the Remna extension loader; kstlog compiles them in.
list(APPEND KSTLOG_EXTENSION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/formatters/format_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/json_escape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/syslog_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/cef_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/leef_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/json_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/gelf_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/ecs_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/ltsv_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/logfmt_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters/remna_formatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sinks/journal_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sinks/callback_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sinks/remna_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remna/RemnaExtLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remna/RemnaExtRaw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remna/RemnaExtRawUser.cpp)
