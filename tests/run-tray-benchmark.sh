#!/usr/bin/env bash
# Benchmark (not part of the test suite): start-up time until the status item is in a tray, and
# resident memory at rest. Runs the real program on a private Xvfb with trayer as its panel (started
# afresh for every run), with temporary XDG folders and a private session bus.
#   tests/run-tray-benchmark.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
cmake --build "$build" --target bench_traystartup zoka-restolo >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/restolo-bench.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache \
       XDG_RUNTIME_DIR=$tmp/runtime TMPDIR=$tmp/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP XDG_SESSION_ID XDG_SESSION_TYPE WAYLAND_DISPLAY DESKTOP_SESSION
# No update host is reached from here.
export RESTOLO_UPDATE_HOST=127.0.0.1:9 QT_QPA_PLATFORM=xcb

out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
pids+=("$(echo "$out" | sed -n 2p)")
export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p) DBUS_SYSTEM_BUS_ADDRESS=$(echo "$out" | sed -n 1p)

Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$tmp/display")"
"$build/bench_traystartup" "$build/zoka-restolo" "$runs"
