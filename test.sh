#!/usr/bin/env bash
# Installs what is missing, builds with all cores and runs every test through CTest.
#   QARN_SLOW=1 ./test.sh   also runs the slow tests.
#   BUILD_DIR=dir ./test.sh builds into another folder (default: build).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
build=${BUILD_DIR:-build}
jobs=$(nproc)
# A compiler cache, when the machine has one, makes rebuilds of other folders cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DQARN_CHECKS=ON "${launcher[@]}" ${CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

exclude='x11'
[ "${QARN_SLOW:-0}" = 1 ] || exclude='x11|slow'
cd "$build"
# Tests that need a display run under a virtual X server, apart from the rest.
if ctest -N -L x11 | grep -q 'Total Tests: [1-9]'; then
  if [ "${QARN_SLOW:-0}" = 1 ]; then labels=(-L x11); else labels=(-L x11 -LE slow); fi
  xvfb-run -a -s '-screen 0 1280x1024x24' ctest --output-on-failure -j "$jobs" "${labels[@]}"
fi
ctest --output-on-failure -j "$jobs" -LE "$exclude"
