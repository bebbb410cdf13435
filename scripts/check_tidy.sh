#!/usr/bin/env bash
# Runs the clang-tidy checks of .clang-tidy over every C++ source of the tree
# (the compile database of the build, plus the fuzz targets, which the main
# build does not compile).
#   scripts/check_tidy.sh [REGEX...]        fails on any finding
#   scripts/check_tidy.sh --fix [REGEX...]  applies the fix-its, then clang-format
# REGEX limits the run to matching source paths; HEADER_FILTER, a regex on
# header paths, limits where findings in headers are reported and fixed
# (default: .clang-tidy's, every folder of the tree). BUILD_DIR picks the
# build whose compile_commands.json is read (default: build); it is configured
# when missing. JOBS sets the parallel runs (default: all cores). --fix
# clang-formats only the files the fixes changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fix=()
if [ "${1:-}" = --fix ]; then
  fix=(-fix)
  shift
fi
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
command -v run-clang-tidy >/dev/null || { echo "clang-tidy is missing (scripts/deps.sh installs it)"; exit 1; }
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi

# The fuzz targets are compiled by clang in a build of their own: give them a
# database of their own, with the flags the tree's code needs.
fuzzdb=$(mktemp -d)
trap 'rm -rf "$fuzzdb"' EXIT
python3 - "$root" "$build/compile_commands.json" "$fuzzdb/compile_commands.json" <<'PY'
import glob, json, os, sys
root, main_db, out = sys.argv[1:]
entries = [e for e in json.load(open(main_db))
           if not os.path.realpath(e["file"]).startswith(os.path.realpath(root) + "/build")]
for f in sorted(glob.glob(os.path.join(root, "fuzz", "*_fuzz.cpp"))):
    entries.append({"directory": root, "file": f,
                    "command": f"clang++ -std=c++20 -I{root} -c {f}"})
json.dump(entries, open(out, "w"), indent=1)
PY

patterns=("$@")
[ ${#patterns[@]} -gt 0 ] || patterns=("$root/")
headers=()
[ -z "${HEADER_FILTER:-}" ] || headers=(-header-filter "$HEADER_FILTER")
# What the sources are before the fixes, to format exactly the files they change.
sums() { git ls-files -z -co --exclude-standard -- '*.cpp' '*.h' | xargs -0 md5sum; }
[ ${#fix[@]} -eq 0 ] || sums >"$fuzzdb/before.txt"
status=0
run-clang-tidy -quiet -p "$fuzzdb" -j "$jobs" "${fix[@]}" "${headers[@]}" "${patterns[@]}" >"$fuzzdb/out.txt" 2>&1 || status=$?
# Findings only, without colours or the counts of warnings in system headers.
sed 's/\x1b\[[0-9;]*m//g' "$fuzzdb/out.txt" | grep -E '(warning|error):' | grep -v 'warnings generated' | sort -u || true
if [ ${#fix[@]} -gt 0 ]; then
  { diff "$fuzzdb/before.txt" <(sums) || true; } | sed -n 's/^> [0-9a-f]*  //p' | xargs -r -d '\n' clang-format -i
  echo "tidy: fixes applied"
  exit 0
fi
[ $status -eq 0 ] || { echo "tidy: findings above"; exit 1; }
echo "tidy: clean"
