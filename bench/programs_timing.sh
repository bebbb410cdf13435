#!/usr/bin/env bash
# The data programs as a person meets them, at 10^4, 10^5 and 10^6 rows:
# orvogrid and orvanteform on an archive, qarndb and qarntree on a SQLite
# file, each started on a private Xvfb with openbox and driven with xdotool.
# For each action the table gives the CPU time the program spent on it (every
# thread it ever had, ended ones too: the process's CPU clock, as
# clock_gettime reads it for another process), from the key until the
# program is idle again; open is from the start, close until it has ended.
# The load of the machine when each program started stands beside its
# figures. A figure is marked "(!)" when the action did not leave what it
# should: the SQLite programs' file is read after each action, an archive
# once the program has closed it (the rows counted, and the row the typed X
# went to, which tells that the page keys moved from the first row).
# Programs come from a built folder (build-bench unless another is given),
# taken as it is: nothing is built there unless BUILD=1 asks for it (a plain
# release build then, configured when the folder has none), so a folder the
# bench may only read can be timed.
# PROGRAMS="orvogrid qarndb" runs only those, and needs only what they use.
# Usage: [PROGRAMS=...] [BUILD=1] bench/programs_timing.sh [build folder] [sizes...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
programs="${PROGRAMS:-orvogrid orvanteform qarndb qarntree}"
wanted() { [[ " $programs " == *" $1 "* ]]; }
# What each program needs from the build: itself, and for the archive
# programs the bench that makes and reads back their archives.
declare -A binary=([orvogrid]=controls/orvogrid [orvanteform]=controls/orvanteform
  [qarndb]=platform/db/qarndb [qarntree]=controls/vcl_db/qarntree)
needed=()
for name in $programs; do
  [ -n "${binary[$name]:-}" ] || { echo "unknown program $name (one of: ${!binary[*]})" >&2; exit 2; }
  needed+=("$name")
