#!/usr/bin/env bash
# Runs the archive engine beside SQLite (engine_vs_sqlite_bench) and prints
# the ratio of each figure, ours divided by SQLite's. Each figure that is
# "first in a process" runs alone in a fresh process; the warm load and the
# SQL statements share one. The figures come from a release build without
# the invariant checks (the test build evaluates them on every row), made in
# build-bench unless another folder is given.
# Usage: bench/engine_vs_sqlite.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
if [ -z "${1:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQARN_CHECKS=OFF -DQARN_BUILD_FUZZ=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target engine_vs_sqlite_bench >/dev/null
fi
bin="$build/bench/engine_vs_sqlite_bench"
[ -x "$bin" ] || { echo "no $bin: build the target engine_vs_sqlite_bench first" >&2; exit 1; }
if grep -q '^QARN_CHECKS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "note: $build evaluates the invariant checks; its figures are slower than a release" >&2
fi

work="$(mktemp -d /tmp/qarn_engine_vs_sqlite_XXXXXX)"
trap 'rm -rf "$work"' EXIT
export QARN_BENCH_DIR="$work"

run() {  # run NAME FILTER: one process, its figures into NAME.json
  "$bin" --benchmark_filter="$2" --benchmark_format=json --benchmark_out="$work/$1.json" \
    --benchmark_out_format=json >/dev/null
}

echo "machine: $(nproc) cores, $(uptime | sed 's/.*load/load/')"
run prepare '^BM_Prepare/'
for name in LoadFirst_Qarn LoadFirst_Sqlite Append_Qarn Append_Sqlite Memory_Qarn Memory_Sqlite; do
  run "$name" "^BM_$name/"
done
run shared '^BM_(LoadWarm|Update|OrderBy|WhereTwo|Contains)_'

python3 - "$work" <<'PY'
import glob, json, sys

figures = {}
for path in glob.glob(sys.argv[1] + "/*.json"):
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            figures[b["name"].split("/")[0][3:]] = b

def ms(name):
    b = figures[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale

rows = [
    ("load of 10^6 small rows, first in a process", "LoadFirst"),
    ("the same, warm", "LoadWarm"),
    ("append 10^6 rows, first in a process", "Append"),
    ("update T set Flags=Timer+1", "Update"),
    ("select * from T order by Timer,idFrame", "OrderBy"),
    ("where with two conditions", "WhereTwo"),
    ("text contains", "Contains"),
]
print("%-46s %12s %12s %8s" % ("work", "ours ms", "SQLite ms", "ratio"))
for label, key in rows:
    ours, theirs = ms(key + "_Qarn"), ms(key + "_Sqlite")
    print("%-46s %12.1f %12.1f %7.2fx" % (label, ours, theirs, ours / theirs))
q, s = figures["Memory_Qarn"], figures["Memory_Sqlite"]
print("%-46s %12s %12s %7.2fx" % ("heap held per row (bytes, blocks)",
      "%.0f B %.2f" % (q["heap_B_per_row"], q["blocks_per_row"]),
      "%.0f B %.2f" % (s["heap_B_per_row"], s["blocks_per_row"]),
      q["heap_B_per_row"] / s["heap_B_per_row"]))
print("%-46s %12.0f %12.0f" % ("peak RSS per row after the first load (bytes)",
      figures["LoadFirst_Qarn"]["peak_rss_B_per_row"], figures["LoadFirst_Sqlite"]["peak_rss_B_per_row"]))
PY
