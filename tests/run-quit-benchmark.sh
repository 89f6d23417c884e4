#!/usr/bin/env bash
# Benchmark (not part of the test suite): quitting while something holds the way out up. The real program,
# with temporary XDG folders and a private session bus, gets SIGTERM; reported over the runs: the exit
# statuses, the time from SIGTERM to the end (median and longest), the runs whose record was not saved
# and the case's own counts. The case (third argument):
# - held-connect (the default): offscreen, an update check whose connection a preloaded library
#   (tests/shim_heldconnect.cpp) holds inside connect() until the process starts its exit handlers;
#   also counts the runs with a warning on standard error or a crash, and those whose exit handlers
#   (static destructors) ran while the thread was held.
# - bus, display, record, stopped: a 10-minute countdown running (started from the menu of a real panel,
#   the ayatana-indicator-application service, on a bus of the run's own), then SIGTERM with the session
#   bus stopped (SIGSTOP on its daemon), with the X server stopped and the timer window open, with
#   another program holding a write transaction on the record's file until 1.35 s after the signal, or
#   with the program stopped for 11 s 0.3 s after the signal and the file held until 0.3 s after it goes
#   on (the time counted from then). A saved record is running_hours|running_minutes|running_seconds|
#   isEnabled of the countdown, switched off; also counted: the runs that left the lock, and those where
#   the quit guard stepped in. A run still going after 60 s is killed.
#   tests/run-quit-benchmark.sh [build-dir] [runs] [case]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-300}
case=${3:-held-connect}
service=/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service
[ -n "${RESTOLO_BENCH_NO_BUILD:-}" ] || cmake --build "$build" --target zoka-restolo heldconnect >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/restolo-quit.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
# A session bus; its address in $address, its daemon's process in $daemon.
new_bus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
  address=$(echo "$out" | sed -n 1p)
  daemon=$(echo "$out" | sed -n 2p)
  pids+=("$daemon")
}
new_bus
export DBUS_SESSION_BUS_ADDRESS=$address DBUS_SYSTEM_BUS_ADDRESS=$address
export QT_QPA_PLATFORM=offscreen RESTOLO_UPDATE_HOST=http://127.0.0.1:9
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY XDG_CURRENT_DESKTOP WAYLAND_DISPLAY
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

statuses=()
unsaved=0
times=()
report() {
  echo "runs: $runs ($case)"
  echo "exit statuses: $(printf '%s\n' "${statuses[@]}" | sort | uniq -c | awk '{printf "%s x %s  ", $2, $1}')"
  echo "runs without the record saved: $unsaved"
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  echo "signal to end: median $(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p") ms, longest $(echo "$sorted" | tail -1) ms"
}

if [ "$case" = held-connect ]; then
  export HELD_CONNECT_PORT=9
  warned=0
  torndown=0
  for run in $(seq "$runs"); do
    dir=$tmp/$run
    mkdir -p "$dir/config/com.tarnwick.restolo" "$dir/data" "$dir/runtime"
    chmod 700 "$dir/runtime"
    echo '{"SecondLaunchFlag": "true", "automaticallyChecksForUpdates": "true"}' \
      >"$dir/config/com.tarnwick.restolo/preferences.json"
    XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_RUNTIME_DIR=$dir/runtime HELD_CONNECT_MARK=$dir/held \
      LD_PRELOAD=$build/libheldconnect.so "$build/zoka-restolo" 2>"$dir/stderr" &
    program=$!
    for _ in $(seq 300); do [ -e "$dir/held" ] && break; sleep 0.05; done
    start=$(date +%s%N)
    kill -TERM "$program"
    status=0
    wait "$program" || status=$?
    times+=("$(ms_since "$start")")
    statuses+=("$status")
    [ ! -e "$dir/held.exit" ] || torndown=$((torndown + 1))
    if grep -qiE 'destroy|QThread|QMutex|QReadWriteLock|Segmentation|Abort' "$dir/stderr"; then
      warned=$((warned + 1))
      [ "$warned" -gt 3 ] || sed 's/^/  /' "$dir/stderr" | head -5
    fi
    record=$dir/data/com.tarnwick.restolo/restolo.sqlite
    if ! sqlite3 "$record" 'SELECT isEnabled FROM zoka_restolo' 2>/dev/null | grep -q False; then
      unsaved=$((unsaved + 1))
    fi
    rm -rf "$dir"
  done
  report
  echo "runs with a warning or crash on standard error: $warned"
  echo "runs whose exit handlers ran with the network thread held: $torndown"
  exit 0
fi

case $case in bus | display | record | stopped) ;; *) echo "unknown case: $case" >&2; exit 2 ;; esac
# Clicks a panel menu's entry by its label, as a panel does (argv: item, label); says whether it was there.
click='
import sys, dbus
bus = dbus.SessionBus()
menu = bus.get_object(sys.argv[1], "/MenuBar")
def find(item):
    if item[1].get("label") == sys.argv[2]:
        return item[0]
    for child in item[2]:
        found = find(child)
        if found is not None:
            return found
