#!/usr/bin/env bash
# Installs what is missing, builds with all cores and runs every test through
# CTest. The build is the checked one: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, so a memory or undefined-behaviour fault fails
# the test that meets it; the fuzzers are built with it and run briefly.
#   QARN_SLOW=1 ./test.sh   also runs the slow tests.
#   PLAIN=1 ./test.sh       tests the plain optimised build instead (g++, the
#                           build that ./run.sh makes; default folder build).
#   BUILD_DIR=dir ./test.sh builds into another folder (default: build-check).
#   STEP=build ./test.sh    only configures and builds; STEP=test only tests
#                           (the build made before).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
jobs=$(nproc)
args=(-G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DQARN_CHECKS=ON)
# A compiler cache, when the machine has one, makes rebuilds of other folders cheap.
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The test files use a precompiled header made in the same build: the
  # cache serves them only when told to trust it.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
if [ "${PLAIN:-0}" = 1 ]; then
  build=${BUILD_DIR:-build}
else
  build=${BUILD_DIR:-build-check}
  args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQARN_SANITIZE=ON)
  # Leaks are errors except the one a system library keeps; undefined
  # behaviour stops the test that meets it (the build itself says so too).
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
fi
step=${STEP:-all}
if [ "$step" != test ]; then
  cmake -S . -B "$build" "${args[@]}" ${CMAKE_ARGS:-}
  cmake --build "$build" -j "$jobs"
fi
[ "$step" != build ] || exit 0

exclude='x11'
[ "${QARN_SLOW:-0}" = 1 ] || exclude='x11|slow'
timed=$PWD/scripts/ctest_timed.sh
cd "$build"
# Tests that need a display run under a virtual X server, apart from the rest.
if ctest -N -L x11 | grep -q 'Total Tests: [1-9]'; then
  if [ "${QARN_SLOW:-0}" = 1 ]; then labels=(-L x11); else labels=(-L x11 -LE slow); fi
  xvfb-run -a -s '-screen 0 1280x1024x24' "$timed" --output-on-failure -j "$jobs" "${labels[@]}"
fi
"$timed" --output-on-failure -j "$jobs" -LE "$exclude"
