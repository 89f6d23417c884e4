#!/usr/bin/env bash
# The verdict of tests/run-sanitizer-tests.sh, with the build and the suite played: a copy of the runner
# beside a stand-in run-tests.sh that, pass by pass, leaves the reports and ctest logs a case gives.
#   tests/check-sanitizer-runner.sh [source-dir]
set -euo pipefail
source=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/sanitizer-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tests" "$work/bin"
cp "$source/tests/run-sanitizer-tests.sh" "$source/tests/test-results.sh" "$source/tests/lsan.supp" "$work/tests/"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"

# One pass: $build/case.<n> says what the n-th pass leaves, a line each: "<test> pass|fail" for a test
# that ran, "<program> tracer|leak" for a report, "- environment" for a failure outside the tests that the
# pass says (weston not starting), "- ctest" for one it does not (ctest failing with no test failed).
cat >"$work/tests/run-tests.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
build=$1
shift
n=$(($(cat "$build/passes" 2>/dev/null || echo 0) + 1))
echo "$n" >"$build/passes"
echo "$*" >"$build/args.$n"
reports=${ASAN_OPTIONS#*log_path=}
reports=${reports%%:*}
mkdir -p "$build/Testing/Temporary"
problems=$build/Testing/Temporary/RunProblems.log
rm -f "$problems"
log=$build/Testing/Temporary/LastTest-main.log
echo "Start testing: Dec 15 11:10 UTC" >"$log"
status=0
i=0
while read -r name what; do
  [ -n "$name" ] || continue
  i=$((i + 1))
  case $what in
    pass | fail)
      printf -- '----------\n%s/9 Testing: %s\n%s/9 Test: %s\nOutput:\n<end of output>\n' "$i" "$name" "$i" "$name" >>"$log"
      if [ "$what" = pass ]; then echo "Test Passed." >>"$log"; else echo "Test Failed." >>"$log"; status=8; fi
      ;;
    tracer)
      # As the sanitizers write it with log_exe_name: "==program==pid==".
      printf 'Tracer caught signal 11: addr=0x0 pc=0x7f00001234 sp=0x7f00005678\n==%s==%s==LeakSanitizer has encountered a fatal error.\n==%s==%s==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n==%s==%s==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)\n' \
        "$name" "$((1000 + i))" "$name" "$((1000 + i))" "$name" "$((1000 + i))" >"$reports.$name.$((1000 + i))"
      ;;
    environment)
      echo "weston did not start" >>"$problems"
      status=1
      ;;
    ctest)
      status=8
      ;;
    leak)
      printf '=================================================================\n==%s==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 24 byte(s) in 1 object(s) allocated from:\n    #0 0x7f00001234 in operator new(unsigned long)\n\nSUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).\n' \
        "$((1000 + i))" >"$reports.$name.$((1000 + i))"
      ;;
  esac
done <"$build/case.$n"
cp "$log" "$build/Testing/Temporary/LastTest.log"
exit $status
EOF
chmod +x "$work/tests/run-tests.sh"

