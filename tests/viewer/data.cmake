list(APPEND CORVEXA_VIEWER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ControlFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutTableTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlProtocolsTest.cpp)
# The RS-485 request and the control panel's decisions.
list(APPEND CORVEXA_VIEWER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Rs485SenderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelCommandsTest.cpp)
