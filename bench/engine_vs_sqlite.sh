#!/usr/bin/env bash
# Runs the archive engine beside SQLite (engine_vs_sqlite_bench) and prints
# the ratio of each figure, ours divided by SQLite's. Each figure that is
# "first in a process" runs alone in a fresh process, ours and SQLite's
# alternately; the warm load and the SQL statements share one. The loads and
# the selects read every field of every row. The load of four million rows
# gives its time against the load of one million (linear growth is 4x).
# The figures come from a release build without the invariant checks (the
# test build evaluates them on every row), made in build-bench unless
# another folder is given. RUNS=n repeats the whole set n times and prints
# the minimum and the median of each ratio.
# Usage: [RUNS=n] bench/engine_vs_sqlite.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
if [ -z "${1:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQARN_CHECKS=OFF -DQARN_BUILD_FUZZ=OFF >/dev/null
  cmake --build "$build" -j 4 --target engine_vs_sqlite_bench >/dev/null
fi
bin="$build/bench/engine_vs_sqlite_bench"
[ -x "$bin" ] || { echo "no $bin: build the target engine_vs_sqlite_bench first" >&2; exit 1; }
if grep -q '^QARN_CHECKS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "note: $build evaluates the invariant checks; its figures are slower than a release" >&2
fi

work="$(mktemp -d /tmp/qarn_engine_vs_sqlite_XXXXXX)"
trap 'rm -rf "$work"' EXIT
export QARN_BENCH_DIR="$work" QARN_BENCH_BIG=1
runs="${RUNS:-1}"

run() {  # run NAME FILTER: one process, its figures into NAME.json
  "$bin" --benchmark_filter="$2" --benchmark_format=json --benchmark_out="$work/$1.json" \
    --benchmark_out_format=json >/dev/null
}

echo "machine: $(nproc) cores, $(uptime | sed 's/.*load/load/')"
run prepare '^BM_Prepare/'
for n in $(seq "$runs"); do
  mkdir -p "$work/run$n"
  for name in LoadFirst_Qarn/1000000 LoadFirst_Sqlite/1000000 LoadFirst_Qarn/4000000 LoadFirst_Sqlite/4000000 \
    Append_Qarn Append_Sqlite Memory_Qarn Memory_Sqlite; do
    run "run$n/${name//\//_}" "^BM_$name/"
  done
  run "run$n/shared" '^BM_(LoadWarm|Update|OrderBy|WhereTwo|Contains)_'
done
echo "after: $(uptime | sed 's/.*load/load/')"

python3 - "$work" "$runs" <<'PY'
import glob, json, statistics, sys

def figures_of(folder):
    figures = {}
    for path in glob.glob(folder + "/*.json"):
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                parts = b["name"].split("/")
                key = parts[0][3:]
                if len(parts) > 1 and parts[1].isdigit() and parts[1] != "1000000":
                    key += "@" + parts[1]
                figures[key] = b
    return figures

def ms(figures, name):
    b = figures[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale

rows = [
    ("load of 10^6 small rows + every field, first", "LoadFirst"),
    ("the same, warm", "LoadWarm"),
    ("load of 4*10^6 rows + every field, first", "LoadFirst@4000000"),
    ("append 10^6 rows, first in a process", "Append"),
    ("update T set Flags=Timer+1", "Update"),
    ("select * order by Timer,idFrame, every field", "OrderBy"),
    ("where with two conditions, every field", "WhereTwo"),
    ("text contains, every field", "Contains"),
]
runs = [figures_of("%s/run%d" % (sys.argv[1], n + 1)) for n in range(int(sys.argv[2]))]

def show(label, ours, theirs, ratios):
    if len(ratios) == 1:
        print("%-48s %10.1f %10.1f %7.2fx" % (label, ours, theirs, ratios[0]))
    else:
        print("%-48s %10.1f %10.1f %7.2fx %7.2fx" % (label, ours, theirs, min(ratios),
                                                      statistics.median(ratios)))

print("%-48s %10s %10s %8s %8s" % ("work", "ours ms", "SQLite ms", "ratio", "median" if len(runs) > 1 else ""))
for label, key in rows:
    work, _, size = key.partition("@")
    size = "@" + size if size else ""
    ours = [ms(f, work + "_Qarn" + size) for f in runs]
    theirs = [ms(f, work + "_Sqlite" + size) for f in runs]
    show(label, statistics.median(ours), statistics.median(theirs), [o / t for o, t in zip(ours, theirs)])
big = [ms(f, "LoadFirst_Qarn@4000000") / ms(f, "LoadFirst_Qarn") for f in runs]
small = [ms(f, "LoadFirst_Sqlite@4000000") / ms(f, "LoadFirst_Sqlite") for f in runs]
show("load 4*10^6 / 10^6 (ours; SQLite's), linear 4x", statistics.median(big), statistics.median(small), big)
q = [f["Memory_Qarn"] for f in runs]
s = [f["Memory_Sqlite"] for f in runs]
print("%-48s %10s %10s %7.2fx" % ("heap held per row (bytes, blocks)",
      "%.0f B %.2f" % (q[0]["heap_B_per_row"], q[0]["blocks_per_row"]),
      "%.0f B %.2f" % (s[0]["heap_B_per_row"], s[0]["blocks_per_row"]),
      q[0]["heap_B_per_row"] / s[0]["heap_B_per_row"]))
print("%-48s %10.0f %10.0f" % ("peak RSS per row after the first load (bytes)",
      statistics.median(f["LoadFirst_Qarn"]["peak_rss_B_per_row"] for f in runs),
      statistics.median(f["LoadFirst_Sqlite"]["peak_rss_B_per_row"] for f in runs)))
PY
