# Tests of the recording path: formats, ring, recorders, alarm database, sound.
corvexa_test(test_media_record
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RecordFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordRingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AlarmRecordTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserRecordTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AlarmDatabaseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveSoundTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordScheduleTest.cpp
  LIBS corvexa_media)
