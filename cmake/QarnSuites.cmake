# Run after a test program is linked: lists its tests and writes OUT, a CTest
# file with one test per test suite of the program, named PROGRAM.Suite and
# run as `PROGRAM --gtest_filter=Suite.*` in WORKDIR, with PROPERTIES.
#   cmake -DPROGRAM=name -DEXE=path -DOUT=file -DWORKDIR=dir
#         "-DPROPERTIES=LABELS;x;..." -P QarnSuites.cmake
# A suite's tests share one process: starting a process costs more than most
# tests do, most of all under the sanitizers.
execute_process(COMMAND ${EXE} --gtest_list_tests
                WORKING_DIRECTORY ${WORKDIR}
                TIMEOUT 60
                RESULT_VARIABLE result
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line starts at the left edge and ends in a dot, or in a dot and a
# comment for typed suites; its tests follow, indented. Other lines (what
# gtest_main prints first) are neither.
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    set(name ${PROGRAM}.${suite})
    string(APPEND content
           "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]")
    # A display suite that runs wholly on an X server of its own (a private
    # display: the suites named *OnADesktop, and PrivateDisplay's own) does
    # not take turns on the shared one.
    set(properties ${PROPERTIES})
    if(suite MATCHES "(OnADesktop|^PrivateDisplay)$")
      list(REMOVE_ITEM properties RESOURCE_LOCK x11_display)
    endif()
    # The suites that wait in real time for tens of seconds start first, so
    # that the others run beside them: without the timings of an earlier run
    # (a new build folder, as in CI) CTest starts the tests in the order
    # declared, and these come last.
    if(suite MATCHES "^(KestroForm|KestroFormDownloads|KestroFormRecording|KestroLongSound|KestroOnADesktop|ArchiveServerAttack|ArchiveServer|ArchiveServerBudget|ArchiveServerTurns|Transfers|RowArena|TextServer)$")
      list(APPEND properties COST 1000)
    endif()
    foreach(word IN LISTS properties)
      string(APPEND content " [==[${word}]==]")
    endforeach()
    string(APPEND content ")\n")
  endif()
endforeach()
file(WRITE ${OUT} "${content}")
