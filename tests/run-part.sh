#!/usr/bin/env bash
# Runs a QtTest program on a session bus of its own (a panel it starts there is seen by no other test)
# or on the tests' shared one, and only every <count>-th of its test functions, from the <part>-th, so
# that the parts of a long test run side by side.
#   tests/run-part.sh <program> [<part> <count> [own|shared]]
set -euo pipefail
program=$1
part=${2:-1}
count=${3:-1}
bus=${4:-own}
functions=()
if [ "$count" -gt 1 ]; then
  mapfile -t all < <(QT_QPA_PLATFORM=offscreen "$program" -functions 2>/dev/null | sed -n 's/()$//p')
  for i in "${!all[@]}"; do
    if [ $((i % count)) -eq $((part - 1)) ]; then functions+=("${all[$i]}"); fi
  done
  if [ ${#functions[@]} -eq 0 ]; then
    echo "run-part.sh: $program lists no test function for part $part of $count" >&2
    exit 1
  fi
fi
if [ "$bus" = shared ]; then
  exec "$program" ${functions[@]+"${functions[@]}"}
fi
exec dbus-run-session -- "$program" ${functions[@]+"${functions[@]}"}
