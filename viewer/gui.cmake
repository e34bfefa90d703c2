# The viewer's windows: main dialog, painter, bars and the start-up's registration.
list(APPEND CORVEXA_VIEWER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FramePainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainButtonBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrennixDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewerStartup.cpp)
list(APPEND CORVEXA_VIEWER_LIBS corvexa_controls corvexa_media corvexa_resample Qt6::Widgets)
# Camera control: the panel's key handlers, click-to-aim, PTZ selection, the camera
# image toolbar and the device test panel.
list(APPEND CORVEXA_VIEWER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CameraControlPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtzAimCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PTZSelectDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CmosToolBarDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceTestDialog.cpp)
