#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer (Debug) and runs the whole
# test suite under them. Fails when a test fails or when any sanitizer report was written, also from a
# test that passed (its report would otherwise stay hidden in ctest's output).
#   tests/run-sanitizer-tests.sh [build-dir] [extra ctest arguments]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
build=${1:-$source/build-asan}
shift || true

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRESTOLO_SANITIZE=ON >/dev/null
cmake --build "$build"
build=$(cd "$build" && pwd)

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# log_exe_name puts the program's name in a report's file name, so a report says whose it is.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/asan:log_exe_name=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"

status=0
"$here/run-tests.sh" "$build" "$@" || status=$?

# AddressSanitizer and LeakSanitizer write their reports into $reports; UndefinedBehaviorSanitizer
# writes to stderr whatever log_path says, which ctest keeps in its log for passing tests too.
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "==== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
# run-tests.sh keeps each pass's log (X11 and offscreen, then Wayland) beside LastTest.log.
for log in "$build"/Testing/Temporary/LastTest*.log; do
  if [ -f "$log" ] && grep -qE "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$log"; then
    echo "Sanitizer reports in the test output ($log):" >&2
    grep -nE -A12 "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$log" >&2
    status=1
  fi
done
exit "$status"
