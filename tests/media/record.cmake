# Tests of the recording path: formats, ring, recorders, alarm database, sound.
corvexa_test(test_media_record
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RecordFileTest.cpp
  LIBS corvexa_media)
