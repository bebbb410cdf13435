#!/usr/bin/env bash
# Plays the chess engine against Debian's stockfish at its lowest skill level
# and prints the score. Usage: scripts/chess_match.sh [games] [ms per move]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x /usr/games/stockfish ] || { echo "stockfish is not installed (apt-get install stockfish)"; exit 1; }
cmake -S . -B build-match -G Ninja -DQARN_BUILD_TESTS=OFF -DQARN_BUILD_BENCH=OFF >/dev/null
cmake --build build-match --target chess_match -j4 >/dev/null
exec build-match/chess/chess_match "${1:-20}" "${2:-100}"
