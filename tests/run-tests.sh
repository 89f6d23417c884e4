#!/usr/bin/env bash
# Runs the test suite headless in a private environment: temporary home and XDG folders, private
# session and system D-Bus daemons, an Xvfb display and a null audio sink. Nothing here talks to the
# machine's own buses or desktop.
#   tests/run-tests.sh [build-dir] [extra ctest arguments]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shift || true

tmp=$(mktemp -d "${TMPDIR:-/tmp}/restolo-tests.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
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
  for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
fi

cd "$build"
status=0
ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
# Each pass keeps its log: the next pass rewrites LastTest.log (the sanitizer run reads them all).
keep_log() { [ -f Testing/Temporary/LastTest.log ] && cp Testing/Temporary/LastTest.log "Testing/Temporary/LastTest-$1.log" || true; }
keep_log main

# The window tests once more on Qt's native Wayland path, under weston's headless back end.
if command -v weston >/dev/null && [ -z "${RESTOLO_NO_WAYLAND:-}" ]; then
  weston --backend=headless-backend.so --socket=restolo-wayland --idle-time=0 --shell=desktop-shell.so \
    >"$tmp/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/restolo-wayland" ] && break; sleep 0.1; done
  if [ -S "$XDG_RUNTIME_DIR/restolo-wayland" ]; then
    echo "== window tests under Wayland (weston, headless) =="
    # Four at a time: Qt 6.4's Wayland client can free a window's frame callback twice when the window
    # closes while its event thread is held up (an abort in wl_proxy_unref), which a crowded machine invites.
    # It still comes now and then, so a test of this second pass that fails is run once more; the same
    # tests ran once, without a retry, on X and offscreen above.
    WAYLAND_DISPLAY=restolo-wayland QT_QPA_PLATFORM=wayland \
      ctest --output-on-failure -j 4 -L windows --repeat until-pass:2 "$@" || status=$?
    keep_log wayland
  else
    echo "weston did not start; see below" >&2
    cat "$tmp/weston.log" >&2
    status=1
  fi
fi
exit $status
