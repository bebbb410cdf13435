#!/usr/bin/env bash
# Installs what is missing, builds every program the README shows with all
# cores and starts the lesson program on the current display; without one,
# on a virtual X server.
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
# The programs, not the tests: each README command then works as written.
cmake --build "$build" -j "$(nproc)" --target kestro qarnweb qarndb qarntree orvanteform orvogrid \
  orvantesheet orvante-server pagine grafica diagramma chess

program=$build/app/kestro

# Without a sound card (no ALSA device) the program records silence from a
# file and plays into a file, so lessons can still be recorded and played.
if [ ! -e /dev/snd ] && [ -z "${QARN_AUDIO_INPUT:-}${QARN_AUDIO_OUTPUT:-}" ]; then
  sound=$(mktemp -d "${TMPDIR:-/tmp}/kestro-sound.XXXXXX")
  # A WAV of one silent sample, 16-bit mono 22050 Hz: past its end the
  # file-backed microphone gives silence.
  printf 'RIFF\x26\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x22\x56\x00\x00\x44\xac\x00\x00\x02\x00\x10\x00data\x02\x00\x00\x00\x00\x00' \
    >"$sound/silence.wav"
  export QARN_AUDIO_INPUT=$sound/silence.wav QARN_AUDIO_OUTPUT=$sound/speaker.wav
  echo "No sound card: lessons are recorded without sound, and play their sound into $sound/speaker.wav."
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

echo "No display (DISPLAY is not set): kestro runs headless on a virtual X server (Xvfb)."
echo "Nothing shows on this screen; stop it with Ctrl+C."
exec xvfb-run -a -s '-screen 0 1280x1024x24' "$program" "$@"
