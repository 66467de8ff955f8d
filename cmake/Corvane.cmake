# Helpers shared by the subsystem folders.

set(CORVANE_QT_LIBS
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::PrintSupport Qt6::Multimedia
  Qt6::WebEngineCore Qt6::WebEngineWidgets Qt6::WebChannel)

# Precompiled Qt headers keep a clean build fast on two cores. One header is
# made once, by a small target of its own, and every other target reuses it:
# a precompiled header is about 300 MB, too much to have one per target.
add_library(corvane_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_owner.cpp)
target_link_libraries(corvane_pch PUBLIC ${CORVANE_QT_LIBS})
target_precompile_headers(corvane_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/qt_pch.h)
function(corvane_pch target)
  target_precompile_headers(${target} REUSE_FROM corvane_pch)
endfunction()

# Every .cpp and .h below a folder, except program mains (main.cpp).
function(corvane_sources out dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A subsystem folder builds one static library from all its sources.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  corvane_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    # A subsystem with no code yet still gives the link group a library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// ${name}: no sources yet\n")
    list(APPEND sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${CORVANE_QT_LIBS} ${ARG_LINKS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(cpp)
    corvane_pch(${name})
  endif()
endfunction()

# Test code is compiled with -O1: a test file then takes about a third less
# processor time to compile (measured: 20 s against 30 s for ProfileTest.cpp)
# and the tests run as fast; the code under test keeps the build's level.
function(corvane_test_optimisation target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# Tests of one subsystem: tests/<name>/*.cpp form the executable <name>_tests
# run on the offscreen platform; tests/<name>/*_gui.cpp form <name>_gui_tests,
# labelled "gui", each test on an Xvfb display of its own (the launcher
# tests/support/own-display), so that they run in parallel like the rest.
# Each test case is one CTest test, unless PROCESSES n is given: then the
# cases of each executable are split into n CTest tests (<exe>/<i>, one
# process each, GoogleTest's sharding), so that the program's and the page
# engine's start is paid n times, not once per case (platform_tests: about
# 10 s of processor time in one process, 64 s as a process per case). Only
# for executables whose tests leave nothing behind for the next one.
# APART names files compiled on their own, outside the unity batches (test
# files that define a same-named helper of their own).
function(corvane_tests name)
  cmake_parse_arguments(ARG "GUI_ONE_AT_A_TIME" "PROCESSES" "LINKS;APART" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(gui ${sources})
  list(FILTER gui INCLUDE REGEX "_gui\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_gui\\.cpp$")
  foreach(kind plain gui)
    if(kind STREQUAL "plain")
      set(files ${sources})
      set(exe ${name}_tests)
      set(labels ${name})
    else()
      set(files ${gui})
      set(exe ${name}_gui_tests)
      # A list does not survive test discovery: one label each.
      set(labels gui)
    endif()
    if(NOT files)
      continue()
    endif()
    add_executable(${exe} ${files})
    foreach(file ${ARG_APART})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE testsupport ${ARG_LINKS} GTest::gtest GTest::gmock Qt6::Test)
    target_compile_definitions(${exe} PRIVATE
      CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    corvane_pch(${exe})
    corvane_test_optimisation(${exe})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # In a unity batch a test file is no longer the main file, and GCC
      # then warns about each test of a fixture kept in its anonymous
      # namespace (the batch is one file: nothing can refer to it).
      target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
    endif()
    if(kind STREQUAL "gui")
      set_target_properties(${exe} PROPERTIES
        CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/own-display)
    endif()
    if(ARG_PROCESSES)
      math(EXPR last "${ARG_PROCESSES} - 1")
      foreach(shard RANGE ${last})
        add_test(NAME ${exe}/${shard} COMMAND ${exe})
        set_tests_properties(${exe}/${shard} PROPERTIES
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_PROCESSES};GTEST_SHARD_INDEX=${shard}"
          LABELS "${labels}" TIMEOUT 600)
      endforeach()
    else()
      set(lock)
      if(kind STREQUAL "gui" AND ARG_GUI_ONE_AT_A_TIME)
        # Tests that drive drags and gestures through the X server: several
        # of them at once on a busy machine lose drags that one alone never
        # loses. The lock keeps them apart from each other only.
        set(lock RESOURCE_LOCK ${exe})
      endif()
      # Parameterized cases are named by their index: their values' bytes
      # (padding included) would name them anew at each discovery.
      gtest_discover_tests(${exe}
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" TIMEOUT 300 ${lock})
    endif()
  endforeach()
endfunction()
