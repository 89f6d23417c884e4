#!/usr/bin/env bash
# Benchmark (not part of the test suite), in two parts, with temporary XDG folders and a private session bus:
# 1. XEmbed tray: the real program on a private Xvfb with trayer as its panel (started afresh for every
#    run); start-up time until the status item is in the tray, and resident memory at rest; twice: with
#    automatic update checks off, and with a check due at launch whose feed host does not resolve because
#    the name server never answers (a private resolv.conf in a mount namespace points at a local UDP port
#    that swallows every query, so no lookup leaves this computer).
# 2. A panel with a StatusNotifierWatcher: the real ayatana-indicator-application service; start-up time
#    until the panel lists the item, resident memory at rest, and the D-Bus messages the program sends
#    per second at rest and while a countdown runs (automatic update checks off).
# Both parts start a bare Qt tray program (tests/bench_baretray.cpp: QApplication, QSystemTrayIcon and a
# QMenu) in turn with the real program, run by run, and report the real program's figures against it.
#   tests/run-tray-benchmark.sh [build-dir] [runs] [seconds]
# With RESTOLO_BENCH_PROBES set (any of "menu starts signals busloss oversized lockpath earlyterm flood"), only the program's robustness
# probes run instead, with the panel (tests/bench_robustness.py; runs: rounds or runs per probe); the
# build folder is then only read.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
seconds=${3:-10}
service=/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service
probes=${RESTOLO_BENCH_PROBES:-}
# RESTOLO_BENCH_NO_BUILD=1 runs a build folder's programs as they are (a reference build of another version).
[ -n "$probes" ] || [ -n "${RESTOLO_BENCH_NO_BUILD:-}" ] || cmake --build "$build" --target bench_traystartup bench_baretray zoka-restolo >/dev/null
bare=$build/bench_baretray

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
export QT_QPA_PLATFORM=xcb
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
pids+=("$(echo "$out" | sed -n 2p)")
export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p) DBUS_SYSTEM_BUS_ADDRESS=$(echo "$out" | sed -n 1p)

Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$tmp/display")"

settings() {  # the settings file every run starts from: launched before, last check two days ago
  mkdir -p "$XDG_CONFIG_HOME/com.tarnwick.restolo"
  cat >"$XDG_CONFIG_HOME/com.tarnwick.restolo/preferences.json" <<JSON
{"first_run": false, "mainWindow": false, "SecondLaunchFlag": "true", "automaticallyChecksForUpdates": "$1",
 "SUScheduledCheckInterval": 86400, "SULastCheckTime": {"\$date": "$(date -u -d '2 days ago' +%Y-%m-%dT%H:%M:%S.000Z)"}}
JSON
}

if [ -z "$probes" ]; then
echo "== XEmbed tray (trayer), automatic update checks off"
settings false
RESTOLO_UPDATE_HOST=127.0.0.1:9 "$build/bench_traystartup" "$build/zoka-restolo" "$runs" "$bare"

echo "== XEmbed tray (trayer), an update check due at launch whose host does not resolve (the name server never answers)"
settings true
nameserver=127.0.0.153
/usr/bin/python3 - "$nameserver" "$tmp/dns-queries" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
n = 0
while True:
    s.recvfrom(4096)
    n += 1
    open(sys.argv[2], "w").write(str(n))
PY
pids+=($!)
printf 'nameserver %s\noptions timeout:30 attempts:1\n' "$nameserver" >"$tmp/resolv.conf"
namespace=(unshare -m)
[ "$(id -u)" -eq 0 ] || namespace=(unshare -r -m)
RESTOLO_UPDATE_HOST=https://updates.restolo.test "${namespace[@]}" sh -c \
  'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' sh "$tmp/resolv.conf" \
  "$build/bench_traystartup" "$build/zoka-restolo" "$runs" "$bare"
echo "name server queries seen (all unanswered): $(cat "$tmp/dns-queries" 2>/dev/null || echo 0)"
fi
settings false
export RESTOLO_UPDATE_HOST=127.0.0.1:9

echo "== panel with a StatusNotifierWatcher (ayatana-indicator-application), on the X server without a tray"
"$service" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
  sleep 0.05
done

