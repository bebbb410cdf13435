# Shared build rules of the project's libraries and tests.

set(QARN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${QARN_CMAKE_DIR}/QarnFuzzReach.cmake)

# The sanitizer builds make the library objects with one precompiled header
# of the standard headers most files include: a tenth off each object. The
# plain build does without, so that it still finds a file that forgot an
# include.
set(QARN_LIBRARY_PCH OFF)
if(QARN_SANITIZE OR QARN_SANITIZE_THREAD)
  set(QARN_LIBRARY_PCH ON)
endif()

# Of the SOURCES, the files that include the X11 headers are built alone in
# the unity build (see CMakeLists.txt): those headers define macros named as
# our members and types (KeyPress, Display, None, Bool), which would break
# the other files of their batch. A file that includes them directly, or
# through the project's headers that do, is found by its include lines.
#
# The files of QARN_UNITY_ALONE (paths from the source root) are built alone
# too: they define in their own scope a name that another file of their
# target defines as well. A new clash stops the build; renaming one of the
# two, or sharing the one piece of code, is the mend, and this list the
# stopgap.
set(QARN_UNITY_ALONE
    print/program/flowchart_form.cpp
    print/program/text_cells.cpp
    print/qarn_style.cpp
    remote/tests/remote_client_test.cpp)
function(qarn_unity_alone)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST QARN_UNITY_ALONE)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    file(STRINGS ${src} x11 LIMIT_COUNT 1 REGEX
         "^#include [<\"](X11/|platform/vcl/x11_internal\\.h|platform/vcl/tests/x11_support_impl\\.h|app/tests/kestro_desktop\\.h)")
    if(x11)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# In the unity build a library's batches are its own: each holds files of
# one folder (at most CMAKE_UNITY_BUILD_BATCH_SIZE) and is named after the
# target. The layer check (scripts/check_layers.py) finds a batch's files
# through the file that includes them and places the batch in their folder,
# and it refuses an archive that holds two objects of one name, as the
# library's batches and those of its counted files would be, both numbered
# from 0.
function(qarn_unity_batches target)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(folders)
  set(batches 0)
  foreach(src ${ARGN})
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    get_filename_component(folder ${src} DIRECTORY)
    list(FIND folders ${folder} at)
    if(at EQUAL -1)
      list(LENGTH folders at)
      list(APPEND folders ${folder})
      set(count_${at} 0)
    endif()
    math(EXPR full "${count_${at}} % ${CMAKE_UNITY_BUILD_BATCH_SIZE}")
    if(full EQUAL 0)
      set(batch_${at} ${target}_${batches})
      math(EXPR batches "${batches} + 1")
    endif()
    math(EXPR count_${at} "${count_${at}} + 1")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${batch_${at}})
  endforeach()
endfunction()

# The libraries that a layer check (scripts/check_layers.py) reads file by
# file are made file by file in the unity build too: a batch settles the uses
# between its files inside one object, where the check cannot see them, and
# joins files of different heights, which then seem to use another batch and
# be used by it. The thread checker's build runs only its own tests
# (scripts/tsan.sh), no layer check, and keeps its batches.
function(qarn_layers_file_by_file)
  if(QARN_SANITIZE_THREAD)
    return()
  endif()
  # A check may name a library of a folder read after its own: the
  # libraries are set once the whole tree is read.
  foreach(lib ${ARGN})
    cmake_language(EVAL CODE
                   "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL qarn_file_by_file [[${lib}]])")
  endforeach()
