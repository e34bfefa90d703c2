# The viewer's windows: main dialog, painter, bars, the main window's commands
# (one file a command) and the start-up's registration.
list(APPEND CORVEXA_VIEWER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FramePainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainButtonBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrennixDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConnectCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnapshotCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResolutionCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QualityCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemSettingCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceConfigRead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageAdjustModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageAdjustDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageAdjustCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlarmSoundPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlarmSoundCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtzAimGrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtzClickCommand.cpp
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
