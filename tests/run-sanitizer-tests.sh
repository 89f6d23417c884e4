#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer (Debug) and runs the whole
# test suite under them. Fails when a test fails or when any sanitizer report was written, also from a
# test that passed (its report would otherwise stay hidden in ctest's output). A report that holds only
# LeakSanitizer's tracer crashing at exit is the tool's fault: that test runs once more, and the verdict
# is that run's.
#   tests/run-sanitizer-tests.sh [build-dir] [extra ctest arguments]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
build=${1:-$source/build-asan}
shift || true

# Line tables are all a report needs; the benchmarks are not run here.
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DRESTOLO_SANITIZE=ON \
  -DRESTOLO_BENCHMARKS=OFF >/dev/null
cmake --build "$build"
build=$(cd "$build" && pwd)

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# log_exe_name puts the program's name in a report's file name, so a report says whose it is.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/asan:log_exe_name=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"

# Whether a report holds nothing but LeakSanitizer's tracer crashing at exit ("Tracer caught signal 11
# ... LeakSanitizer has encountered a fatal error"): a known fault of the tool that leaves no leak said.
# With log_exe_name its lines start "==program==pid==", without it "==pid==".
tracer_crash_only() {
  grep -qE '^Tracer caught signal|LeakSanitizer has encountered a fatal error' "$1" &&
    ! grep -qvE '^(Tracer caught signal [0-9]+:.*|==([^=]+==)?[0-9]+==(LeakSanitizer has encountered a fatal error\.|HINT: .*)|)$' "$1"
}
# The tests that ran in a pass's log, and those whose last run there did not pass (a test run again by
# --repeat until-pass counts by its last run).
tests_in_logs() { cat "$@" 2>/dev/null | sed -nE 's/^[0-9]+\/[0-9]+ Testing: (.*)$/\1/p' | sort -u; }
failed_in_logs() {
  local log
  for log in "$@"; do
    [ -f "$log" ] && awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; state[name] = "ran" }
      /^Test Passed\./ { state[name] = "passed" }
      END { for (n in state) if (state[n] != "passed") print n }' "$log"
  done | sort -u
}
# Says every report and whether the test output holds one; sets verdict=1 when anything was found.
check_reports() {
  verdict=0
  if compgen -G "$reports/*" >/dev/null; then
    echo "Sanitizer reports:" >&2
    for report in "$reports"/*; do
      echo "==== $report" >&2
      cat "$report" >&2
    done
    verdict=1
  fi
  # run-tests.sh keeps each pass's log (X11 and offscreen, then Wayland) beside LastTest.log.
  for log in "$build"/Testing/Temporary/LastTest*.log; do
    if [ -f "$log" ] && grep -qE "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$log"; then
      echo "Sanitizer reports in the test output ($log):" >&2
      grep -nE -A12 "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$log" >&2
      verdict=1
    fi
  done
}

status=0
"$here/run-tests.sh" "$build" "$@" || status=$?
logs=("$build"/Testing/Temporary/LastTest-*.log)
results=$build/Testing/Temporary/Results.txt
"$here/test-results.sh" list "${logs[@]}" >"$results.first"
# A failure that is no test's (weston that did not start, said in RunProblems.log; ctest failing with no
# test failed) fails the run whatever a second run of some tests gives.
outside=0
if [ -s "$build/Testing/Temporary/RunProblems.log" ] || { [ "$status" -ne 0 ] && [ -z "$(failed_in_logs "${logs[@]}")" ]; }; then
  outside=1
fi

# AddressSanitizer and LeakSanitizer write their reports into $reports; UndefinedBehaviorSanitizer
# writes to stderr whatever log_path says, which ctest keeps in its log for passing tests too.
# Reports that hold only the tracer's crash, each from a test of this run, are the tool's: those tests
# run once more, and the verdict is that run's, where any report fails.
# A test program runs under its own name, and also as name_2x (at 200 %) or name_partN (a part of it).
variants='(_2x|_part[0-9]+)?'
again=()
if compgen -G "$reports/*" >/dev/null && ! grep -qsE "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "${logs[@]}"; then
  ran=$(tests_in_logs "${logs[@]}")
  for report in "$reports"/*; do
    name=$(basename "$report")
    name=${name#*.}
    name=${name%.*}
    if ! tracer_crash_only "$report" || ! grep -qxE "${name}${variants}" <<<"$ran"; then
      again=()
      break
    fi
    [[ " ${again[*]} " == *" $name "* ]] || again+=("$name")
  done
  # A test that failed for another reason fails the run as before.
  if [ ${#again[@]} -gt 0 ]; then
    while read -r failed; do
      [ -z "$failed" ] || [[ " ${again[*]} " == *" $(sed -E "s/${variants}\$//" <<<"$failed") "* ]] || again=()
    done <<<"$(failed_in_logs "${logs[@]}")"
  fi
fi
if [ ${#again[@]} -gt 0 ]; then
  echo "LeakSanitizer's tracer crashed at the end of ${again[*]} (no leak reported); once more:" >&2
  for report in "$reports"/*; do
    echo "==== $report" >&2
    cat "$report" >&2
  done
  rm -rf "$reports"
  mkdir -p "$reports"
  pattern=$(IFS='|'; echo "^(${again[*]})${variants}\$")
  status=0
  "$here/run-tests.sh" "$build" "$@" -R "$pattern" || status=$?
fi
check_reports
[ "$verdict" -eq 0 ] || status=1
[ "$outside" -eq 0 ] || status=1
# The count: the first run, each test run again by its second run, and a test whose own program left a
# report failed whatever its run said.
{
  cat "$results.first"
  [ ${#again[@]} -eq 0 ] || "$here/test-results.sh" list "$build"/Testing/Temporary/LastTest-*.log
} >"$results"
rm -f "$results.first"
if compgen -G "$reports/*" >/dev/null; then
  reported=$(for report in "$reports"/*; do
    name=$(basename "$report")
    name=${name#*.}
    name=${name%.*}
    awk -v re="^${name}${variants}\$" '$2 ~ re { print $1, $2, "failed" }' "$results"
  done)
  [ -z "$reported" ] || echo "$reported" >>"$results"
fi
echo "Tests: $("$here/test-results.sh" count "$results")"
exit "$status"