done
archives=0
{ wanted orvogrid || wanted orvanteform; } && archives=1 && needed+=(orvogrid_rows_bench)
binary[orvogrid_rows_bench]=bench/orvogrid_rows_bench
if [ "${BUILD:-0}" = 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQARN_CHECKS=OFF -DQARN_BUILD_FUZZ=OFF >/dev/null
  fi
  cmake --build "$build" -j 4 --target "${needed[@]}" >/dev/null
fi
missing=()
for target in "${needed[@]}"; do
  [ -x "$build/${binary[$target]}" ] || missing+=("$build/${binary[$target]}")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "not built: ${missing[*]} (BUILD=1 builds them)" >&2
  exit 2
fi
# The folder's check alone (for the script's own test).
[ "${QARN_PROGRAMS_TIMING_CHECK_ONLY:-0}" = 1 ] && exit 0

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
if [ $archives = 1 ]; then
  QARN_BENCH_DIR="$work" "$build/bench/orvogrid_rows_bench" --benchmark_filter='^BM_PrepareArchive/' >/dev/null
fi
# The tree's table is indexed on its link field, as a table read by parent
# is (NODE_INDEX=0 leaves the index out: then SQLite reads the whole table
# for the children of each node selected the first time).
for n in "${sizes[@]}"; do
  index="create index node_parent on node(parent, ord, id);"
  [ "${NODE_INDEX:-1}" = 0 ] && index=""
  sqlite3 "$work/rows_$n.db" <<SQL
create table people(id integer primary key, name text, qty integer);
create table node(id integer primary key, name text, parent integer, ord integer);
with recursive k(i) as (select 1 union all select i + 1 from k where i < $n)
insert into people select i, 'Name' || i, i % 100 from k;
insert into node select id, name, case when id <= 100 then 0 else id % 100 + 1 end, id from people;
$index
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

# CPU nanoseconds of a process, every thread it ever had: its process CPU
# clock (clock id ~pid << 3 | 2). The threads' own counters in
# /proc/PID/task/*/schedstat lose those that have ended, and /proc/PID/stat
# counts in ticks of 10 ms. 0 once the process is gone.
cpu() {
  python3 -c 'import sys, time
try:
    print(time.clock_gettime_ns(((~int(sys.argv[1])) << 3) | 2))
except OSError:
    print(0)' "$1"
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
# The clock is checked first against /proc/PID/stat on a process that has
# started and ended threads: it must count their CPU, which the live
# threads' counters no longer hold.
check_cpu() {
  python3 -c 'import threading, time
def burn():
    end = time.thread_time() + 0.15
    while time.thread_time() < end: pass
for t in [threading.Thread(target=burn) for _ in range(4)]: t.start(); t.join()
time.sleep(5)' &
  local pid=$! ns ticks live=0 t hz
  sleep 2
  ns=$(cpu "$pid")
  ticks=$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' /proc/"$pid"/stat)
  for t in /proc/"$pid"/task/*/schedstat; do
    read -r t _ <"$t" && live=$((live + t))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  hz=$(getconf CLK_TCK)
  echo "clock check: $(ms "$ns") ms by the clock, $((ticks * 1000 / hz)) ms by /proc/PID/stat," \
    "$(ms "$live") ms by the live threads" >&2
  awk -v ns="$ns" -v ticks="$ticks" -v hz="$hz" -v live="$live" 'BEGIN {
    stat = ticks * 1e9 / hz
    d = ns - stat
    exit !(ns >= 0.3e9 && d * d < (2e9 / hz + 1e7) ^ 2 && ns - live > 0.2e9) }' || {
    echo "the CPU clock does not count the threads that have ended" >&2
    exit 1
  }
}
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
# act PID KEYS...: CPU of the keys until idle, in ms (less the idle polls).
# A key is an xdotool key name, type:TEXT, click:X,Y (the left button at a
# point of the program's window), menu:X,Y (the right button once the
# program is idle, and a moment for the pop-up menu to open before the keys
# that choose in it: keys sent sooner go to the window under it), idle
# (waits until the program is idle: a question box is up before its answer
# is typed, which would otherwise go to the window still busy under it).
act() {
  local pid=$1 before after
  shift
  before=$(cpu "$pid")
  for k in "$@"; do
    case "$k" in
      type:*) xdotool type --delay 0 "${k#type:}" ;;
      click:*)
        k=${k#click:}
        xdotool mousemove --window "$win" "${k%,*}" "${k#*,}" click 1
        ;;
      menu:*)
        k=${k#menu:}
        settle "$pid"
        xdotool mousemove --window "$win" "${k%,*}" "${k#*,}" click 3
        sleep 0.3
        ;;
      idle) settle "$pid" ;;
      *) xdotool key --delay 0 "$k" ;;
    esac
  done
  settle "$pid"
  after=$(cpu "$pid")
  ms $((after - before))
}
# confirmed FIGURE SQL EXPECTED: the figure, marked "(!)" when the program's
# SQLite file does not hold what the action should have left there (a refused
# edit, a question not answered); a program without such a file ($db empty)
# is taken at its word.
confirmed() {
  local got
  if [ -n "$db" ]; then
    got=$(sqlite3 "$db" "$2" 2>&1 || true)
    if [ "$got" != "$3" ]; then
      echo "  $2 gave $got, not $3" >&2
      echo "$1(!)"
      return
    fi
  fi
  echo "$1"
}

check_cpu

declare -A table
win=""
db=""
# readback ARCHIVE: "ROWS XIDS" of its People (see BM_ReadBackArchive).
readback() {
  rm -f "$work/readback"
  QARN_BENCH_ARCHIVE="$1" QARN_BENCH_OUT="$work/readback" "$build/bench/orvogrid_rows_bench" \
    --benchmark_filter='^BM_ReadBackArchive' >/dev/null 2>&1 || true
  cat "$work/readback" 2>/dev/null || echo "unread -"
}
# mark NAME SIZE ACTIONS...: "(!)" after each figure of the actions.
mark() {
  local name=$1 n=$2 a
  shift 2
  for a in "$@"; do
    [ "${table[$name,$n,$a]}" = - ] || table[$name,$n,$a]+="(!)"
  done
}
# run NAME SIZE LASTKEY EDIT ADD DELETE -- COMMAND...; "-" leaves an action
# out. HOME and PAGE (Ctrl+Home and Next unless set) are the first row and
# the page that is pressed 50 times; with DB (a SQLite file) and TABLE set, the
# edit (an X typed at the end of a name), the added row and the deleted one
# are looked for in the file.
run() {
  local name=$1 n=$2 last=$3 edit=$4 add=$5 del=$6 home=${HOME_KEY:-ctrl+Home} page=${PAGE:-Next}
  db=${DB:-}
  table[$name,$n,load]=$(cut -d' ' -f1 /proc/loadavg)
  local rows="select count(*) from ${TABLE:-people}"
  shift 7
  echo "$name at $n rows" >&2
  # The CPU of the whole run once the program has ended, from wait4 (to the
  # microsecond; time(1) gives 10 ms): exit status (minus a signal), user
  # and system seconds. The runner names the program's process first
  # (python3 may be a launcher with children of its own).
  rm -f "$work/cpu" "$work/pid"
  python3 -c 'import os, sys
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[3], sys.argv[3:])
with open(sys.argv[2] + ".new", "w") as out:
    print(pid, file=out)
os.rename(sys.argv[2] + ".new", sys.argv[2])
_, status, use = os.wait4(pid, 0)
with open(sys.argv[1], "w") as out:
    print(os.waitstatus_to_exitcode(status), use.ru_utime, use.ru_stime, file=out)' \
    "$work/cpu" "$work/pid" "$@" >/dev/null 2>&1 &
  local timer=$! pid=""
  for _ in $(seq 200); do
    [ -f "$work/pid" ] && pid=$(cat "$work/pid") && break
    sleep 0.05
  done
  win=""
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
  for _ in $(seq 50); do pages+=("$page"); done
  table[$name,$n,pages]=$(act "$pid" "$home" "${pages[@]}")
  table[$name,$n,edit]=$([ "$edit" = - ] && echo - ||
    confirmed "$(act "$pid" $edit)" "select count(*) > 0 from ${TABLE:-people} where name like '%X'" 1)
  table[$name,$n,add]=$([ "$add" = - ] && echo - || confirmed "$(act "$pid" $add)" "$rows" $((n + 1)))
  table[$name,$n,delete]=$([ "$del" = - ] && echo - || confirmed "$(act "$pid" $del)" "$rows" "$n")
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
    # Past 2^31 ns, so not awk's %d.
    local total status
    total=$(awk '{ printf "%.0f", ($2 + $3) * 1e9 }' "$work/cpu")
    status=$(awk '{ print $1 }' "$work/cpu")
    table[$name,$n,close]=$(ms $((total - before)))
    [ "$status" = 0 ] || table[$name,$n,close]+="(exit $status)"
  fi
  # An archive is read back once the program has saved it: ROWS rows, and
  # the X typed into the row whose id matches X_ID (an extended regular
  # expression).
  if [ -n "${QRN:-}" ]; then
    local found rows xid
    found=$(readback "$QRN")
    rows=${found%% *}
    xid=${found#* }
    if [ "$rows" != "$ROWS" ]; then
      echo "  the archive holds $rows rows, not $ROWS" >&2
      mark "$name" "$n" add delete
    fi
    if ! [[ "$xid" =~ ^($X_ID)$ ]]; then
      echo "  the X went to the row of id $xid, not $X_ID" >&2
      mark "$name" "$n" pages edit
    fi
  fi
  echo "  load ${table[$name,$n,load]} open ${table[$name,$n,open]} last ${table[$name,$n,last]} pages ${table[$name,$n,pages]} edit ${table[$name,$n,edit]} add ${table[$name,$n,add]} delete ${table[$name,$n,delete]} close ${table[$name,$n,close]}" >&2
}

for n in "${sizes[@]}"; do
  # orvogrid starts on id: the edit goes right into Name, the new row's
  # cell is Qty (a number), left with Up (Enter in the last cell of the last
  # row would add another row); No is the delete question's default, answered
  # once the box is up. Alt+Page Up
  # goes to the first row (Ctrl+Home moves the caret in the cell), so the
  # 50 pages end on a row whose id is 50 pages of two rows or more.
  [ $archives = 1 ] && cp "$work/rows_$n.qrn" "$work/orvogrid.qrn"
  wanted orvogrid && QRN="$work/orvogrid.qrn" ROWS=$n X_ID='[1-9][0-9]*[05]0' HOME_KEY=alt+Prior \
    run orvogrid "$n" alt+Next "End Right End type:X Return" "alt+Insert type:7 Up" \
    "alt+Delete idle shift+Tab Return" -- \
    "$build/controls/orvogrid" "$work/orvogrid.qrn" table=People
  # orvanteform's buttons: |< at 30,23, > at 118,23, >| at 162,23, + at 206,23;
  # the Name edit at 300,94 (the first edit, id, takes numbers only).
  [ $archives = 1 ] && cp "$work/rows_$n.qrn" "$work/orvanteform.qrn"
  wanted orvanteform && QRN="$work/orvanteform.qrn" ROWS=$((n + 1)) X_ID=50 HOME_KEY=click:30,23 \
    PAGE=click:118,23 run orvanteform "$n" click:162,23 \
    "click:300,94 End type:X Tab" "click:206,23 click:300,94 type:n Tab" - -- \
    "$build/controls/orvanteform" "$work/orvanteform.qrn" People Name id:L Qty:L
  # The name column, not the id (a number), takes the typed X; the delete
  # question's default answer is OK.
  cp "$work/rows_$n.db" "$work/qarndb.db"
  wanted qarndb && DB="$work/qarndb.db" TABLE=people run qarndb "$n" ctrl+End \
    "Right F2 End type:X Return Down" "Insert type:n Return Down" "ctrl+Delete idle Return" -- \
    "$build/platform/db/qarndb" "$work/qarndb.db" "select * from people order by id"
  # The tree's pop-up menu: Nuova voce, Nuova sottovoce, Rinomina, Porta al
  # primo livello, Sposta su, Sposta giù, Elimina. 50 Page Downs end on the
  # last top item; a sub-item is added under it, then End goes to that new
  # last item, which is deleted (the question's default is Cancel).
  cp "$work/rows_$n.db" "$work/qarntree.db"
  wanted qarntree && DB="$work/qarntree.db" TABLE=node run qarntree "$n" End \
    "menu:100,200 Down Down Down Return idle End type:X Return" \
    "menu:100,200 Down Down Return idle type:n Return idle Return" \
    "End menu:100,200 Up Return idle shift+Tab Return" -- \
    "$build/controls/vcl_db/qarntree" "$work/qarntree.db" node id name parent ord
done

echo "CPU ms per action ($(nproc) cores; load: the 1-minute load average when the program started)"
printf "%-12s %9s %6s %8s %8s %8s %8s %8s %8s %8s\n" program rows load open last "50 PgDn" edit add delete \
  close
for name in $programs; do
  for n in "${sizes[@]}"; do
    printf "%-12s %9s %6s %8s %8s %8s %8s %8s %8s %8s\n" "$name" "$n" "${table[$name,$n,load]}" \
      "${table[$name,$n,open]}" \
      "${table[$name,$n,last]}" "${table[$name,$n,pages]}" "${table[$name,$n,edit]}" \
      "${table[$name,$n,add]}" "${table[$name,$n,delete]}" "${table[$name,$n,close]}"
  done
done
