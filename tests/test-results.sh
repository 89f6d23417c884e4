#!/usr/bin/env bash
# What the test runs left in ctest's logs, test by test, and the count of it.
#   tests/test-results.sh list <LastTest-<pass>.log>...
#       one line a test that ran: "<pass> <test> passed|failed". A test run more than once in a log
#       (--repeat) counts by its last run; one that never said "Test Passed." there failed.
#   tests/test-results.sh count <results>...
#       the closing line over files of such lines: "N passed, N failed". A line repeated for the same
#       test of the same pass in the same file (a run again) counts by the last one.
set -euo pipefail
what=${1:-}
shift || true
case $what in
  list)
    for log in "$@"; do
      [ -f "$log" ] || continue
      pass=$(basename "$log" .log)
      pass=${pass#LastTest-}
      awk -v pass="$pass" '/^[0-9]+\/[0-9]+ Testing: / { name = $3; if (!(name in state)) order[++n] = name; state[name] = "failed" }
        /^Test Passed\./ { if (name != "") state[name] = "passed" }
        END { for (i = 1; i <= n; i++) print pass, order[i], state[order[i]] }' "$log"
    done
    ;;
  count)
    awk '{ key = FILENAME SUBSEP $1 SUBSEP $2; if (!(key in state)) keys[++n] = key; state[key] = $3 }
      END { p = 0; f = 0
            for (i = 1; i <= n; i++) { if (state[keys[i]] == "passed") p++; else f++ }
            printf "%d passed, %d failed\n", p, f }' "$@"
    ;;
  *)
    echo "usage: $0 list <log>... | count <results>..." >&2
    exit 2
    ;;
esac
