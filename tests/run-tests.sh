#!/usr/bin/env bash
# Runs the test suite headless in a private environment: temporary home and XDG folders, private
# session and system D-Bus daemons, an Xvfb display and a null audio sink. Nothing here talks to the
# machine's own buses or desktop.
#   tests/run-tests.sh [build-dir] [extra ctest arguments]
# Ends with the count of what ran ("Tests: N passed, N failed"); arguments that match no test fail.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shift || true

tmp=$(mktemp -d "${TMPDIR:-/tmp}/restolo-tests.XXXXXX")
pids=()
# Whether a daemon of ours still runs. The dbus-daemons forked away and are not our children (kill -0);
# the others are, and one that has ended but is not yet reaped shows as a zombie.
running() {
  kill -0 "$1" 2>/dev/null || return 1
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}
# The verdict is the tests': a daemon that takes long to end, or a folder that cannot go, is said on
# standard error and leaves the status as it was. The folder goes only once the daemons that write into
# it (the audio server, weston, the buses) have ended.
cleanup() {
  local status=$? p left
  set +e
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for _ in $(seq 100); do
    left=()
    for p in "${pids[@]}"; do running "$p" && left+=("$p"); done
    [ ${#left[@]} -eq 0 ] && break
    sleep 0.1
  done
  if [ ${#left[@]} -gt 0 ]; then
    echo "run-tests.sh: ${left[*]} still running 10 s after SIGTERM; killed" >&2
    for p in "${left[@]}"; do kill -KILL "$p" 2>/dev/null; done
    sleep 0.5
  fi
  wait 2>/dev/null
  if ! rm -rf "$tmp" 2>/dev/null; then
    # A grandchild of a daemon (a service the bus started) may still be writing: once more, then say so.
    sleep 1
    rm -rf "$tmp" 2>/dev/null || echo "run-tests.sh: could not remove $tmp: $(rm -rf "$tmp" 2>&1 | head -n1)" >&2
  fi
  exit "$status"
}
trap cleanup EXIT

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data \
       XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/runtime TMPDIR=$tmp/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP XDG_SESSION_ID XDG_SESSION_TYPE WAYLAND_DISPLAY DESKTOP_SESSION
# No test reaches the maker's update host (nothing answers on this port) or a proxy of the machine's;
# the update tests start their own servers and proxy.
export RESTOLO_UPDATE_HOST=http://127.0.0.1:9
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
# QTest's watchdog ends a test function after 5 minutes; the floods of requests take 2 in the sanitizer
# build beside other builds. A hung function still ends, here after 10, and ctest gives a program 15.
export QTEST_FUNCTION_TIMEOUT=600000

start_bus() {  # prints the address of a new private bus daemon
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
  pids+=("$(echo "$out" | sed -n 2p)")
  RET=$(echo "$out" | sed -n 1p)
}
start_bus; export DBUS_SESSION_BUS_ADDRESS=$RET
start_bus; export DBUS_SYSTEM_BUS_ADDRESS=$RET

# The accessibility bus of at-spi2-core on the private session bus, for the screen-reader tests. Qt
# programs use it only when told to (the tests that need it say so), as on a desktop with no reader.
launcher=$(command -v at-spi-bus-launcher || ls /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher 2>/dev/null | head -n1 || true)
if [ -n "$launcher" ]; then
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
  done
fi

# A real X server for the tests that need one (hot key, tray, screenshots); others run offscreen.
Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export RESTOLO_TEST_DISPLAY=":$(cat "$tmp/display")"
unset DISPLAY
export QT_QPA_PLATFORM=offscreen

# A null audio sink, so that playing a sound has somewhere to go.
if command -v pulseaudio >/dev/null; then
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-null-sink sink_name=restolo_null" \
    --load="module-native-protocol-unix" >/dev/null 2>&1 &
  pids+=($!)
  # Its socket file comes before it listens: the wait is for an answer.
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi

cd "$build"
# What fails outside the tests (the compositor of the second pass not starting) is written here too, so
# that a run of some tests again (the sanitizer run's) never hides it.
problems=Testing/Temporary/RunProblems.log
mkdir -p Testing/Temporary
# The logs of this run alone: an earlier run's pass that this one leaves out must not be read as its.
rm -f "$problems" Testing/Temporary/LastTest-*.log Testing/Temporary/Results.txt
# How many tests a pass would run, asked before it runs: ctest says "No tests were found" with status 0.
matching() { ctest -N "$@" 2>/dev/null | sed -n 's/^Total Tests: //p'; }
# The user's own --repeat stands for ours (ctest takes one).
repeat=(--repeat until-pass:2)
for arg in "$@"; do
  case $arg in --repeat | --repeat=* | --repeat-until-fail | --repeat-until-fail=*) repeat=() ;; esac
done
if [ "$(matching "$@")" = 0 ]; then
  echo "run-tests.sh: no test matches the arguments given ($*)" >&2
  exit 1
fi
status=0
ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
# Each pass keeps its log: the next pass rewrites LastTest.log (the sanitizer run reads them all).
keep_log() { [ -f Testing/Temporary/LastTest.log ] && cp Testing/Temporary/LastTest.log "Testing/Temporary/LastTest-$1.log" || true; }
keep_log main

# The window tests once more on Qt's native Wayland path, under weston's headless back end.
if [ "$(matching -L windows "$@")" = 0 ]; then
  echo "== no window test among these: no Wayland pass =="
elif command -v weston >/dev/null && [ -z "${RESTOLO_NO_WAYLAND:-}" ]; then
  weston --backend=headless-backend.so --socket=restolo-wayland --idle-time=0 --shell=desktop-shell.so \
    >"$tmp/weston.log" 2>&1 &
  pids+=($!)
  # Listening, not only there: the socket file is made before the compositor listens on it.
  listening() { /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$1" 2>/dev/null; }
  for _ in $(seq 100); do listening "$XDG_RUNTIME_DIR/restolo-wayland" && break; sleep 0.1; done
  if listening "$XDG_RUNTIME_DIR/restolo-wayland"; then
    echo "== window tests under Wayland (weston, headless) =="
    # Four at a time: Qt 6.4's Wayland client can free a window's frame callback twice when the window
    # closes while its event thread is held up (an abort in wl_proxy_unref), which a crowded machine invites.
    # It still comes now and then, so a test of this second pass that fails is run once more; the same
    # tests ran once, without a retry, on X and offscreen above.
    WAYLAND_DISPLAY=restolo-wayland QT_QPA_PLATFORM=wayland \
      ctest --output-on-failure -j 4 -L windows ${repeat[@]+"${repeat[@]}"} "$@" || status=$?
    keep_log wayland
  else
    echo "weston did not start; see below" >&2
    cat "$tmp/weston.log" >&2
    echo "weston did not start" >>"$problems"
    status=1
  fi
fi
# The closing line counts what ran, over the passes, each test by its last run in its pass.
"$here/test-results.sh" list Testing/Temporary/LastTest-*.log >Testing/Temporary/Results.txt
echo "Tests: $("$here/test-results.sh" count Testing/Temporary/Results.txt)"
exit $status
