#!/usr/bin/env bash
# Runs ctest with the arguments given, then prints the run's wall time and
# its ten slowest tests, so that a test creeping toward its time-out is seen
# before it fails. Exits with ctest's status.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s%N)
ctest "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
end=$(date +%s%N)
echo "CTest run (${*}): $(( (end - start) / 1000000000 )).$(( (end - start) / 100000000 % 10 )) s of wall time"
echo "Its slowest tests (seconds):"
sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec *$/\2 \1/p' "$log" |
  sort -rn | head -10 | sed 's/^/  /'
exit "$status"