if [ -n "$probes" ]; then
  for probe in $probes; do
    echo "== $probe"
    /usr/bin/python3 "$here/bench_robustness.py" "$build/zoka-restolo" "$probe" ${2:-}
  done
  exit 0
fi

# Whether an item is registered with the panel's StatusNotifierWatcher. One program runs at a time, and
# Qt's own tray icon registers under its connection's unique name, so any item counts; none is there
# before each start.
listed() {
  gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
    2>/dev/null | grep -q "StatusNotifierItem"
}

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

# Starts the program, waits until the panel lists it and for rest; leaves its process id in $pid.
panelrun() {
  local start ms rss pss
  for _ in $(seq 250); do listed || break; sleep 0.02; done
  start=$(date +%s%N)
  "$1" >/dev/null 2>&1 &
  pid=$!
  until listed; do
    sleep 0.002
    if [ $(( $(date +%s%N) - start )) -gt 15000000000 ]; then
      echo "$(basename "$1"), run $2: not registered with the panel in 15 s"
      return
    fi
  done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  sleep 3
  rss=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status)
  pss=$(awk '/^Pss:/ {print $2}' /proc/$pid/smaps_rollup)
  echo "$(basename "$1"), run $2: registered with the panel after $ms ms; resident $rss KiB, proportional $pss KiB"
  echo "$ms $rss $pss" >>"$tmp/panel-$(basename "$1")"
}

for run in $(seq "$runs"); do
  panelrun "$bare" "$run"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  panelrun "$build/zoka-restolo" "$run"
  if [ "$run" -lt "$runs" ]; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
done
for program in zoka-restolo bench_baretray; do
  f=$tmp/panel-$program
  [ -s "$f" ] || continue
  echo "$program, median of $runs runs: registered with the panel after $(cut -d' ' -f1 "$f" | median) ms;" \
    "resident $(cut -d' ' -f2 "$f" | median) KiB, proportional $(cut -d' ' -f3 "$f" | median) KiB"
done
[ -s "$tmp/panel-bench_baretray" ] && [ -s "$tmp/panel-zoka-restolo" ] && awk -v a="$(cut -d' ' -f1 "$tmp/panel-zoka-restolo" | median)" -v b="$(cut -d' ' -f1 "$tmp/panel-bench_baretray" | median)" \
  -v r="$(cut -d' ' -f2 "$tmp/panel-zoka-restolo" | median)" -v s="$(cut -d' ' -f2 "$tmp/panel-bench_baretray" | median)" \
  'BEGIN {printf "  zoka-restolo against bench_baretray: start %.2f x, resident %+.1f MB\n", a / b, (r - s) / 1024}'

# Messages the program sends, counted on the bus.
owner=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
  -m org.freedesktop.DBus.GetNameOwner "org.kde.StatusNotifierItem-$pid-1" | sed "s/[(',)]//g")
count() {  # messages sent by the program during $seconds seconds
  timeout "$seconds" dbus-monitor --session "sender='$owner'" 2>/dev/null | tee -a "$tmp/monitor.log" | grep -cE "^(signal|method call|method return|error) .* sender=$owner " || true
}
rest=$(count)
echo "at rest: $rest messages in $seconds s"
# Start 10 minutes of sleep from the panel menu (Start Preset > Sleep Mode > in 10 min.).
layout=$(gdbus call --session -d "org.kde.StatusNotifierItem-$pid-1" -o /MenuBar -m com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
id=$(echo "$layout" | grep -oE "\(([0-9]+), \{'enabled': <true>, 'label': <'in 10 min.'>" | sed -n 3p | grep -oE '[0-9]+' | head -1)
gdbus call --session -d "org.kde.StatusNotifierItem-$pid-1" -o /MenuBar -m com.canonical.dbusmenu.Event "$id" clicked '<"">' 0 >/dev/null
sleep 1.5
counting=$(count)
echo "counting: $counting messages in $seconds s ($(awk "BEGIN {printf \"%.1f\", $counting / $seconds}") a second)"
kill "$pid"; wait "$pid" 2>/dev/null || true
[ -z "${RESTOLO_BENCH_SHOW:-}" ] || cat "$tmp/monitor.log"