endfunction()
function(qarn_file_by_file lib)
  foreach(part ${lib} ${lib}_counted)
    if(TARGET ${part})
      set_target_properties(${part} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()

# Warnings for our own code.
function(qarn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A static library from every .cpp file directly inside the DIRS (tests/
# excluded) less those named in EXCLUDE, plus the files named in SOURCES;
# PIC for one linked into a shared library too.
#   qarn_library(NAME [PIC] [DIRS folders...] [SOURCES files...] [EXCLUDE files...] LIBS ...)
function(qarn_library name)
  cmake_parse_arguments(ARG "PIC" "" "DIRS;SOURCES;EXCLUDE;LIBS" ${ARGN})
  set(sources ${ARG_SOURCES})
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${ARG_EXCLUDE})
  endif()
  if(NOT sources)
    # A library whose first sources are still to come: headers only for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  qarn_unity_alone(${sources})
  # The fuzzers' path counters go only into the code they reach: elsewhere
  # they would guide nothing and add a tenth to each object's build.
  set(counted)
  set(uncounted ${sources})
  if(QARN_FUZZ_IN_TREE)
    foreach(src ${sources})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      get_filename_component(folder ${rel} DIRECTORY)
      if(name IN_LIST QARN_FUZZ_LIBRARIES OR folder IN_LIST QARN_FUZZ_SOURCE_DIRS
         OR rel IN_LIST QARN_FUZZ_SOURCE_FILES OR rel IN_LIST QARN_FUZZ_OWN_LIBRARY_FILES)
        list(APPEND counted ${src})
      endif()
    endforeach()
    if(counted)
      list(REMOVE_ITEM uncounted ${counted})
    endif()
  endif()
  # The counters are a target's flag, not a file's: a file with flags of its
  # own would stay out of the unity build's combined files. The counted files
  # of a library that also has others are an object library of its own,
  # whose objects join the library.
  if(counted AND uncounted)
    add_library(${name} STATIC ${uncounted})
    add_library(${name}_counted OBJECT ${counted})
    qarn_unity_batches(${name} ${uncounted})
    qarn_unity_batches(${name}_counted ${counted})
    set(parts ${name} ${name}_counted)
    target_link_libraries(${name} PRIVATE ${name}_counted)
    # What the folder's own CMakeLists.txt gives the library later serves
    # its counted files too.
    target_compile_definitions(${name}_counted PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}_counted PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  else()
    add_library(${name} STATIC ${sources})
    qarn_unity_batches(${name} ${sources})
    set(parts ${name})
  endif()
  foreach(part ${parts})
    target_include_directories(${part} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_features(${part} PUBLIC cxx_std_20)
    target_link_libraries(${part} PUBLIC ${ARG_LIBS})
    qarn_warnings(${part})
    if(ARG_PIC)
      set_target_properties(${part} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    set(pch qarn_library_pch)
    if(counted AND NOT (part STREQUAL name AND uncounted))
      target_compile_options(${part} PRIVATE -fsanitize=fuzzer-no-link)
      set(pch qarn_library_pch_counted)
    endif()
    if(QARN_LIBRARY_PCH)
      if(ARG_PIC)
        string(APPEND pch _pic)
      endif()
      qarn_library_pch(${pch})
      target_precompile_headers(${part} REUSE_FROM ${pch})
    endif()
  endforeach()
endfunction()

# The library objects' precompiled header PCH (see QARN_LIBRARY_PCH), made
# once with the libraries' own flags (*_counted with the fuzzers' path
# counters, *_pic for PIC libraries); a library's own definitions and
# include folders name nothing in these headers.
function(qarn_library_pch pch)
  if(TARGET ${pch})
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/${pch}.cpp "// The precompiled library header's own object.\n")
  add_library(${pch} OBJECT ${CMAKE_BINARY_DIR}/${pch}.cpp)
  if(pch MATCHES "_pic$")
    set_target_properties(${pch} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  if(pch MATCHES "_counted")
    target_compile_options(${pch} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_include_directories(${pch} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_features(${pch} PRIVATE cxx_std_20)
  qarn_warnings(${pch})
  # Without its making time, as the test header (the compiler cache).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${pch} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_precompile_headers(${pch} PRIVATE
    <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <exception> <functional> <map>
    <memory> <mutex> <string> <string_view> <unordered_map> <utility> <vector>)
endfunction()

# Test code is built for a quick build: no optimisation and line tables only
# (the libraries under test keep the build's own flags); in the checked build
# a test file takes half the time it took at -Og.
function(qarn_test_flags target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  qarn_warnings(${target})
endfunction()

# The precompiled header the test programs share: the test framework and the
# standard headers most test files include, made with the test code's flags.
# A test program may add definitions of its own (its data folder, the
# programs it starts): they name nothing in these headers.
function(qarn_test_pch)
  if(TARGET qarn_test_pch)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/qarn_test_pch.cpp "// The precompiled test header's own object.\n")
  add_library(qarn_test_pch OBJECT ${CMAKE_BINARY_DIR}/qarn_test_pch.cpp)
  target_link_libraries(qarn_test_pch PRIVATE GTest::gmock GTest::gtest)
  qarn_test_flags(qarn_test_pch)
  # Without its making time in it, the header is the same file on every
  # build, so the compiler cache can serve the files that use it (with the
  # sloppiness the build scripts set).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(qarn_test_pch PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_precompile_headers(qarn_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cstdint>
                            <cstdio> <cstring> <filesystem> <fstream> <functional> <map> <memory>
                            <set> <sstream> <string> <thread> <utility> <vector>)
endfunction()

# The test programs of DIR/*_test.cpp, linked with LIBS: one program for the
# files of a kind rather than one per file, since every program links the
# large static libraries again (and the build does so three times).
#   PREFIX_tests          the plain files, labelled PREFIX;
#   PREFIX_x11_tests      *_x11_test.cpp: need a display, label "x11", and
#                         take turns on it (they share its pointer and focus);
#   PREFIX_slow_tests     *_slow_test.cpp: label "slow" (out of the default run);
#   PREFIX_x11_slow_tests *_x11_slow_test.cpp: slow cases that start an X
#                         server of their own (PrivateDisplay): label "slow"
#                         and the display's turn;
#   PREFIX[_x11]_serial_tests  the files named under SERIAL (stems, e.g.
#                         foo_test): they measure real time, which other tests
#                         running beside them would stretch, so they run alone;
#   PREFIX_<stem>         the files named under ALONE: they set the process
#                         up in a way of their own (a window backend of their
#                         own), which the other files' set-up would undo.
# THREADED names the files (stems) whose tests are the ones the
# ThreadSanitizer build runs for a library whose other tests have no threads:
# in that build only they are compiled, the rest would be built for nothing.
# Each test suite of a program is one CTest test ("program.Suite"), whose
# tests run in one process (`ctest -R` picks suites; the program's own
# `--gtest_filter` picks single tests).
# qarn_test_program gives the program that holds a file.
function(qarn_tests prefix dir)
  if(NOT QARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;SERIAL;ALONE;THREADED" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  qarn_test_pch()
  set(programs)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    if(QARN_SANITIZE_THREAD AND ARG_THREADED AND NOT stem IN_LIST ARG_THREADED)
      continue()
    endif()
    set(kind "")
    if(stem MATCHES "_x11_slow_test$")
      set(kind "_x11_slow")
    elseif(stem MATCHES "_x11_test$")
      set(kind "_x11")
    elseif(stem MATCHES "_slow_test$")
      set(kind "_slow")
    endif()
    if(stem IN_LIST ARG_SERIAL)
      string(APPEND kind "_serial")
    endif()
    set(exe ${prefix}${kind}_tests)
    if(stem IN_LIST ARG_ALONE)
      set(exe ${prefix}_${stem})
    endif()
    if(NOT exe IN_LIST programs)
      list(APPEND programs ${exe})
      set(sources_${exe})
      set(kind_${exe} ${kind})
    endif()
    list(APPEND sources_${exe} ${src})
    set_property(GLOBAL PROPERTY QARN_TEST_PROGRAM_${prefix}_${stem} ${exe})
  endforeach()
  foreach(exe ${programs})
    add_executable(${exe} ${sources_${exe}})
    qarn_unity_alone(${sources_${exe}})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE QARN_TEST_DATA="${dir}/data")
    qarn_test_flags(${exe})
    # One precompiled test framework header serves every test program: made
    # once, it takes a third off each test file's build (made per program,
    # it cost more than it saved).
    target_precompile_headers(${exe} REUSE_FROM qarn_test_pch)
    # One label per test: the suites' properties are passed on as single
    # words, so none can carry a list.
    set(kind ${kind_${exe}})
    set(properties LABELS ${prefix})
    if(kind MATCHES "^_x11_slow")
      set(properties LABELS slow RESOURCE_LOCK x11_display)
      target_link_libraries(${exe} PRIVATE qarn_test_display)
    elseif(kind MATCHES "^_x11")
      set(properties LABELS x11 RESOURCE_LOCK x11_display)
      target_link_libraries(${exe} PRIVATE qarn_test_display)
    elseif(kind MATCHES "^_slow")
      set(properties LABELS slow)
    endif()
    if(kind MATCHES "_serial$")
      list(APPEND properties RUN_SERIAL TRUE)
    endif()
    qarn_test_suites(${exe} "${properties}")
  endforeach()
endfunction()

# Registers one CTest test per test suite of the test program EXE, found by
# listing its tests once it is linked (cmake/QarnSuites.cmake), with the
# test PROPERTIES.
function(qarn_test_suites exe properties)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  add_custom_command(
    TARGET ${exe} POST_BUILD
    BYPRODUCTS ${suites}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${exe} -DEXE=$<TARGET_FILE:${exe}> -DOUT=${suites}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} "-DPROPERTIES=${properties}"
            -P ${QARN_CMAKE_DIR}/QarnSuites.cmake
    VERBATIM)
  # CTest reads the list through this file, which stands in for a program
  # not built yet with a test that fails and says so.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS [==[${suites}]==])\n"
       "  include([==[${suites}]==])\n"
       "else()\n"
       "  add_test([==[${exe}_NOT_BUILT]==] [==[${exe}_NOT_BUILT]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Sets VAR to the test program that holds PREFIX's file STEM.cpp (as
# qarn_tests named it), or to "" when there is none (tests not built).
function(qarn_test_program var prefix stem)
  get_property(exe GLOBAL PROPERTY QARN_TEST_PROGRAM_${prefix}_${stem})
  if(exe AND TARGET ${exe})
    set(${var} ${exe} PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()