found = find(menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")[1])
if found is None:
    sys.exit(1)
menu.Event(found, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface="com.canonical.dbusmenu")
'
# Holds a write transaction on a file until it reads a line on its standard input (argv: file).
hold='
import sys, sqlite3
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
print("held", flush=True)
sys.stdin.readline()
db.execute("COMMIT")
'
# The record every run starts from: made by a first start, then set to 10 minutes.
template=$tmp/template
mkdir -p "$template/config/com.tarnwick.restolo" "$template/data" "$template/runtime"
chmod 700 "$template/runtime"
echo "{\"mainWindow\": $([ "$case" = display ] && echo true || echo false)}" \
  >"$template/config/com.tarnwick.restolo/preferences.json"
XDG_CONFIG_HOME=$template/config XDG_DATA_HOME=$template/data XDG_RUNTIME_DIR=$template/runtime \
  "$build/zoka-restolo" 2>/dev/null &
first=$!
for _ in $(seq 200); do grep -q SecondLaunchFlag "$template/config/com.tarnwick.restolo/preferences.json" && break; sleep 0.05; done
kill -TERM "$first"
wait "$first" || true
sqlite3 "$template/data/com.tarnwick.restolo/restolo.sqlite" 'UPDATE zoka_restolo SET running_minutes = 10'

left=0
guarded=0
saves=()
for run in $(seq "$runs"); do
  dir=$tmp/$run
  cp -r "$template" "$dir"
  new_bus
  bus_daemon=$daemon
  DBUS_SESSION_BUS_ADDRESS=$address "$service" >/dev/null 2>&1 &
  panel=$!
  pids+=("$panel")
  for _ in $(seq 100); do
    DBUS_SESSION_BUS_ADDRESS=$address dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
    sleep 0.05
  done
  display=
  if [ "$case" = display ]; then
    Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$dir/display" >/dev/null 2>&1 &
    x=$!
    pids+=("$x")
    for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
    display=":$(cat "$dir/display")"
  fi
  record=$dir/data/com.tarnwick.restolo/restolo.sqlite
  DBUS_SESSION_BUS_ADDRESS=$address XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_RUNTIME_DIR=$dir/runtime \
    QT_QPA_PLATFORM=$([ -n "$display" ] && echo xcb || echo offscreen) DISPLAY=$display \
    "$build/zoka-restolo" 2>"$dir/stderr" &
  program=$!
  pids+=("$program")
  item=org.kde.StatusNotifierItem-$program-1
  for _ in $(seq 200); do
    DBUS_SESSION_BUS_ADDRESS=$address /usr/bin/python3 -c "$click" "$item" "Start Restolo" 2>/dev/null && break
    sleep 0.05
  done
  # Two ticks: 09:58 left.
  sleep 2.2
  holder=
  if [ "$case" = record ] || [ "$case" = stopped ]; then
    coproc HOLDER { /usr/bin/python3 -c "$hold" "$record"; }
    holder=$HOLDER_PID
    read -r _ <&"${HOLDER[0]}"
  fi
  case $case in
    bus) kill -STOP "$bus_daemon" ;;
    display) kill -STOP "$x" ;;
  esac
  start=$(date +%s%N)
  kill -TERM "$program"
  case $case in
    record)
      sleep 1.35
      echo >&"${HOLDER[1]}"
      ;;
    stopped)
      sleep 0.3
      kill -STOP "$program"
      sleep 11
      kill -CONT "$program"
      start=$(date +%s%N)
      sleep 0.3
      echo >&"${HOLDER[1]}"
      ;;
  esac
  sleep 60 && kill -KILL "$program" 2>/dev/null &
  killer=$!
  status=0
  wait "$program" || status=$?
  times+=("$(ms_since "$start")")
  kill "$killer" 2>/dev/null || true
  statuses+=("$status")
  kill -CONT "$bus_daemon" 2>/dev/null || true
  [ -z "$display" ] || kill -CONT "$x" 2>/dev/null || true
  [ -z "$holder" ] || wait "$holder" 2>/dev/null || true
  saved=$(sqlite3 "$record" 'SELECT running_hours, running_minutes, running_seconds, isEnabled FROM zoka_restolo' 2>/dev/null || true)
  saves+=("$saved")
  case $saved in 0\|9\|*\|False) ;; *) unsaved=$((unsaved + 1)) ;; esac
  ! compgen -G "$dir/runtime/zoka-restolo-*" >/dev/null || left=$((left + 1))
  ! grep -q 'did not get through its way out' "$dir/stderr" || guarded=$((guarded + 1))
  kill "$panel" "$bus_daemon" ${display:+"$x"} 2>/dev/null || true
  wait "$panel" 2>/dev/null || true
  rm -rf "$dir"
done
report
echo "records: $(printf '%s\n' "${saves[@]}" | sort | uniq -c | awk '{printf "%s x %s  ", $2, $1}')"
echo "runs that left the lock: $left"
echo "runs where the quit guard stepped in: $guarded"
