#!/usr/bin/env bash
# Benchmark (not part of the test suite): every answer from the network, against a local server on
# 127.0.0.1 (tests/bench_network_server.py), with temporary XDG folders and a private session bus.
# 1. An installer download of <MB> megabytes through Install Update, side by side with curl fetching
#    the same address: wall time and peak resident growth; at full loopback speed, then sent at 100 MB/s.
#    The two run in turn, <pairs> times; the medians and the median of the pairs' ratios.
# 2. A feed, release notes and a service reply that never end, and a feed and release notes just under
#    their bound: resident growth while they arrive, the longest single event-loop step, and how long
#    the program takes from SIGTERM to its end, with its countdown record saved.
# 3. A feed whose first element carries 150,000 attributes, a feed of 100,000 items, release notes of
#    1 MiB without a line break (one word, one paragraph of words), of nested <div>, and of NUL bytes (plain, and gzipped
#    from 64 MiB): the same figures.
# 4. Misbehaving answers (endless chunk, endless header line, header lines for ever, a byte every 2 s,
#    an installer that stalls halfway or meets a full disk): the same figures, and for the installer
#    how long until its message and how much of it the server had sent by then.
#   tests/run-network-benchmark.sh [build-dir] [MB] [seconds] [pairs]
# 5. Transfers that never reach their server (a proxy answering CONNECT with a 407 that never ends or
#    with header lines for ever, a host that never answers TLS, a name lookup of 20 s): the same figures.
# 6. Release notes that name what is not theirs (/dev/zero, /dev/urandom, a named pipe that a writer waits on,
#    local files, http: and file: names), 40 picture bombs in data: addresses, and references that older
#    tools write, pictures that cost more than their pixels (zTXt text, JPEG scans, failing decodes), a 7 KB
#    screenshot in data: (shown as a picture: the view's text stays short): the same figures, the files the
#    program opened or tried (strace, a run of its own), whether the writer on the pipe got through, and what
#    the view shows of the references. A feed whose offered version names the same pipe: the same, and
#    whether the update window came up.
# 7. Release notes past the reader's bounds (60,000 paragraphs, 1 MB of table rows, 60,000 items, 100,000
#    and 10,000 unclosed <b> before 700 KiB of text) and what the layout cannot break (a word of a million
#    characters in an item, a cell, a heading; long lines of pre; 61 nested <div>, 25,000 nested cells;
#    340,000 U+2029), each between "Notes start" and "end of notes": the same figures, what the view
#    shows, and SIGTERM 1 s in for the three words.
# 8. Release notes whose shape costs the layout (scripts and directions alternating, CJK and Latin, Latin
#    and digits, marks, isolates, no-break spaces, a table of 10,240 blocks, 11,000 ordered items, flags,
#    58,000 runs, all of them in turn): the same figures, whether the view says the rest is not shown, and
#    SIGTERM 2 and 3 s in for four of them.
# RESTOLO_BENCH_NO_BUILD=1 runs a build folder's programs as they are (a reference build of another
# version, say). RESTOLO_BENCH_ROWS=<regex> runs only the rows whose label matches (0 pairs: no download
# against curl).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
megabytes=${2:-200}
seconds=${3:-8}
pairs=${4:-7}
[ -n "${RESTOLO_BENCH_NO_BUILD:-}" ] || cmake --build "$build" --target bench_network >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/restolo-netbench.XXXXXX")
pids=()
cleanup() {
  # Only the script itself: a child killed before it runs its program would run the trap too.
  [ "$BASHPID" = "$$" ] || return 0
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache \
       XDG_RUNTIME_DIR=$tmp/runtime TMPDIR=$tmp/tmp QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY WAYLAND_DISPLAY DISPLAY
out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
pids+=("$(echo "$out" | sed -n 2p)")
export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
record=$XDG_DATA_HOME/com.tarnwick.restolo/restolo.sqlite

settings() {  # launched before, checked today: the benchmark starts its check itself
  mkdir -p "$XDG_CONFIG_HOME/com.tarnwick.restolo"
  cat >"$XDG_CONFIG_HOME/com.tarnwick.restolo/preferences.json" <<JSON
{"first_run": false, "mainWindow": false, "SecondLaunchFlag": "true", "automaticallyChecksForUpdates": "true",
 "SUScheduledCheckInterval": 86400, "SULastCheckTime": {"\$date": "$(date -u +%Y-%m-%dT%H:%M:%S.000Z)"}}
JSON
}

server_pid=
start_server() {  # $1: mode
  rm -f "$tmp/port" "$tmp/port.sent"
  /usr/bin/python3 "$here/bench_network_server.py" "$1" "$tmp/port" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
  base="http://127.0.0.1:$(cat "$tmp/port")"
  export RESTOLO_UPDATE_HOST=$base RESTOLO_SERVICE_HOST=$base
}
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Downloads the installer at $1 through Install Update and with curl, in turn, $pairs times; prints the
# medians and the median of the pairs' ratios. Leaves the program's median in ours_ms, curl's in curl_s.
installer_pairs() {  # $1: url
  local url=$1
  : >"$tmp/curl" ; : >"$tmp/ours"; : >"$tmp/ratios"
  for _ in $(seq "$pairs"); do
    /usr/bin/time -f "%e %M" -o "$tmp/t" curl -s -o "$TMPDIR/curl.out" "$url"
    cat "$tmp/t" >>"$tmp/curl"; rm -f "$TMPDIR/curl.out"
    line=$("$build/bench_network" download "$url" "$bytes" "$md5" 2>/dev/null | tail -1)
    echo "$line" >>"$tmp/ours"
    rm -f "$TMPDIR"/install*
    ms=$(echo "$line" | sed -n 's/.*download_ms=\([0-9]*\).*/\1/p')
    awk -v m="${ms:-0}" -v c="$(tail -1 "$tmp/curl" | awk '{print $1}')" 'BEGIN {printf "%.3f\n", m / 1000 / c}' >>"$tmp/ratios"
  done
  curl_s=$(awk '{print $1}' "$tmp/curl" | median)
  local curl_kib=$(awk '{print $2}' "$tmp/curl" | median)
  ours_ms=$(sed -n 's/.*download_ms=\([0-9]*\).*/\1/p' "$tmp/ours" | median)
  local growth=$(sed -n 's/.*rss_before_kib=\([0-9]*\) peak_kib=\([0-9]*\).*/\2 \1/p' "$tmp/ours" | awk '{print $1-$2}' | median)
  local steps=$(sed -n 's/.*longest_step_ms=\([0-9]*\).*/\1/p' "$tmp/ours" | median)
  echo "curl:         ${curl_s} s, peak resident ${curl_kib} KiB (whole process)"
  echo "ZOKA Restolo: $(awk -v m="$ours_ms" 'BEGIN {printf "%.2f", m / 1000}') s from Install Update to the opened installer, peak resident growth ${growth} KiB, longest event-loop step ${steps} ms"
  echo "ratio to curl: median of the pairs $(median <"$tmp/ratios") (pairs: $(sort -n "$tmp/ratios" | tr '\n' ' '))"
}

if [ "$pairs" -gt 0 ]; then
echo "== Installer download, $megabytes MB, $pairs pairs in turn with curl (medians)"
settings
start_server none
bytes=$((megabytes * 1000 * 1000))
md5=$(curl -s "$base/md5/$bytes")
url="$base/installer/$bytes.deb"
installer_pairs "$url"
# The program checks the installer's MD5 as it arrives; curl does not: md5sum of the same bytes.
curl -s -o "$TMPDIR/curl.out" "$url"
for _ in $(seq "$pairs"); do /usr/bin/time -f "%e" -o "$tmp/t" md5sum "$TMPDIR/curl.out" >/dev/null; cat "$tmp/t"; done \
  | median >"$tmp/md5"
rm -f "$TMPDIR/curl.out"
echo "md5sum of the same file: $(cat "$tmp/md5") s; ZOKA Restolo against curl + md5sum: $(awk -v m="$ours_ms" \
  -v c="$curl_s" -v d="$(cat "$tmp/md5")" 'BEGIN {printf "%.3f", m / 1000 / (c + d)}')"
echo "== The same installer sent at 100 MB/s (a fast network), $pairs pairs in turn with curl (medians)"
installer_pairs "$url?mbps=100"
stop_server
fi

# Runs one scenario for the given seconds, sends SIGTERM and reports.
answer_run() {  # $1: label, $2: server mode, $3...: bench_network arguments
  local label=$1 mode=$2
  shift 2
  [[ -z "${RESTOLO_BENCH_ROWS:-}" || "$label" =~ $RESTOLO_BENCH_ROWS ]] || return 0
  settings
  start_server "$mode"
  local mark=$((RANDOM % 1000 + 1))
  local args=()
  for a in "$@"; do a=${a//@BASE@/$base}; args+=("${a//@HOSTPORT@/${base#http://}}"); done
  # BENCH_PROXY: the desktop's proxy is this server; BENCH_PRELOAD: a slow name server.
  if [ -n "${BENCH_PROXY:-}" ]; then export https_proxy=$base; fi
  # BENCH_VMEM_KIB: an address-space limit, for builds that would take the machine's memory.
  (if [ -n "${BENCH_VMEM_KIB:-}" ]; then ulimit -v "$BENCH_VMEM_KIB"; fi
   RESTOLO_BENCH_MARK=$mark LD_PRELOAD=${BENCH_PRELOAD:-} exec "$build/bench_network" "${args[@]}" >"$tmp/out" 2>"$tmp/err") &
  unset https_proxy
  local pid=$!
  # BENCH_STRACE: the files the program opens or tries, in a run of their own (tracing slows every step).
  local tracer=
  if [ -n "${BENCH_STRACE:-}" ]; then
    for _ in $(seq 100); do [ "$(readlink "/proc/$pid/exe")" = "$build/bench_network" ] && break; sleep 0.01; done
    strace -f -qq -e trace=open,openat,openat2 -o "$tmp/strace" -p "$pid" 2>/dev/null &
    tracer=$!
  fi
  for _ in $(seq 100); do grep -q ready "$tmp/err" && break; sleep 0.05; done
  sleep "${RUN_SECONDS:-$seconds}"
  # What the server had sent of an installer by now, and when the program showed its message.
  local sent=$(cat "$tmp/port.sent" 2>/dev/null | tr '\n' ' ')
  rm -f "$tmp/port.sent"
  # The resident memory at that moment, for a program that will not report it itself.
  local resident=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  # Processor time so far (user and system, in clock ticks), for pictures that keep it busy.
  local cpu=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($12 + $13) / hz}')
  local before=$(date +%s.%N)
  kill -TERM "$pid" 2>/dev/null || true
  # A program that does not answer SIGTERM is killed after 20 s (TERM_WAIT).
  for _ in $(seq $((${TERM_WAIT:-20} * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  local killed=
  kill -KILL "$pid" 2>/dev/null && killed=", killed after ${TERM_WAIT:-20} s"
  local status=0
  wait "$pid" || status=$?
  local after=$(date +%s.%N)
  local saved=no
  [ "$(/usr/bin/python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
      "SELECT running_minutes FROM zoka_restolo").fetchone()[0])' "$record")" = "$mark" ] && saved=yes
  local line=$(tail -1 "$tmp/out")
  local growth=$(echo "$line" | sed -n 's/.*rss_before_kib=\([0-9]*\) peak_kib=\([0-9]*\).*/\2 \1/p' | awk '{print $1-$2}')
  local steps=$(echo "$line" | sed -n 's/.*longest_step_ms=\([0-9]*\).*/\1/p')
  local message=$(echo "$line" | sed -n 's/.*message_ms=\([0-9]*\).*/\1/p')
  if [ -n "$tracer" ]; then
    wait "$tracer" 2>/dev/null || true
    # By the window's thread (the program's first), and by the others (OpenSSL reads /dev/urandom once
    # on the network thread).
    local mine=$(grep "^$pid " "$tmp/strace" | grep -oE "$BENCH_OPENED" | sort | uniq -c | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')
    local others=$(grep -v "^$pid " "$tmp/strace" | grep -oE "$BENCH_OPENED" | sort | uniq -c | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')
    printf '%-44s files opened or tried (strace), window thread: %s; other threads: %s\n' "$label" "${mine:-none}" "${others:-none}"
    stop_server
    return 0
  fi
  local notes=$(echo "$line" | sed -n 's/.* \(notes_chars=.*\)/\1/p')
  local timing=$(echo "$line" | grep -oE 'notes_received_ms=[0-9-]+ notes_shown_ms=[0-9-]+|offer_isolated=[a-z]+' | tr '\n' ' ')
  local shown=$(echo "$line" | sed -n 's/.*update_window=\([a-z]*\).*/\1/p')
  printf '%-44s resident growth %7s KiB, longest event-loop step %5s ms, processor %s s, SIGTERM to end %s s, record saved: %s%s%s%s%s%s\n' \
    "$label" "${growth:-?}" "${steps:-?}" "${cpu:-?}" "$(awk -v a="$after" -v b="$before" 'BEGIN {printf "%.2f", a - b}')" "$saved" \
    "${message:+, message after $message ms}" "${sent:+, installer bytes sent: $sent}" "${shown:+, update window $shown}" \
    "${notes:+, $notes}${timing:+, ${timing% }}" \
    "$(if [ -n "$growth" ]; then echo ", exit status $status"; else echo ", resident at SIGTERM ${resident:-?} KiB, exit status $status$killed"; fi)"
  stop_server
}

echo "== Answers that never end, answers just under their bound, and short ones to compare (${seconds} s each, then SIGTERM)"
answer_run "feed, short" none check
answer_run "feed that never ends" feed-endless check
answer_run "feed just under 4 MiB" feed-big check
answer_run "release notes, short" notes-small check
answer_run "release notes that never end" notes-endless check
answer_run "release notes just under 1 MiB" notes-big check
answer_run "service reply, short" none send
answer_run "service reply that never ends" reply-endless send

echo "== Feeds and notes that are hard to read (${seconds} s each, then SIGTERM)"
answer_run "feed, 150,000 attributes" feed-attributes check
answer_run "release notes, 1 MiB one word" notes-word check
answer_run "release notes, 1 MiB one paragraph" notes-paragraph check
answer_run "release notes, 1 MiB of nested <div>" notes-nesting check
answer_run "feed of 100,000 items (3.7 MiB)" feed-items check
answer_run "release notes, 1 MiB of NUL bytes" notes-nul check
answer_run "release notes, 64 MiB of NUL gzipped" notes-nulgz check
echo "== Misbehaving answers (${seconds} s each, then SIGTERM)"
for how in chunk headerline headerlines drip; do
  answer_run "feed, $how" "feed-$how" check
  answer_run "release notes, $how" "notes-$how" check
done
answer_run "service reply in chunks that never end" reply-chunks send
# @BASE@ in an argument stands for the server's address, known once it runs.
for how in chunk headerline; do
  answer_run "installer, $how" none download "@BASE@/installer-$how/100000000.deb" 100000000 \
    0123456789abcdef0123456789abcdef
done
# Long enough for the minute without data after which a download ends (curl averages the speed over
# the last few seconds, so the end comes a few seconds after the minute).
RUN_SECONDS=75 answer_run "installer that stalls halfway (75 s)" none download "@BASE@/installer-stall/100000000.deb" \
  100000000 0123456789abcdef0123456789abcdef
# A temporary folder with 20 MB free, as a file size limit: writes past it fail (SIGXFSZ ignored).
(ulimit -f 20480; trap '' XFSZ; answer_run "installer of 100 MB, 20 MB of room" none download "@BASE@/installer/100000000.deb" \
  100000000 0123456789abcdef0123456789abcdef)
echo "== Transfers that never reach their server (${seconds} s each, then SIGTERM)"
BENCH_PROXY=1 answer_run "installer, proxy's 407 never ends" proxy-407 download "https://127.0.0.1:9/restolo.deb" \
  100000000 0123456789abcdef0123456789abcdef
BENCH_PROXY=1 answer_run "installer, proxy's header lines for ever" proxy-headerlines download "https://127.0.0.1:9/restolo.deb" \
  100000000 0123456789abcdef0123456789abcdef
answer_run "installer, host never answers TLS" hang download "https://@HOSTPORT@/restolo.deb" \
  100000000 0123456789abcdef0123456789abcdef
cc -shared -fPIC -o "$tmp/slowdns.so" -x c - -ldl <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <string.h>
#include <unistd.h>
/* Names under slow.test take 20 s and do not resolve; the rest go to the C library. */
int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    size_t n = node ? strlen(node) : 0;
    if (n >= 9 && strcmp(node + n - 9, "slow.test") == 0) {
        sleep(20);
        return EAI_NONAME;
    }
    int (*real)(const char*, const char*, const struct addrinfo*, struct addrinfo**) = dlsym(RTLD_NEXT, "getaddrinfo");
    return real(node, service, hints, result);
}
C
BENCH_PRELOAD=$tmp/slowdns.so answer_run "installer, name lookup of 20 s" none download \
  "https://updates.slow.test/restolo.deb" 100000000 0123456789abcdef0123456789abcdef

echo "== Release notes whose shape costs the view (${seconds} s each, then SIGTERM; notes_shown_ms: when the view first held them)"
for row in "list38:a list holding a rule and a list (37 bytes)" "table16:a 16 x 16 table (6 KB)" \
           "table64:a 64 x 64 table (95 KB)" "items200:200 list items" "items2000:2,000 list items" \
           "items5000:5,000 list items" "links300:300 links in a paragraph" "links1000:1,000 links in a paragraph" \
           "emphasis:1,500 <b>b</b> <i>i</i>" "paras:45,000 <p>x (180 KB)" \
           "bigpicture:a 1448 x 1448 picture beside 900 KB of text" "jpeg10:a progressive JPEG, 1448 x 1448, 10 scans" \
           "deepbold:<p>, 40,000 <b>, 800 K of x (920 KB)"; do
  answer_run "release notes, ${row#*:}" "notes-${row%%:*}" check
done
# SIGTERM while the notes are still being built or laid out.
RUN_SECONDS=0.5 answer_run "release notes, 64 x 64 table, SIGTERM after 0.5 s" notes-table64 check
RUN_SECONDS=0.5 answer_run "release notes, 5,000 list items, SIGTERM after 0.5 s" notes-items5000 check
# What the notes show of their letters, and the offered version's place in its sentence.
RESTOLO_BENCH_NOTES=1 RESTOLO_BENCH_EXPECT="Café crème brûlée" answer_run "release notes in ISO-8859-1, <meta charset>" notes-latin1 check
RESTOLO_BENCH_NOTES=1 RESTOLO_BENCH_EXPECT="Café crème brûlée" answer_run "release notes in ISO-8859-1, Content-Type" notes-latin1ct check
answer_run "a version holding U+202E" feed-rlo check

echo "== Release notes past the reader's bounds and what the layout cannot break (${seconds} s each, then SIGTERM)"
# Each between "Notes start" and "end of notes"; notes_expected: whether the view shows the text named.
for row in "wordli:a word of 1,000,000 in <li>:end of notes" "wordtd:a word of 1,000,000 in <td>:end of notes" \
           "wordh2:a word of 1,000,000 in <h2>:end of notes" "word64li:a word of 64 KiB in <li>:end of notes" \
           "pre5:<pre>, 5 lines of 200 KiB:Notes start" "pre64:<pre>, 64 lines of 1,600 words:end of notes" \
           "paras60k:60,000 <p>x:Notes start" "rows:1 MB of table rows:Notes start" "items60k:60,000 <li>:Notes start" \
           "bold100k:100,000 <b> before 700 KiB:Notes start" "bold10k:10,000 <b> before 700 KiB:Notes start" \
           "deepdiv:61 nested <div>:para b
para c" "deepcells:25,000 nested cells:deep cell text
end of notes" "u2029:340,000 U+2029:Notes start"; do
  mode=${row%%:*} rest=${row#*:}
  RESTOLO_BENCH_NOTES=1 RESTOLO_BENCH_EXPECT=${rest#*:} answer_run "release notes, ${rest%%:*}" "notes-$mode" check
done
for mode in wordli wordtd wordh2; do
  RUN_SECONDS=1 answer_run "release notes, $mode, SIGTERM after 1 s" "notes-$mode" check
done

echo "== Release notes whose layout costs the view by its shape (${seconds} s each, then SIGTERM)"
# Between "Notes start" and "end of notes" too; notes_expected: whether the view says that the rest is not
# shown (RESTOLO_BENCH_EXPECT), for the notes past a bound.
cut="The rest of these release notes is not shown."
for row in "latcyr:1 MB of Latin and Cyrillic alternating:$cut" "rtl:1 MB of right-to-left and left-to-right alternating:$cut" \
           "cjk:1 MB of CJK and Latin:$cut" "digits:1 MB of Latin and digits:$cut" \
           "marks:1 MB of letters with 32 marks each:$cut" "isolates:1 MB of letters between isolates:$cut" \
           "nbsp:1 MB of words joined by no-break spaces:$cut" "cells10:a 16 x 64 table, ten paragraphs a cell:end of notes" \
           "olist:11,000 ordered items:$cut" "flags:ab and 2,000 flags:end of notes" "runs58k:58,000 <i>x</i>:$cut" \
           "mixed:every shape, a paragraph each (1 MB):$cut"; do
  mode=${row%%:*} rest=${row#*:}
  RESTOLO_BENCH_NOTES=1 RESTOLO_BENCH_EXPECT=${rest#*:} answer_run "release notes, ${rest%%:*}" "notes-$mode" check
done
# SIGTERM once the notes are laid out, or while they are (a loaded machine reads them later).
for mode in latcyr rtl cells10 mixed; do
  for after in 2 3; do
    RUN_SECONDS=$after answer_run "release notes, $mode, SIGTERM after $after s" "notes-$mode" check
  done
done

echo "== Feeds and release notes that name what is not theirs (${seconds} s each, then SIGTERM; then once more under strace)"
pipe=$tmp/notes.pipe
mkfifo "$pipe"
export RESTOLO_BENCH_PIPE=$pipe RESTOLO_BENCH_NOTES=1
# The names the notes give, as the program would open them (relative ones from its working folder).
BENCH_OPENED="\"(/dev/zero|/dev/urandom|$pipe|/etc/passwd|/etc/hostname|/usr/share/pixmaps/debian-logo.png|([^\"]*/)?x\\.png[^\"]*|[^\"]*notes-picture\\.png[^\"]*)\""
for row in "devzero:a picture of /dev/zero" "urandom:a picture of /dev/urandom" "pipe:a picture of a named pipe" \
           "files:pictures of local files, http:, file:" "bombs:40 picture bombs in data:" "refs:references 128-159, &&#0;#0;, past U+10FFFF" \
           "screenshot:a 7 KB screenshot in data:" \
           "ztxt:ztxt, a 7.7 KB PNG of 7.5 MiB text" "ztxt130:ztxt, 130 PNGs of 2.5 MiB text" \
           "scans:scans, an 11 KB JPEG of 600 scans" "scansfail:scans, 100 JPEGs of 190 that fail" \
           "fail:scans, 100 JPEGs of 8 that fail" "version:feed whose version names a named pipe"; do
  label="release notes, ${row#*:}" mode="notes-${row%%:*}"
  if [ "${row%%:*}" = version ]; then label=${row#*:} mode=feed-version; fi
  for trace in "" 1; do
    # A writer waits on the pipe: it gets through only if the program opens the pipe, and then holds it
    # open, so that a program reading it waits for ever.
    rm -f "$tmp/pipe.opened"
    sh -c 'exec 3>"$1"; echo yes >"$2"; exec sleep 3600' sh "$pipe" "$tmp/pipe.opened" &
    writer=$!
    BENCH_STRACE=$trace answer_run "$label" "$mode" check
    if [ -z "$trace" ] && [[ -z "${RESTOLO_BENCH_ROWS:-}" || "$label" =~ $RESTOLO_BENCH_ROWS ]]; then echo "    the writer on the named pipe got through: $(cat "$tmp/pipe.opened" 2>/dev/null || echo no)"; fi
    # Opened here, the pipe lets a writer still waiting through to its sleep, which then ends.
    exec 9<>"$pipe"
    exec 9<&-
    sleep 0.2
    kill "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
  done
done