# check <what> <exit: 0 or nonzero> <passes> <pass 1> [<pass 2>]; a pass is its lines separated by ";".
check() {
  local what=$1 want=$2 passes=$3 build=$work/build-$BASHPID got=0 n=1
  shift 3
  mkdir -p "$build"
  for pass in "$@"; do
    tr ';' '\n' <<<"$pass" >"$build/case.$n"
    n=$((n + 1))
  done
  PATH=$work/bin:$PATH "$work/tests/run-sanitizer-tests.sh" "$build" -j 2 >"$build/out" 2>&1 || got=$?
  local wrong=""
  if [ "$want" = 0 ] && [ "$got" -ne 0 ]; then wrong="exit $got, not 0"; fi
  if [ "$want" != 0 ] && [ "$got" -eq 0 ]; then wrong="exit 0, not a failure"; fi
  [ "$(cat "$build/passes")" = "$passes" ] || wrong="$wrong; $(cat "$build/passes") passes, not $passes"
  # The closing line, where the case gives one.
  if [ -n "${count:-}" ] && [ "$(tail -n1 "$build/out")" != "Tests: $count" ]; then
    wrong="$wrong; closes with \"$(tail -n1 "$build/out")\", not \"Tests: $count\""
  fi
  local again
  again=$(cat "$build/args.2" 2>/dev/null || true)
  if [ "$passes" = 2 ] && [ "$again" != '-j 2 -R ^(tst_a)(_2x|_part[0-9]+)?$' ]; then
    wrong="$wrong; run again with: $again"
  fi
  if [ -n "$wrong" ]; then
    echo "FAIL: $what: $wrong"
    sed 's/^/    /' "$build/out"
    return 1
  fi
  echo "PASS: $what"
}
# The cases run side by side, each in a build folder of its own; their verdicts are said in order.
cases=0
case_() {
  cases=$((cases + 1))
  check "$@" >"$work/verdict.$cases" 2>&1 &
}

count="2 passed, 0 failed" case_ "no report" 0 1 "tst_a pass;tst_b pass"
count="1 passed, 1 failed" case_ "a failed test, no report" 1 1 "tst_a pass;tst_b fail"
count="0 passed, 1 failed" case_ "a leak" 1 1 "tst_a pass;tst_a leak"
count="2 passed, 0 failed" case_ "the tracer's crash, then a clean run" 0 2 "tst_a pass;tst_b pass;tst_a tracer" "tst_a pass"
count="2 passed, 0 failed" case_ "the tracer's crash failed the test, then a clean run" 0 2 "tst_a fail;tst_b pass;tst_a tracer" "tst_a pass"
count="2 passed, 0 failed" case_ "the tracer's crash in the 200 % run, then a clean run" 0 2 "tst_a pass;tst_a_2x fail;tst_a tracer" \
  "tst_a pass;tst_a_2x pass"
case_ "the tracer's crash in a part of a test, then a clean run" 0 2 "tst_a pass;tst_a_part2 fail;tst_a tracer" \
  "tst_a pass;tst_a_part2 pass"
count="0 passed, 1 failed" case_ "the tracer's crash, then again" 1 2 "tst_a pass;tst_a tracer" "tst_a pass;tst_a tracer"
case_ "the tracer's crash, then a leak" 1 2 "tst_a pass;tst_a tracer" "tst_a pass;tst_a leak"
count="0 passed, 1 failed" case_ "the tracer's crash, then a failure" 1 2 "tst_a fail;tst_a tracer" "tst_a fail"
case_ "the tracer's crash beside a leak" 1 1 "tst_a pass;tst_b pass;tst_a tracer;tst_b leak"
case_ "the tracer's crash beside another failed test" 1 1 "tst_a pass;tst_b fail;tst_a tracer"
count="1 passed, 0 failed" case_ "the tracer's crash in a program that is not a test" 1 1 "tst_a pass;zoka-restolo tracer"
case_ "a failure outside the tests, no report" 1 1 "tst_a pass;- environment"
case_ "a failure outside the tests, the tracer's crash, then a clean run" 1 2 "tst_a pass;tst_a tracer;- environment" \
  "tst_a pass"
case_ "a failure outside the tests, the tracer's crash failed the test, then a clean run" 1 2 \
  "tst_a fail;tst_a tracer;- environment" "tst_a pass"
case_ "ctest failed with no test failed, the tracer's crash, then a clean run" 1 2 "tst_a pass;tst_a tracer;- ctest" \
  "tst_a pass"
wait
failures=0
for i in $(seq "$cases"); do
  if grep -q '^FAIL' "$work/verdict.$i"; then
    failures=$((failures + 1))
    cat "$work/verdict.$i" >&2
  else
    cat "$work/verdict.$i"
  fi
done
[ "$failures" -eq 0 ]
