# Shared build settings of the project's targets.

set(CORVEXA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(CORVEXA_TSAN)
  if(CORVEXA_SANITIZE)
    message(FATAL_ERROR "CORVEXA_TSAN and CORVEXA_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(CORVEXA_FUZZ)
  # Everything the fuzz targets link is instrumented for coverage and checked by
  # AddressSanitizer and UBSan; the targets add the fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CORVEXA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# corvexa_library(name SOURCES ... [LIBS ...])
# A static library of one source folder; its folder's parent is on the include path,
# so code includes "core/AppKernel.h", "platform/Event.h" and so on.
function(corvexa_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CORVEXA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# corvexa_test(name SOURCES ... [LIBS ...] [LABELS label])
# A GoogleTest executable; every test runs offscreen, finds its fixtures through
# CORVEXA_TEST_DATA and may reach loopback only (tests/fakes/NetworkGuard.cpp).
# Its tests carry one label: the test folder's name (platform, core, media, ...)
# unless LABELS gives another; scripts/test picks the ThreadSanitizer run by label.
function(corvexa_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  get_filename_component(label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(ARG_LABELS)
    set(label ${ARG_LABELS})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${CORVEXA_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    CORVEXA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    CORVEXA_BIN_DIR="${CORVEXA_BIN_DIR}")
  # Every test program keeps to loopback and never asks a name server.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvexa_test_network_guard GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${label})
endfunction()
