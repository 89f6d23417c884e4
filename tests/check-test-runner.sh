#!/usr/bin/env bash
# What tests/run-tests.sh says and does with the arguments a user gives it, run for real on a small
# project of stand-in tests: two plain ones and a window test that fails on its first run under Wayland.
#   tests/check-test-runner.sh [source-dir]
set -euo pipefail
source=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/test-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(runner_check NONE)
enable_testing()
add_test(NAME plain_a COMMAND true)
add_test(NAME plain_b COMMAND sh -c "[ -z \"$BREAK_PLAIN_B\" ]")
# Fails once under Wayland, then passes: the flake the Wayland pass runs again.
add_test(NAME window_c COMMAND sh -c "[ -z \"$WAYLAND_DISPLAY\" ] || [ -e \"$FLAKE\" ] || { touch \"$FLAKE\"; exit 1; }")
set_tests_properties(window_c PROPERTIES LABELS windows)
EOF
cmake -S "$work/project" -B "$work/build" >/dev/null

failures=0
# check <what> <exit 0|1> <closing line> <must not appear> [run-tests.sh arguments]
check() {
  local what=$1 want=$2 closing=$3 absent=$4 got=0
  shift 4
  rm -f "$work/flake"
  FLAKE=$work/flake "$source/tests/run-tests.sh" "$work/build" "$@" >"$work/out" 2>&1 || got=$?
  local wrong=""
  if [ "$want" = 0 ] && [ "$got" -ne 0 ]; then wrong="exit $got, not 0"; fi
  if [ "$want" != 0 ] && [ "$got" -eq 0 ]; then wrong="exit 0, not a failure"; fi
  local last
  last=$(tail -n1 "$work/out")
  [ -z "$closing" ] || [ "$last" = "$closing" ] || wrong="$wrong; closes with \"$last\", not \"$closing\""
  ! grep -qF -- "$absent" "$work/out" || wrong="$wrong; says \"$absent\""
  if [ -n "$wrong" ]; then
    echo "FAIL: $what: $wrong" >&2
    sed 's/^/    /' "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "PASS: $what"
  fi
}

check "every test, the window test once more under Wayland" 0 "Tests: 4 passed, 0 failed" "No tests were found"
check "one plain test: no Wayland pass" 0 "Tests: 1 passed, 0 failed" "No tests were found" -R '^plain_a$'
check "the user's --repeat reaches both passes" 0 "Tests: 4 passed, 0 failed" "At most one" --repeat until-pass:3
check "the user's -j" 0 "Tests: 4 passed, 0 failed" "No tests were found" -j 1
BREAK_PLAIN_B=1 check "a failing test is counted" 1 "Tests: 3 passed, 1 failed" "No tests were found"
check "arguments that match no test fail" 1 "" "No tests were found" -R '^nothing$'
[ "$failures" -eq 0 ]
