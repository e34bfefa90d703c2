# Tests of the device session.
corvexa_test(test_session
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SessionSocketTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionCgiRequestTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionDeviceRequestTest.cpp
  LIBS corvexa_core)
