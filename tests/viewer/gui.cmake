# Tests of the viewer's windows, and the screenshot tool.
list(APPEND CORVEXA_VIEWER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FramePainterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewerBarsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AboutDialogTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtzTargetListThreadsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandTablesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlarmSoundPlayerTest.cpp)
list(APPEND CORVEXA_VIEWER_TEST_LIBS corvexa_media Qt6::Widgets Qt6::Test)
# The about box and the button helpers are in the library of uncalled code.
list(APPEND CORVEXA_VIEWER_TEST_LIBS corvexa_uncalled)

# The whole window against the device simulator (one program start per case).
corvexa_test(test_viewer_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerWindowTest.cpp
  LIBS corvexa_app corvexa_viewer corvexa_media corvexa_core corvexa_platform corvexa_testfakes_devsim Qt6::Widgets)

add_executable(viewer_shot ${CMAKE_CURRENT_LIST_DIR}/ViewerShot.cpp)
target_include_directories(viewer_shot PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(viewer_shot PRIVATE corvexa_viewer corvexa_media corvexa_core corvexa_platform Qt6::Widgets)
set_target_properties(viewer_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# Camera control against the device simulator and the small camera dialogs.
corvexa_test(test_camera_control
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CameraControlTest.cpp
  LIBS corvexa_viewer corvexa_media corvexa_core corvexa_platform corvexa_testfakes_devsim Qt6::Widgets)
if(TARGET corvexa_skin_files)
  add_dependencies(test_camera_control corvexa_skin_files)
endif()
add_executable(camera_shot ${CMAKE_CURRENT_LIST_DIR}/CameraShot.cpp)
target_include_directories(camera_shot PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(camera_shot PRIVATE corvexa_viewer corvexa_media corvexa_core corvexa_platform Qt6::Widgets)
set_target_properties(camera_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# The main bar's commands and the window's own messages against the simulator.
corvexa_test(test_viewer_commands
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandsTest.cpp
  LIBS corvexa_app corvexa_viewer corvexa_media corvexa_core corvexa_platform corvexa_testfakes_devsim Qt6::Widgets)
