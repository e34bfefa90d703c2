# The live pipeline from the simulator over loopback to a null painter, against
# bare TurboJPEG decoding of the same frames; latency and memory over a long run.
if(TARGET corvexa_testfakes_devsim)
  add_executable(bench_media_pipeline ${CMAKE_CURRENT_LIST_DIR}/PipelineBench.cpp)
  target_include_directories(bench_media_pipeline PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(bench_media_pipeline PRIVATE ${CORVEXA_WARNINGS})
  target_link_libraries(bench_media_pipeline PRIVATE corvexa_media corvexa_core corvexa_testfakes_devsim Qt6::Core)
else()
  message(STATUS "bench_media_pipeline needs the test fakes (CORVEXA_TESTS=ON)")
endif()
