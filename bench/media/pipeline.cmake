# The live pipeline from the simulator over loopback to a null painter, against
# bare TurboJPEG decoding of the same frames; latency and memory over a long run.
# It drives the simulator through the tests' driver, which is compiled in here when
# the tests are not built (scripts/bench builds without them).
add_executable(bench_media_pipeline ${CMAKE_CURRENT_LIST_DIR}/PipelineBench.cpp)
target_include_directories(bench_media_pipeline PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(bench_media_pipeline PRIVATE ${CORVEXA_WARNINGS})
target_link_libraries(bench_media_pipeline PRIVATE corvexa_media corvexa_core Qt6::Core)
if(TARGET corvexa_testfakes_devsim)
  target_link_libraries(bench_media_pipeline PRIVATE corvexa_testfakes_devsim)
else()
  target_sources(bench_media_pipeline PRIVATE ${PROJECT_SOURCE_DIR}/tests/fakes/DevSim.cpp)
  target_compile_definitions(bench_media_pipeline PRIVATE CORVEXA_BIN_DIR="${CORVEXA_BIN_DIR}")
  target_link_libraries(bench_media_pipeline PRIVATE Threads::Threads)
  if(TARGET devsim)
    add_dependencies(bench_media_pipeline devsim)
  endif()
endif()
# scripts/bench runs what lies in build-bench/bench/<folder>/.
set_target_properties(bench_media_pipeline PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/media)
