#!/usr/bin/env bash
# One recording tick at 1920x1080 beside ffmpeg's x11grab with mjpeg at the
# same quality, on the same virtual X screen and in the same run. ffmpeg is
# installed here (Debian's package) and nowhere else: the tests do not need
# it. Arguments go to the benchmark (e.g. --benchmark_repetitions=3).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v ffmpeg >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ffmpeg >/dev/null
fi
[ -d build ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target record_tick_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recorder records sound as it records pictures: a file-backed
# microphone and speaker stand in for a sound card.
ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440:duration=120 "$work/mic.wav"
QARN_AUDIO_INPUT="$work/mic.wav" QARN_AUDIO_OUTPUT="$work/speaker.wav" TMPDIR="$work" \
  xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/record_tick_bench "$@"
