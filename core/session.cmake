# The device session: socket, request builder and sender, configuration
# sections, login replies, connect exchange and the camera target list.
set(CORVEXA_SESSION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockingSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CgiCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SysConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SectionTransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SectionLayouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupSections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginReplies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConnectThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtzTargetList.cpp
)
