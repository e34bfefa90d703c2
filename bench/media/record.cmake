# Recording throughput: the manual recorder against plain sequential writes.
add_executable(bench_media_record ${CMAKE_CURRENT_LIST_DIR}/RecordBench.cpp)
target_compile_options(bench_media_record PRIVATE ${CORVEXA_WARNINGS})
target_link_libraries(bench_media_record PRIVATE corvexa_media PkgConfig::TURBOJPEG benchmark::benchmark Threads::Threads)
