#!/usr/bin/env bash
# Benchmark (not part of the test suite): quitting while the network thread is held inside curl. The real
# program, offscreen, with temporary XDG folders and a private session bus, starts an update check whose
# connection a preloaded library (tests/shim_heldconnect.cpp) holds inside connect() until the process
# starts its exit handlers; SIGTERM once it is held. Reports, over the runs: the exit statuses, the runs
# with a warning on standard error or a crash, the runs whose record was not saved, and the time from
# SIGTERM to the end (median and longest), and the runs whose exit handlers (static destructors) ran
# while the thread was held.
#   tests/run-quit-benchmark.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-300}
[ -n "${RESTOLO_BENCH_NO_BUILD:-}" ] || cmake --build "$build" --target zoka-restolo heldconnect >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/restolo-quit.XXXXXX")
bus=
cleanup() {
  [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
bus=$(echo "$out" | sed -n 2p)
export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p) DBUS_SYSTEM_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
export QT_QPA_PLATFORM=offscreen RESTOLO_UPDATE_HOST=http://127.0.0.1:9 HELD_CONNECT_PORT=9
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY XDG_CURRENT_DESKTOP WAYLAND_DISPLAY

statuses=()
warned=0
torndown=0
unsaved=0
times=()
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
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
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
echo "runs: $runs"
echo "exit statuses: $(printf '%s\n' "${statuses[@]}" | sort | uniq -c | awk '{printf "%s x %s  ", $2, $1}')"
echo "runs with a warning or crash on standard error: $warned"
echo "runs without the record saved: $unsaved"
echo "runs whose exit handlers ran with the network thread held: $torndown"
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "SIGTERM to end: median $(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p") ms, longest $(echo "$sorted" | tail -1) ms"
