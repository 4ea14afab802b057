#!/usr/bin/env bash
# Prints why tests skipped, from the log ctest keeps of its last run
# (Testing/Temporary/LastTest.log): every "SKIP" line a test printed, shell
# tests ("SKIP: reason"), parts of shell tests that skipped while the rest
# ran ("SKIP: part: reason", from skip_part in tests/system/lib/common.sh)
# and Qt Test functions ("SKIP   : Test::f() reason").
set -euo pipefail
log=${1:?path to LastTest.log}
[[ -f $log ]] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; next }
  /^SKIP/ {
    sub(/^SKIP[[:space:]]*:[[:space:]]*/, "")
    reasons[++n] = name ": " $0
  }
  END {
    if (n == 0) exit
    print ""
    print "Skipped, and why:"
    for (i = 1; i <= n; ++i) print "  " reasons[i]
  }
' "$log"
