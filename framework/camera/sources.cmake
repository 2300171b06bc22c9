# The camera layer of the framework library: camera system, opened cameras, features, settings.
list(APPEND ROVIK_FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ApiController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraObserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterfaceObserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rvcamera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rvcamerafeature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rvcamerafeatureutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rvcameramanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rvsettings.cpp)

# A file opened for reading only when it is a regular file, without waiting on a pipe or a
# device: the settings files and the files a user chooses are read through it.
add_library(RovikRegularFile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/regularfile.cpp ${CMAKE_CURRENT_LIST_DIR}/regularfile.h)
set_target_properties(RovikRegularFile PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(RovikRegularFile PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(RovikRegularFile PUBLIC Qt5::Core)

# The check and the write of the settings files, on their own for the defect pixel core that reads
# "deffmatch.ini" without the rest of the framework.
add_library(RovikSettingsFile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/rvsettingsfile.cpp ${CMAKE_CURRENT_LIST_DIR}/rvsettingsfile.h
  ${CMAKE_CURRENT_LIST_DIR}/rvsettingscodec.cpp ${CMAKE_CURRENT_LIST_DIR}/rvsettingscodec.h
  ${CMAKE_CURRENT_LIST_DIR}/rvsettingslock.cpp ${CMAKE_CURRENT_LIST_DIR}/rvsettingslock.h
  ${CMAKE_CURRENT_LIST_DIR}/rvsettingstext.cpp ${CMAKE_CURRENT_LIST_DIR}/rvsettingstext.h
  ${CMAKE_CURRENT_LIST_DIR}/wholewrite.cpp ${CMAKE_CURRENT_LIST_DIR}/wholewrite.h)
set_target_properties(RovikSettingsFile PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(RovikSettingsFile PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(RovikSettingsFile PUBLIC Qt5::Core PRIVATE RovikRegularFile)

# The local file a download or a saved map writes: a file replaced whole, a device written as
# it is, a pipe or a socket refused. On its own for the assistants' file writer, which links no
# camera layer.
add_library(RovikLocalTarget STATIC
  ${CMAKE_CURRENT_LIST_DIR}/rvlocaltarget.cpp ${CMAKE_CURRENT_LIST_DIR}/rvlocaltarget.h)
set_target_properties(RovikLocalTarget PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(RovikLocalTarget PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(RovikLocalTarget PUBLIC Qt5::Core)
