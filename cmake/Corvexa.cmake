# Shared build settings of the project's targets.

# The warnings every target of ours compiles with. Qt's and GoogleTest's headers come
# in as system headers (imported targets), so their macros do not count against us.
# CORVEXA_WERROR (scripts/test, scripts/tsan) turns every warning into an error.
option(CORVEXA_WERROR "Treat compiler warnings as errors" OFF)
set(CORVEXA_WARNINGS -Wall -Wextra -Wno-unused-parameter
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wpedantic)
# GCC warns when a class outside an anonymous namespace (a GoogleTest TEST_F class)
# derives from one inside it in a file that is not the main file: meant for headers,
# it fires for every source of a unity build, which includes the sources as headers.
# A build of single files still checks it.
if(CORVEXA_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND CORVEXA_WARNINGS -Wno-subobject-linkage)
endif()
if(CORVEXA_WERROR)
  list(APPEND CORVEXA_WARNINGS -Werror)
endif()

if(CORVEXA_TSAN)
  if(CORVEXA_SANITIZE)
    message(FATAL_ERROR "CORVEXA_TSAN and CORVEXA_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The AddressSanitizer + UBSan build and the fuzz build are one tree when both are
# on (scripts/test): the libraries carry the fuzzer's coverage instrumentation as
# well (corvexa_library below), so the fuzz targets link them as they are.
if(CORVEXA_FUZZ OR CORVEXA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
set(CORVEXA_LIBRARY_FLAGS)
if(CORVEXA_FUZZ)
  list(APPEND CORVEXA_LIBRARY_FLAGS -fsanitize=fuzzer-no-link)
endif()

# The fastest linker at hand (lld), unless CORVEXA_LLD is switched off.
option(CORVEXA_LLD "Link with lld when the compiler can" ON)
if(CORVEXA_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld CORVEXA_HAVE_LLD)
  if(CORVEXA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Build speed. CORVEXA_UNITY (scripts/test, whose builds start from scratch): each
# library and test program compiles as one unity file or a few. CORVEXA_PCH: the Qt- and
# GoogleTest-heavy targets precompile the headers most of their files include
# (cmake/pch/), once a tree: every test program uses one precompiled header, every
# library with windows another, every Qt Core library a third (REUSE_FROM), so a
# unity file no longer parses those headers itself. Both are off by default: a
# unity build slows down the rebuild of one edited file. scripts/test uses the
# precompiled headers in every tree. GCC 12 loses the system-header mark of the
# code that comes from one, so a warning in the C++ library's or Qt's inlined code
# (its false -Warray-bounds on a string's "+" is the one seen) fails that tree:
# write the calling code another way.
option(CORVEXA_UNITY "Unity builds of the libraries" OFF)
option(CORVEXA_PCH "Precompiled headers for the Qt and GoogleTest targets" OFF)
# CORVEXA_TEST_FLAGS: compile options of the test programs only, after the build
# type's (scripts/test builds the tests of its optimised tree with -O1: the
# libraries under test keep the build's own level).
set(CORVEXA_TEST_FLAGS "" CACHE STRING "Extra compile options of the test programs")

# CORVEXA_TEST_SHARDS (the sanitizer trees of scripts/test and scripts/tsan): each
# test program runs as that many ctest tests, each one process running its share of
# the program's cases. A sanitized process's start and the leak check at its end
# cost more than most cases, and the sanitizers look at every case as well in a
# shared process. 0 (the default, the plain tree): one ctest test a case, each in a
# process of its own, so every case also holds on its own. CORVEXA_TEST_FILTER: a
# GoogleTest filter for the shards ("-Suite.*" leaves a suite out); "*" by default.
set(CORVEXA_TEST_SHARDS 0 CACHE STRING "Shards of each test program (0: one ctest test a case)")
set(CORVEXA_TEST_FILTER "*" CACHE STRING "GoogleTest filter of the sharded test programs")

# corvexa_pch_target(kind)
# The target that precompiles cmake/pch/ for one kind of user: "core" (Core.h),
# "widgets" (Widgets.h), both for libraries, and "test" (Widgets.h and Test.h) for
# the test programs. A user compiles with the options of its anchor (warnings, the
# fuzzer's flags of the libraries, the tests' flags) and defines at least the
# anchor's macros (QT_CORE_LIB, QT_NO_DEBUG; GTEST_HAS_PTHREAD), as both compilers
# require; -Winvalid-pch on the users makes a header that cannot serve them an
# error under CORVEXA_WERROR rather than a silent slow build.
function(corvexa_pch_target kind)
  set(anchor corvexa_pch_${kind})
  if(TARGET ${anchor})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Precompiles cmake/pch/ for the ${kind} targets.\n")
  add_library(${anchor} OBJECT ${source})
  set_target_properties(${anchor} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${anchor} PRIVATE ${CORVEXA_WARNINGS})
  # Qt Core's target brings the macros every user defines; the headers of the
  # other modules come as include folders only, so that no user lacks a macro.
  target_link_libraries(${anchor} PRIVATE Qt6::Core)
  target_include_directories(${anchor} SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/Core.h)
  if(kind STREQUAL "widgets")
    set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/Widgets.h)
  elseif(kind STREQUAL "test")
    set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/Widgets.h ${PROJECT_SOURCE_DIR}/cmake/pch/Test.h)
    target_link_libraries(${anchor} PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(${anchor} PRIVATE ${CORVEXA_TEST_FLAGS})
  endif()
  if(NOT kind STREQUAL "test")
    target_compile_options(${anchor} PRIVATE ${CORVEXA_LIBRARY_FLAGS})
  endif()
  target_precompile_headers(${anchor} PRIVATE ${headers})
endfunction()

# corvexa_precompile(target LIBS... [TEST])
# Uses the precompiled headers of a test program (TEST) that links Qt or a library of
# ours, of a library that links a widget library, or of one that links Qt Core. A
# Qt-free target (resample and its tests) gets none: Qt's headers would make its
# names "slots" and "signals" keywords.
function(corvexa_precompile target)
  if(NOT CORVEXA_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  set(libs "${ARG_UNPARSED_ARGUMENTS}")
  if(ARG_TEST AND libs MATCHES "Qt6::|corvexa_")
    set(kind test)
  elseif(libs MATCHES "Qt6::Widgets|corvexa_(controls|viewer|connect|config|app)(;|$)")
    set(kind widgets)
  elseif(libs MATCHES "Qt6::|corvexa_(platform|core|media|config_model|viewer_model|connect_model|guisupport|skin|testfakes_devsim)(;|$)")
    set(kind core)
  else()
    return()
  endif()
  corvexa_pch_target(${kind})
  target_precompile_headers(${target} REUSE_FROM corvexa_pch_${kind})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# corvexa_library(name SOURCES ... [LIBS ...])
# A static library of one source folder; its folder's parent is on the include path,
# so code includes "core/AppKernel.h", "platform/Event.h" and so on.
function(corvexa_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CORVEXA_WARNINGS})
  target_compile_options(${name} PRIVATE ${CORVEXA_LIBRARY_FLAGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(CORVEXA_UNITY)
    # One unity file a library (besides the files that compile on their own): each
    # unity file loads the precompiled header and compiles the inline code its files
    # share once more, which cost the plain tree's libraries a third more time in
    # batches of eight.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  corvexa_precompile(${name} ${ARG_LIBS})
endfunction()

# corvexa_test(name SOURCES ... [LIBS ...] [LABELS label] [LOOPBACK_NAMESPACE])
# A GoogleTest executable; every test runs offscreen, finds its fixtures through
# CORVEXA_TEST_DATA and may reach loopback only (tests/fakes/NetworkGuard.cpp).
# Its tests carry one label: the test folder's name (platform, core, media, ...)
# unless LABELS gives another; scripts/test picks the ThreadSanitizer run by label.
# LOOPBACK_NAMESPACE: the program runs in a network namespace with loopback only
# (cmake/loopback-netns), for the tests of the guard that aim off the machine.
function(corvexa_test name)
  cmake_parse_arguments(ARG "LOOPBACK_NAMESPACE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  get_filename_component(label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(ARG_LABELS)
    set(label ${ARG_LABELS})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${CORVEXA_WARNINGS} ${CORVEXA_TEST_FLAGS})
  target_compile_definitions(${name} PRIVATE
    CORVEXA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    CORVEXA_BIN_DIR="${CORVEXA_BIN_DIR}")
  # Every test program keeps to loopback and never asks a name server.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvexa_test_network_guard GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(TARGET corvexa_test_tsan_qt)
    target_link_libraries(${name} PRIVATE corvexa_test_tsan_qt)
  endif()
  if(ARG_LOOPBACK_NAMESPACE)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/loopback-netns)
  endif()
  if(CORVEXA_UNITY)
    # One unity file a test program, as a library: each unity file pays GCC's
    # instantiation of what the precompiled GoogleTest and Qt headers leave pending
    # (two seconds a file in the plain tree).
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  list(REMOVE_ITEM ARG_LIBS corvexa_resample)
  corvexa_precompile(${name} ${ARG_LIBS} TEST)
  if(CORVEXA_TEST_SHARDS GREATER 0)
    # Shards: each one process running every CORVEXA_TEST_SHARDS-th case of the
    # program (GoogleTest's own sharding), its name the program's and the shard's.
    math(EXPR last "${CORVEXA_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}/shard${shard} COMMAND ${name})
      set_tests_properties(${name}/shard${shard} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${CORVEXA_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};GTEST_FILTER=${CORVEXA_TEST_FILTER}"
        TIMEOUT 900 LABELS ${label})
    endforeach()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${label})
  endif()
endfunction()

# corvexa_guard_programs(folder)
# Links the network guard (tests/fakes/NetworkGuard.cpp: loopback only, no name
# server) into every program declared under folder and its subfolders that does
# not link it yet: the screenshot tools beside the tests, every benchmark.
function(corvexa_guard_programs folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND NOT "corvexa_test_network_guard" IN_LIST libs)
      target_link_libraries(${target} PRIVATE corvexa_test_network_guard)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subfolders)
    corvexa_guard_programs(${sub})
  endforeach()
endfunction()
