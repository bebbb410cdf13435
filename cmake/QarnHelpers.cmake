# Shared build rules of the project's libraries and tests.

# Warnings for our own code.
function(qarn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A static library from every .cpp file directly inside the DIRS (tests/
# excluded) less those named in EXCLUDE, plus the files named in SOURCES.
#   qarn_library(NAME [DIRS folders...] [SOURCES files...] [EXCLUDE files...] LIBS ...)
function(qarn_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;SOURCES;EXCLUDE;LIBS" ${ARGN})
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
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  qarn_warnings(${name})
endfunction()

# One test executable per DIR/*_test.cpp, named PREFIX_<file>, linked with LIBS.
# Files named *_x11_test.cpp need a display and carry the label "x11";
# files named *_slow_test.cpp carry the label "slow" (left out of the default run).
# The files named under SERIAL (stems, e.g. foo_test) run alone: they measure
# real time, which other tests running beside them would stretch.
function(qarn_tests prefix dir)
  if(NOT QARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;SERIAL" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE QARN_TEST_DATA="${dir}/data")
    qarn_warnings(${exe})
    # One label per test: the discovered tests' properties cannot carry a list.
    # Tests on a display share its pointer and focus, so they take turns.
    set(properties LABELS ${prefix})
    if(stem MATCHES "_x11_test$")
      set(properties LABELS x11 RESOURCE_LOCK x11_display)
    elseif(stem MATCHES "_slow_test$")
      set(properties LABELS slow)
    endif()
    if(stem IN_LIST ARG_SERIAL)
      list(APPEND properties RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endforeach()
endfunction()
