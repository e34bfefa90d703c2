# Recording: pre-alarm ring, kdx/kd4 files, recorders, alarm database, alarm sound
# and its wave-out layer.
list(APPEND CORVEXA_MEDIA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FileIo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreRecordRing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecorderCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlarmRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlarmDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SchRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlarmSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveOut.cpp
)
list(APPEND CORVEXA_MEDIA_LIBS corvexa_platform Threads::Threads PkgConfig::ALSA)
