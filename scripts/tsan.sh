#!/usr/bin/env bash
# ThreadSanitizer over the libraries where threads meet: the base library's
# threads and locks, the remote service, sound, the archive component, the
# row arena's page makers and chess. Builds into its own folder (default
# build-tsan) and runs their tests; a data race, a lock misuse or a thread
# leak fails the test that shows it.
#   BUILD_DIR=dir scripts/tsan.sh
#   STEP=build scripts/tsan.sh   only builds; STEP=test only tests.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-tsan}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # As in test.sh: the test files' precompiled header is made in this build.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
step=${STEP:-all}
if [ "$step" != test ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQARN_CHECKS=ON -DQARN_SANITIZE_THREAD=ON \
    -DQARN_BUILD_BENCH=OFF -DQARN_BUILD_FUZZ=OFF "${launcher[@]}"

  # Only the test programs of those libraries are built: the rest of the tree
  # has no threads of its own and would double the build for nothing. The base
  # library's and the record model's programs hold only their thread tests in
  # this build (THREADED in their CMakeLists.txt), the files that run below.
  pattern='^(qarnbase|orvante_record|remote|platform_qarnaudio|orvante_component|chess|chess_controls|chess_program)(_serial)?_tests$'
  mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\([a-z0-9_]*\): phony$/\1/p' |
    grep -E "$pattern" | sort -u)
  # The server program too: a test runs it as a user does.
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" orvante-server
fi
[ "$step" != build ] || exit 0

# Every report fails its test (the exit code says so); second_deadlock_stack
# makes lock-order reports readable.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
timed=$PWD/scripts/ctest_timed.sh
cd "$build"
"$timed" --output-on-failure --no-tests=error -j "$(nproc)" -LE 'x11|slow' \
  -L '^(remote|platform_qarnaudio|orvante_component|chess|chess_controls|chess_program)$'
"$timed" --output-on-failure --no-tests=error -j "$(nproc)" -L '^qarnbase$' -R '\.(Thread|Mutex|ProtectedStrings|TSafeOutput)$'
"$timed" --output-on-failure --no-tests=error -j "$(nproc)" -L '^orvante_record$' -R '\.RowArena$'
