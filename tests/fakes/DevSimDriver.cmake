# corvexa_testfakes_devsim: the driver of the device simulator (DevSim.cpp), which
# starts the simulator program as a child process. The tests declare it
# (tests/fakes/CMakeLists.txt) and so do the benchmarks of a tree without tests
# (bench/CMakeLists.txt): one definition, so both name the same program.
add_library(corvexa_testfakes_devsim STATIC ${CMAKE_CURRENT_LIST_DIR}/DevSim.cpp)
target_include_directories(corvexa_testfakes_devsim PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(corvexa_testfakes_devsim PRIVATE ${CORVEXA_WARNINGS})
target_link_libraries(corvexa_testfakes_devsim PUBLIC Qt6::Core Threads::Threads)
if(CORVEXA_DEVSIM)
  target_compile_definitions(corvexa_testfakes_devsim PRIVATE CORVEXA_DEVSIM_PROGRAM="${CORVEXA_DEVSIM}")
else()
  target_compile_definitions(corvexa_testfakes_devsim PRIVATE CORVEXA_DEVSIM_PROGRAM="${CORVEXA_BIN_DIR}/devsim")
  # Whatever uses the driver needs the simulator program built.
  add_dependencies(corvexa_testfakes_devsim devsim)
endif()
