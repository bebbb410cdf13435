#!/usr/bin/env bash
# The programs' timing script takes the build folder it is given as it is:
# without BUILD=1 it configures and builds nothing there, and it asks only
# for what the programs named use (qarndb needs no archive bench).
set -euo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/programs_timing.sh"
work="$(mktemp -d /tmp/qarn_programs_timing_test_XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# A folder that holds qarndb alone (a stand-in that is never run: the check
# stops before any program starts, on what is missing).
mkdir -p "$work/build/platform/db"
printf '#!/bin/sh\nexit 0\n' >"$work/build/platform/db/qarndb"
chmod +x "$work/build/platform/db/qarndb"
chmod -R a-w "$work/build"
cases=(
  # programs | exit status | a part of what it says ("" for none)
  "qarntree|2|not built: $work/build/controls/vcl_db/qarntree"
  "orvogrid|2|$work/build/bench/orvogrid_rows_bench"
  "nosuch|2|unknown program nosuch"
)
for c in "${cases[@]}"; do
  IFS='|' read -r programs status said <<<"$c"
  set +e
  out=$(PROGRAMS="$programs" "$script" "$work/build" 10 2>&1 </dev/null)
  got=$?
  set -e
  [ "$got" = "$status" ] || fail "PROGRAMS=$programs: exit $got, not $status: $out"
  [[ "$out" == *"$said"* ]] || fail "PROGRAMS=$programs said: $out"
  [ ! -e "$work/build/CMakeCache.txt" ] || fail "PROGRAMS=$programs configured the folder"
done
# qarndb alone needs nothing more: its check passes (the run itself is then
# stopped by the missing display tools or goes on; only the check is looked at).
out=$(PROGRAMS=qarndb QARN_PROGRAMS_TIMING_CHECK_ONLY=1 "$script" "$work/build" 10 2>&1 </dev/null) ||
  fail "PROGRAMS=qarndb refused a folder that holds qarndb: $out"
echo ok
