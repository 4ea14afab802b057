#!/usr/bin/env bash
# tools/skip-reasons.sh lists, after a run, why each test skipped, from
# ctest's log: a shell test's "SKIP: reason", each Qt Test function's
# "SKIP   : Test::f() reason", and a part a shell test skipped while the
# rest passed ("SKIP: part: reason"); tests that skipped nothing are not named.
source "$(dirname "$0")/lib/common.sh"
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"

cat >"$WORK/LastTest.log" <<'LOG'
Start testing: Dec 13 11:00 UTC
----------------------------------------------------------
1/3 Testing: system_probe_loopback
1/3 Test: system_probe_loopback
Command: "/usr/bin/bash" "probe_loopback.sh"
Output:
----------------------------------------------------------
SKIP: needs root (network namespaces)
<end of output>
Test time =   0.01 sec
----------------------------------------------------------
Test Skipped.
1/3 Testing: system_datafolder
1/3 Test: system_datafolder
Output:
----------------------------------------------------------
SKIP: part: a read-only mount needs root
PASS
<end of output>
Test Passed.
2/3 Testing: tst_datafolder
2/3 Test: tst_datafolder
Output:
----------------------------------------------------------
PASS   : TestDataFolder::initTestCase()
SKIP   : TestDataFolder::canWrite(closed folder) root ignores permission bits
   Loc: [tst_datafolder.cpp(80)]
<end of output>
Test Passed.
3/3 Testing: tst_eventlog
3/3 Test: tst_eventlog
Output:
----------------------------------------------------------
PASS   : EventLogTest::initTestCase()
<end of output>
Test Passed.
LOG
expected=$'\nSkipped, and why:\n  system_probe_loopback: needs root (network namespaces)\n  system_datafolder: part: a read-only mount needs root\n  tst_datafolder: TestDataFolder::canWrite(closed folder) root ignores permission bits'
got=$(bash "$SOURCE_DIR/tools/skip-reasons.sh" "$WORK/LastTest.log")
[[ $got == "$expected" ]] || fail "listed:"$'\n'"$got"
echo "three reasons listed (a part skipped among them), the test that skipped nothing not named"

grep -v SKIP "$WORK/LastTest.log" >"$WORK/none.log"
[[ -z $(bash "$SOURCE_DIR/tools/skip-reasons.sh" "$WORK/none.log") ]] || fail "a run without skips printed something"
[[ -z $(bash "$SOURCE_DIR/tools/skip-reasons.sh" "$WORK/missing.log") ]] || fail "a missing log printed something"
echo "PASS"
