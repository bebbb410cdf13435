#!/usr/bin/env bash
# The data programs as a person meets them, at 10^4, 10^5 and 10^6 rows:
# orvogrid and orvanteform on an archive, qarndb and qarntree on a SQLite
# file, each started on a private Xvfb with openbox and driven with xdotool.
# For each action the table gives the CPU time the program spent on it (all
# its threads, from /proc/PID/task/*/schedstat), from the key until the
# program is idle again; open is from the start, close until it has ended.
# Programs come from a plain release build (build-bench unless another
# folder is given).
# PROGRAMS="orvogrid qarndb" runs only those.
# Usage: [PROGRAMS=...] bench/programs_timing.sh [build folder] [sizes...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQARN_CHECKS=OFF -DQARN_BUILD_FUZZ=OFF >/dev/null
fi
cmake --build "$build" -j 4 --target orvogrid orvanteform qarndb qarntree orvogrid_rows_bench >/dev/null

work="$(mktemp -d /tmp/qarn_programs_timing_XXXXXX)"
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ----- data -----
QARN_BENCH_DIR="$work" "$build/bench/orvogrid_rows_bench" --benchmark_filter='^BM_PrepareArchive/' >/dev/null
for n in "${sizes[@]}"; do
  sqlite3 "$work/rows_$n.db" <<SQL
create table people(id integer primary key, name text, qty integer);
create table node(id integer primary key, name text, parent integer, ord integer);
with recursive k(i) as (select 1 union all select i + 1 from k where i < $n)
insert into people select i, 'Name' || i, i % 100 from k;
insert into node select id, name, case when id <= 100 then 0 else id % 100 + 1 end, id from people;
SQL
done

# ----- a private display with a window manager -----
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 number <&"$fd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# CPU nanoseconds of a process, all its threads.
cpu() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$t" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}
# Waits until the process has used no CPU for 0.6 s (or has ended).
settle() {
  local last now still=0 tries=0
  last=$(cpu "$1")
  while [ $still -lt 3 ] && [ $tries -lt 1200 ] && [ -d /proc/"$1" ]; do
    sleep 0.2
    now=$(cpu "$1")
    if [ $((now - last)) -lt 2000000 ]; then still=$((still + 1)); else still=0; fi
    last=$now
    tries=$((tries + 1))
  done
}
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
# act PID KEYS...: CPU of the keys until idle, in ms (less the idle polls).
act() {
  local pid=$1 before after
  shift
  before=$(cpu "$pid")
  for k in "$@"; do
    case "$k" in
      type:*) xdotool type --delay 0 "${k#type:}" ;;
      *) xdotool key --delay 0 "$k" ;;
    esac
  done
  settle "$pid"
  after=$(cpu "$pid")
  ms $((after - before))
}

declare -A table
run() {  # run NAME SIZE SCROLLKEY EDIT ADD DELETE -- COMMAND...
  local name=$1 n=$2 last=$3 edit=$4 add=$5 del=$6
  shift 7
  echo "$name at $n rows" >&2
  # time(1) gives the CPU of the whole run once the program has ended.
  /usr/bin/time -f "%U %S" -o "$work/cpu" "$@" >/dev/null 2>&1 &
  local timer=$! pid=""
  for _ in $(seq 100); do
    pid=$(pgrep -P "$timer" | head -1 || true)
    [ -n "$pid" ] && break
    sleep 0.05
  done
  local win=""
  for _ in $(seq 600); do
    win=$(xdotool search --onlyvisible --name . 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  settle "$pid"
  table[$name,$n,open]=$(ms "$(cpu "$pid")")
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  table[$name,$n,last]=$([ "$last" = - ] && echo - || act "$pid" $last)
  local pages=()
  for _ in $(seq 50); do pages+=(Next); done
  table[$name,$n,pages]=$(act "$pid" ctrl+Home "${pages[@]}")
  table[$name,$n,edit]=$([ "$edit" = - ] && echo - || act "$pid" $edit)
  table[$name,$n,add]=$([ "$add" = - ] && echo - || act "$pid" $add)
  table[$name,$n,delete]=$([ "$del" = - ] && echo - || act "$pid" $del)
  local before
  before=$(cpu "$pid")
  xdotool key ctrl+q
  for _ in $(seq 300); do
    [ -d /proc/"$pid" ] || break
    sleep 0.1
  done
  if [ -d /proc/"$pid" ]; then
    # Still open (a question on the way out): no figure of closing.
    kill "$pid" 2>/dev/null || true
    wait "$timer" 2>/dev/null || true
    table[$name,$n,close]="-"
  else
    wait "$timer" 2>/dev/null || true
    local total
    total=$(awk '{ printf "%d", ($1 + $2) * 1e9 }' "$work/cpu")
    table[$name,$n,close]=$(ms $((total - before)))
  fi
  echo "  open ${table[$name,$n,open]} last ${table[$name,$n,last]} pages ${table[$name,$n,pages]} edit ${table[$name,$n,edit]} add ${table[$name,$n,add]} delete ${table[$name,$n,delete]} close ${table[$name,$n,close]}" >&2
}

programs="${PROGRAMS:-orvogrid orvanteform qarndb qarntree}"
wanted() { [[ " $programs " == *" $1 "* ]]; }
for n in "${sizes[@]}"; do
  # orvogrid starts on id: the edit goes right into Name, the new row's
  # cell is Qty (a number); No is the delete question's default.
  wanted orvogrid && run orvogrid "$n" alt+Next "End Right End type:X Return" "alt+Insert type:7 Return" \
    "alt+Delete shift+Tab Return" -- \
    "$build/controls/orvogrid" "$work/rows_$n.qrn" table=People
  wanted orvanteform && run orvanteform "$n" - "type:X Tab" - - -- "$build/controls/orvanteform" "$work/rows_$n.qrn" People Name id:L Qty:L
  wanted qarndb && run qarndb "$n" ctrl+End "F2 End type:X Return Down" "Insert type:n Return Down" "ctrl+Delete Return" -- \
    "$build/platform/db/qarndb" "$work/rows_$n.db" "select * from people order by id"
  wanted qarntree && run qarntree "$n" End - - - -- "$build/controls/vcl_db/qarntree" "$work/rows_$n.db" node id name parent ord
done

echo "CPU ms per action ($(nproc) cores, $(uptime | sed 's/.*load/load/'))"
printf "%-12s %9s %8s %8s %8s %8s %8s %8s %8s\n" program rows open last "50 PgDn" edit add delete close
for name in $programs; do
  for n in "${sizes[@]}"; do
    printf "%-12s %9s %8s %8s %8s %8s %8s %8s %8s\n" "$name" "$n" "${table[$name,$n,open]}" \
      "${table[$name,$n,last]}" "${table[$name,$n,pages]}" "${table[$name,$n,edit]}" \
      "${table[$name,$n,add]}" "${table[$name,$n,delete]}" "${table[$name,$n,close]}"
  done
done
