# Recording throughput: the manual recorder against plain sequential writes.
add_executable(bench_media_record ${CMAKE_CURRENT_LIST_DIR}/RecordBench.cpp)
target_compile_options(bench_media_record PRIVATE ${CORVEXA_WARNINGS})
target_link_libraries(bench_media_record PRIVATE corvexa_media PkgConfig::TURBOJPEG Threads::Threads)
# scripts/bench runs what lies in build-bench/bench/<folder>/.
set_target_properties(bench_media_record PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/media)
