corvexa_test(media_frame_header_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameHeaderTest.cpp
  LIBS corvexa_media)
corvexa_test(media_stream_splitter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StreamSplitterTest.cpp
  LIBS corvexa_media)
corvexa_test(media_jpeg_codec_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JpegCodecTest.cpp
  LIBS corvexa_media PkgConfig::TURBOJPEG)
corvexa_test(media_size_mode_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SizeModeTest.cpp
  LIBS corvexa_media)
corvexa_test(media_stream_fuzz_regression_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StreamFuzzRegressionTest.cpp
  LIBS corvexa_media)
corvexa_test(media_pipeline_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PipelineDecodeShowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StreamReceiverTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReLoginTest.cpp
  LIBS corvexa_media corvexa_core corvexa_testfakes_devsim Qt6::Core)
