# The recorders wired into the running program, against the simulator.
corvexa_test(media_recording_wiring_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingWiringTest.cpp
  LIBS corvexa_media corvexa_core corvexa_testfakes_devsim Qt6::Core)
