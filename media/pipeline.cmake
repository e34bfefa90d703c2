# Live stream: frame headers, stream splitting, JPEG coding, size modes, rings,
# decode and show threads, pacing, receive thread.
list(APPEND CORVEXA_MEDIA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FrameHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamSplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SizeMode.cpp)
list(APPEND CORVEXA_MEDIA_LIBS corvexa_platform PkgConfig::TURBOJPEG)
list(APPEND CORVEXA_MEDIA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PacingTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LivePipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecodeShow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Recording.cpp)
list(APPEND CORVEXA_MEDIA_LIBS corvexa_core)
