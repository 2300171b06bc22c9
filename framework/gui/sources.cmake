# The tool-window shell and the custom widgets, built into the RovikFramework library.
set(ROVIK_GUI_WIDGET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RVKBalloonTip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKClickableLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKComboBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKDoubleSliderBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKDoubleSpinBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKHexDoubleLineEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKHexIntLineEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKHexText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKInputSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKPixmapLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKSearchLineEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKSlider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKSliderBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKSpinBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringToDouble.cpp)

list(APPEND ROVIK_FRAMEWORK_SOURCES ${ROVIK_GUI_WIDGET_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/AssistantStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BasicMainWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraDiscoveryWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraTreeItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraTreeModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EndOnSignal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVKTransferProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaitCursor.cpp)
