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
