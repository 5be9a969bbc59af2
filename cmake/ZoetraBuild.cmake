# How the project compiles and links, and how its tests are declared: the linker, precompiled
# outside headers, unity builds of the test executables, and zt_add_gtest, the one place that turns
# an executable into CTest tests with their labels.
include(CheckLinkerFlag)
include(GoogleTest)

# mold links the large test executables several times faster than the default linker. It gathers
# every note into one segment, which the error capture's note walker reads as well as the default
# linker's layout. Asked for, not taken by default, until a whole build and its tests have passed
# with it.
option(ZOETRA_MOLD "Link with mold when it is installed" OFF)
if(ZOETRA_MOLD)
  check_linker_flag(CXX -fuse-ld=mold ZT_HAVE_MOLD)
  if(ZT_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# The test trees link the project's libraries as shared objects: about 170 test executables then
# each carry a few megabytes instead of a static copy of the whole application (gigabytes of disk per
# tree, and most of the link time). The application a person runs stays one static executable.
option(ZOETRA_SHARED_LIBRARIES "Build the project's own libraries as shared objects (the test trees)" OFF)
if(ZOETRA_SHARED_LIBRARIES)
  set(zt_library_kind SHARED)
else()
  set(zt_library_kind STATIC)
endif()

option(ZOETRA_PCH "Precompile the outside headers most sources include (Qt, GoogleTest, nlohmann-json)" OFF)
# Under clang only the widget tests' header pays (see scripts/test.sh): their batches compile in about
# three quarters of the time with it, while the other kinds' batches compile as fast without theirs.
option(ZOETRA_PCH_WIDGET_TESTS "Precompile the widget tests' outside headers even without ZOETRA_PCH" OFF)
option(ZOETRA_UNITY_TESTS "Compile each test executable's sources in batches (unity build)" OFF)
option(ZOETRA_UNITY_LIBRARIES "Compile the large libraries' sources in batches (unity build)" OFF)
set(ZOETRA_UNITY_LIBRARY_BATCH 8 CACHE STRING "Library sources per unity batch")
# A folder sets ZT_PLAIN_TESTS to build its tests without either: one source at a time, each parsing
# its own headers.
set(ZOETRA_UNITY_BATCH 8 CACHE STRING "Test sources per unity batch")

# The ASan/UBSan tree built by clang, where parts of the project compile unoptimised.
if(ZOETRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(zt_sanitized_by_clang ON)
else()
  set(zt_sanitized_by_clang OFF)
endif()

# A precompiled header reused from elsewhere needs the cache's leave to trust it (the sanitized clang
# tree always makes some: zt_precompile_unoptimised).
if((ZOETRA_PCH OR ZOETRA_PCH_WIDGET_TESTS OR zt_sanitized_by_clang) AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(zt_ccache ${CMAKE_CXX_COMPILER_LAUNCHER})
  set(zt_launcher ${CMAKE_COMMAND} -E env
                  CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${zt_ccache})
  set(CMAKE_C_COMPILER_LAUNCHER ${zt_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${zt_launcher})
endif()

# zt_unity_library(<target>): the library's sources compile in batches, each parsing the Qt and
# standard headers its sources share once. A source that cannot join a batch says so itself
# (SKIP_UNITY_BUILD_INCLUSION).
function(zt_unity_library target)
  if(NOT ZOETRA_UNITY_LIBRARIES)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZOETRA_UNITY_LIBRARY_BATCH})
  # GCC takes every source but a batch's first for a header, and would flag each coroutine frame
  # and class holding a type of a source's unnamed namespace; in a source of its own that is sound.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# zt_precompile(<target> <header>...): the target's C++ sources start from these headers, compiled
# once for it.
function(zt_precompile target)
  if(ZOETRA_PCH)
    zt_precompile_always(${target} ${ARGN})
  endif()
endfunction()

# zt_precompile_always(<target> <header>...): the same whatever ZOETRA_PCH says (the tests' donors
# decide for themselves).
function(zt_precompile_always target)
  set(headers)
  foreach(header ${ARGN})
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

set(zt_std_headers <algorithm> <cmath> <cstdint> <functional> <map> <memory> <mutex> <optional> <string>
                   <string_view> <vector>)
# The outside headers that most sources of a kind include, one list per library they come from.
set(zt_json_headers <nlohmann/json.hpp>)
set(zt_qt_core_headers <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer> <QString>
                       <QTimer> <QUrl> <QVariant>)
set(zt_qt_gui_headers <QColor> <QImage> <QPainter> <QPainterPath> <QRectF>)
set(zt_qt_widget_headers <QApplication> <QHBoxLayout> <QMouseEvent> <QVBoxLayout> <QWidget>)

# A test's own code compiles at -O1 in the optimised builds: the second level costs a fifth more of
# its compile time and buys nothing for code that runs once. The libraries under test keep the
# build's level. The donors of the precompiled headers match, as a header is reused only under the
# flags it was made with.
# Under clang with the sanitizers even -O1 runs the whole inliner over instrumented code, half of a
# test object's compile time there, so the tests' own code is not optimised at all in that tree; the
# libraries under test keep -O1, which is what the sanitized runs spend their time in.
if(zt_sanitized_by_clang)
  set(zt_test_optimisation -O0)
else()
  set(zt_test_optimisation $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endif()
# zt_add_test_kit(<name> <source>...): a static library of helpers that tests link (fixtures, fake
# services, kits that build the objects under test). It is the tests' own code and compiles as theirs
# does; under the sanitizers at -O1 the kit of export projects took 9-10 s against 6 unoptimised.
function(zt_add_test_kit name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${zt_test_optimisation})
endfunction()

# Most of the application's layers, its shell and the SDK are much code that a test steps through a
# few times; under clang with the sanitizers -O1 nearly doubles their compile time for no gain in
# the runs, which wait on Qt, on timers and sockets, on FFmpeg, and on the libraries that keep the
# build's level because the runs compute in them (the engine, and the layers core/CMakeLists.txt
# names). The SDK's and the model's tests ran about as long at -O0 (the SDK's delivery test a few
# CPU-seconds longer, its io test shorter). The SDK's fuzz targets run a third to a fifth as many
# inputs in their ten seconds, still thousands each, every seed and its near mutations; a long
# fuzzing run by hand is better served by a tree of its own.
if(zt_sanitized_by_clang)
  set(zt_unoptimised_when_sanitized -O0)
else()
  set(zt_unoptimised_when_sanitized)
endif()

# zt_precompile_unoptimised(<target> <header>...): unoptimised, a compile is mostly the parsing of the
# outside headers; a library of many batches or sources (the views, the model, the shell) parses these
# once. A batch of the views took 12-16 s with them precompiled against 15-20 s without, a source of
# the shell 2-7 s against 3-9 s; the header itself costs about 5 s, as much as it saves a library of
# one batch.
function(zt_precompile_unoptimised target)
  if(zt_unoptimised_when_sanitized)
    zt_precompile_always(${target} ${ARGN})
  endif()
endfunction()

# Donors of the tests' precompiled headers: one per kind of test (engine, SDK, application), each
# linked with only what every test of its kind has, so that a test's own definitions add to the
# header's and never contradict them. WIDGETS marks the widget tests' donor (ZOETRA_PCH_WIDGET_TESTS).
function(zt_test_pch_donor name)
  cmake_parse_arguments(PARSE_ARGV 1 donor "WIDGETS" "" "LIBRARIES;HEADERS")
  if(NOT (ZOETRA_PCH OR (donor_WIDGETS AND ZOETRA_PCH_WIDGET_TESTS)) OR ZT_PLAIN_TESTS OR TARGET ${name})
    return()
  endif()
  # A C source too: a test with C files among its sources reuses the C header as well.
  foreach(extension c cpp)
    set(source ${CMAKE_BINARY_DIR}/zt_pch/${name}.${extension})
    file(CONFIGURE OUTPUT ${source} CONTENT "/* The precompiled headers' own translation unit. */\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_compile_options(${name} PRIVATE ${zt_test_optimisation})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${donor_LIBRARIES})
  zt_precompile_always(${name} <gtest/gtest.h> <gmock/gmock.h> ${zt_std_headers} ${donor_HEADERS})
  target_precompile_headers(${name} PRIVATE $<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>)
endfunction()

# zt_add_gtest(<target> [PCH <donor>] [WITHOUT_QT] [LABELS <label>...] [ENVIRONMENT <VAR=value>...]
#              [PROPERTIES <name> <value>...])
# Registers the tests of a GoogleTest executable; WITHOUT_QT says it links no Qt (see
# ZOETRA_TEST_EACH_CASE). Labels choose the trees and runs that include it:
#   tsan   also built and run under ThreadSanitizer (threaded code); the target `tsan_tests` builds
#          every such executable
#   xvfb   needs a real X server: the test command runs these under its own Xvfb, one at a time;
#          without DISPLAY every test of the executable skips
#   waits  mostly waits on the executables it starts: the test command runs these one at a time
#          beside the others, without a display
function(zt_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 test "WITHOUT_QT" "PCH" "LABELS;ENVIRONMENT;PROPERTIES")
  if(ZOETRA_UNITY_TESTS AND NOT ZT_PLAIN_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZOETRA_UNITY_BATCH})
  endif()
  # Without ZOETRA_PCH a test reuses its kind's header only where the tree made one already.
  if(test_PCH AND NOT ZT_PLAIN_TESTS)
    if(ZOETRA_PCH OR TARGET ${test_PCH})
      target_precompile_headers(${target} REUSE_FROM ${test_PCH})
    endif()
  endif()
  if("xvfb" IN_LIST test_LABELS)
    set(needs_display ${PROJECT_SOURCE_DIR}/core/tests/Support/NeedsDisplay.cpp)
    target_sources(${target} PRIVATE ${needs_display})
    set_source_files_properties(${needs_display} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if("tsan" IN_LIST test_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZT_TSAN_TARGETS ${target})
  endif()
  set(without_qt)
  if(test_WITHOUT_QT)
    set(without_qt WITHOUT_QT)
  endif()
  zt_register_gtest(${target} ${without_qt} LABELS ${test_LABELS} ENVIRONMENT ${test_ENVIRONMENT} PROPERTIES
                    ${test_PROPERTIES})
endfunction()

# zt_add_wayland_test(<target> [NAME <test name>] [FILTER <gtest filter>] [ENVIRONMENT <VAR=value>...]):
# one ctest test that runs the executable whole, or the cases FILTER leaves, on a headless Wayland
# desktop started for it (scripts/wayland/run-test.sh), labelled wayland; it counts as skipped where
# the desktop could not start. Never one test per case: each would start a desktop of its own. Cases
# that change the desktop for good (an output added: sway cannot remove one) are a test of their own
# under NAME, with the executable's other test leaving them out.
function(zt_add_wayland_test target)
  cmake_parse_arguments(PARSE_ARGV 1 way "" "NAME;FILTER" "ENVIRONMENT")
  target_compile_options(${target} PRIVATE ${zt_test_optimisation})
  set(name ${target})
  if(way_NAME)
    set(name ${way_NAME})
  endif()
  set(filter)
  if(way_FILTER)
    set(filter "--gtest_filter=${way_FILTER}")
  endif()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wayland/run-test.sh $<TARGET_FILE:${target}> ${filter})
  set_tests_properties(${name} PROPERTIES LABELS wayland SKIP_REGULAR_EXPRESSION "needs a Wayland desktop")
  if(way_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${way_ENVIRONMENT}")
  endif()
endfunction()

# A test executable is one ctest test that runs all its cases in one process. A process per case
# paid Qt's, fontconfig's and the sanitizer runtime's start for each of some 2,500 cases, most of the
# time the whole run took. Turn this on to have each case listed and run on its own (ctest -R <case>):
# the ThreadSanitizer tree does, for Qt's global pool (scripts/test.sh says why). An executable
# without Qt (the SDK's) stays one test there all the same: its cases share no pool, and its 370 cases
# one process each took 220 CPU-s against 85 for its executables run whole (eight then).
option(ZOETRA_TEST_EACH_CASE "Register every GoogleTest case as a ctest test of its own" OFF)

# zt_register_gtest(<target> [NAME <test name>] [FILTER <gtest filter>] [WITHOUT_QT] [LABELS <label>...]
#                   [ENVIRONMENT <VAR=value>...] [PROPERTIES <name> <value>...])
# Registers a GoogleTest executable's cases with ctest, under the target's name or NAME, limited to
# FILTER. An executable labelled xvfb counts as skipped when it found no display.
function(zt_register_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 reg "WITHOUT_QT" "NAME;FILTER" "LABELS;ENVIRONMENT;PROPERTIES")
  # Every executable registered here is the tests' own code, those made without zt_add_gtest too.
  target_compile_options(${target} PRIVATE ${zt_test_optimisation})
  set(name ${target})
  if(reg_NAME)
    set(name ${reg_NAME})
  endif()
  if(ZOETRA_TEST_EACH_CASE AND NOT reg_WITHOUT_QT)
    set(filter)
    if(reg_FILTER)
      set(filter TEST_FILTER "${reg_FILTER}")
    endif()
    set(properties ${reg_PROPERTIES})
    if("xvfb" IN_LIST reg_LABELS)
      # GoogleTest reports tests skipped by a global environment as passed; its message says otherwise.
      list(APPEND properties SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]|needs an X display")
    endif()
    if(reg_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${reg_ENVIRONMENT}")
    endif()
    # A case of a table named by its own generator would otherwise carry gtest's dump of its
    # parameter, addresses included, in its name: long, and different from one run to the next.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS ${filter}
                         NO_PRETTY_VALUES PROPERTIES ${properties})
    if(reg_LABELS)
      # Labelled after discovery: the discovery's own property list cannot carry a list of labels.
      set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
      file(CONFIGURE OUTPUT ${labels_file}
           CONTENT "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${reg_LABELS}\")\nendif()\n"
           @ONLY)
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    endif()
    return()
  endif()
  set(arguments)
  if(reg_FILTER)
    set(arguments --gtest_filter=${reg_FILTER})
  endif()
  add_test(NAME ${name} COMMAND ${target} ${arguments})
  if(reg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${reg_PROPERTIES})
  endif()
  if(reg_LABELS)
    set_property(TEST ${name} PROPERTY LABELS ${reg_LABELS})
  endif()
  if(reg_ENVIRONMENT)
    set_property(TEST ${name} PROPERTY ENVIRONMENT ${reg_ENVIRONMENT})
  endif()
  if("xvfb" IN_LIST reg_LABELS)
    set_property(TEST ${name} PROPERTY SKIP_REGULAR_EXPRESSION "needs an X display")
  endif()
endfunction()

# zt_split_test_args(<prefix> <args>...): splits a test helper's arguments into <prefix>_SOURCES,
# <prefix>_LABELS and <prefix>_ENVIRONMENT; the helpers take their sources first, then
# `LABELS tsan xvfb` and `ENVIRONMENT VAR=value...`.
macro(zt_split_test_args prefix)
  cmake_parse_arguments(${prefix} "" "" "LABELS;ENVIRONMENT" ${ARGN})
  set(${prefix}_SOURCES ${${prefix}_UNPARSED_ARGUMENTS})
endmacro()

# zt_group_target(<target> <global property>): a target that builds the executables the property lists.
function(zt_group_target target property)
  get_property(members GLOBAL PROPERTY ${property})
  add_custom_target(${target})
  if(members)
    add_dependencies(${target} ${members})
  endif()
endfunction()

# After every folder is added: one target that builds exactly the executables labelled tsan, and one
# for the fuzz targets (zoetra_fuzz_targets), so that neither tree compiles a library nobody there links.
function(zt_finish_test_targets)
  zt_group_target(tsan_tests ZT_TSAN_TARGETS)
  zt_group_target(fuzz_targets ZT_FUZZ_TARGETS)
endfunction()
