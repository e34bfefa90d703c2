# Tests of the device session.
corvexa_test(test_session
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SessionSocketTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionCgiRequestTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionDeviceRequestTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionRepliesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionTargetsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionSysConfigTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SectionLayoutsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HttpReplyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartupSectionsTest.cpp
  LIBS corvexa_core
  LOOPBACK_NAMESPACE)

# End-to-end against the device simulator.
corvexa_test(test_session_devsim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionDevSimTest.cpp
  LIBS corvexa_core corvexa_testfakes_devsim Qt6::Core)
