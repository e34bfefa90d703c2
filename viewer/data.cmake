# Widget-free part of the viewer: usable from the start-up and from tests.
list(APPEND CORVEXA_VIEWER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ControlFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlProtocols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rs485Command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayLayout.cpp)
# The RS-485 sender and the control panel's decisions (widget-free).
list(APPEND CORVEXA_VIEWER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Rs485Sender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelCommands.cpp)
