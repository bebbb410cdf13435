#!/usr/bin/env bash
# Installs what is missing, builds the lesson program with all cores and
# starts it on the current display; without one, on a virtual X server.
#   ./run.sh [name=value ...]   the arguments go to the program (-site=<address>)
#   BUILD_DIR=dir ./run.sh      builds into another folder (default: build)
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
build=${BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} "${launcher[@]}" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target kestro

program=$build/app/kestro
if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

echo "No display (DISPLAY is not set): kestro runs headless on a virtual X server (Xvfb)."
echo "Nothing shows on this screen; stop it with Ctrl+C."
exec xvfb-run -a -s '-screen 0 1280x1024x24' "$program" "$@"
