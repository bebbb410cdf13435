# Runs one fuzzer briefly with a fixed seed: cmake -DFUZZER=... -DWORK=...
# -DCORPUS=... -DSECONDS=... [-DDICT=file] -P run_fuzzer.cmake
# A dictionary is used when its file exists (fuzz/<name>.dict).
#
# New inputs go to WORK (the first corpus folder), so the checked-in corpus
# is only read; crash reproducers land in WORK as well. WORK starts empty so
# that every run explores the same way.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(corpora ${WORK})
if(EXISTS ${CORPUS})
  list(APPEND corpora ${CORPUS})
endif()
set(dict_option)
if(DICT AND EXISTS ${DICT})
  set(dict_option -dict=${DICT})
endif()
# Leaks found while fuzzing are errors, except the one a system library keeps
# for the life of the process (the same list as the sanitizer build's): which
# input first reaches that library depends on how far the run gets.
set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/../scripts/lsan.supp:print_suppressions=0")
execute_process(
  COMMAND ${FUZZER} ${corpora} ${dict_option} -seed=1 -max_total_time=${SECONDS} -timeout=20
          -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
          -artifact_prefix=${WORK}/
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); reproducers in ${WORK}")
endif()
