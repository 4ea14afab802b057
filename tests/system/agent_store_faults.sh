#!/usr/bin/env bash
# The real agent on a store of check results gone wrong under it, inside
# network namespaces of its own (127.0.0.1 and 192.0.2.1 answer).
#   Damaged: a store grown to a few MB with sqlite3, then four pages in its
#   middle overwritten with random bytes by dd. --once and the running agent
#   say so once on standard error, never write the file again (its checksum
#   is unchanged), go on checking and logging, and the metrics say
#   sentello_store_up 0, with no figures of a write (none succeeded).
#   Journal removed: the metrics of a healthy store first (up, when it last
#   kept a check, its size, the journal written ahead); sentello.db-wal
#   removed while the agent runs is said once, and removed again then the
#   agent killed, the file alone holds every check kept.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd sqlite3 dd sha256sum
make_namespaces

list=$'127.0.0.1;Boucle locale\r\n192.0.2.1;Passerelle\r\n'

# --- damaged pages
data=$WORK/data
mkdir "$data"
printf '%s' "$list" >"$data/ips.txt"
db=$data/sentello.db
ip netns exec "$HERE" "$AGENT" --once --data-dir "$data" >"$WORK/once.out" 2>"$WORK/once.err" \
  || fail "--once: status $? ($(cat "$WORK/once.err"))"
[[ ! -s $WORK/once.err ]] || fail "--once on a new store said: $(cat "$WORK/once.err")"
# Five days of checks every minute, each padded to about a kilobyte (the
# readers take the results of the list's machines and no more).
sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 7200)
  INSERT INTO checks(time, roster, results)
  SELECT c.time - n.i * 60000, c.roster, c.results || randomblob(1000) FROM n, (SELECT * FROM checks LIMIT 1) c;" \
  || fail "sqlite3 could not grow the store"
[[ ! -e $db-wal ]] || fail "sqlite3 left a journal"
pages=$(($(stat -c %s "$db") / 16384))
[[ $pages -ge 300 ]] || fail "the store holds $pages pages only"
dd if=/dev/urandom of="$db" bs=16384 seek=$((pages / 2 - 2)) count=4 conv=notrunc status=none
verdict=$(sqlite3 "$db" 'PRAGMA quick_check' 2>&1 || true)
[[ $verdict != ok ]] || fail "the damage missed every page in use"
sum=$(sha256sum <"$db")

said_damaged() { grep -c "sentello.db est endommagé" "$1" || true; }
ip netns exec "$HERE" "$AGENT" --once --data-dir "$data" >"$WORK/once.out" 2>"$WORK/once.err" \
  || fail "--once on the damaged store: status $? ($(cat "$WORK/once.err"))"
grep -q '^127\.0\.0\.1 .*OK' "$WORK/once.out" || fail "--once did not check: $(cat "$WORK/once.out")"
[[ $(said_damaged "$WORK/once.err") -eq 1 ]] || fail "--once did not say the store is damaged once: $(cat "$WORK/once.err")"
[[ $(sha256sum <"$db") == "$sum" ]] || fail "--once wrote the damaged store"
echo "--once: the damage said once, the check made, the file left as it was"

start_agent --data-dir "$data" --interval 1 --metrics-file "$data/metrics.prom"
wait_for 30 grep -q '^sentello_machines 2$' "$data/metrics.prom" 2>/dev/null \
  || fail "no first check: $(cat "$WORK/agent.err")"
# The first check's metrics may be out before the file is read whole; the
# second's follow its write, which has failed.
kill -USR1 "$agent_pid"
wait_for 30 grep -qx 'sentello_store_up 0' "$data/metrics.prom" \
  || fail "the metrics do not say the store is down: $(cat "$data/metrics.prom")"
[[ $(grep -c '^# HELP sentello_store_up ' "$data/metrics.prom") -eq 1 ]] \
  || fail "sentello_store_up is not described once: $(cat "$data/metrics.prom")"
! grep -Eq '^sentello_store_(bytes|write_seconds|wal|last_write_timestamp_seconds) ' "$data/metrics.prom" \
  || fail "the metrics give figures of a write to a damaged store: $(cat "$data/metrics.prom")"
in_here sysctl -qw net.ipv4.icmp_echo_ignore_all=1
kill -USR1 "$agent_pid"
wait_for 30 log_has "$data" "IP: 127.0.0.1 (Boucle locale) Change de ok à erreur" \
  || fail "the checks did not go on into ips.log: $(log_lines "$data")"
in_here sysctl -qw net.ipv4.icmp_echo_ignore_all=0
[[ $(said_damaged "$WORK/agent.err") -eq 1 ]] || fail "the agent did not say the damage once: $(cat "$WORK/agent.err")"
[[ $(sha256sum <"$db") == "$sum" ]] || fail "the running agent wrote the damaged store"
kill "$agent_pid"
wait_for 30 ended "$agent_pid" || fail "the agent did not end on SIGTERM"
[[ $(sha256sum <"$db") == "$sum" ]] || fail "the agent wrote the damaged store as it ended"
echo "running: the damage said once, sentello_store_up 0, checks and ips.log going on, the file left as it was"

# --- the journal removed
data=$WORK/journal
mkdir "$data"
printf '%s' "$list" >"$data/ips.txt"
db=$data/sentello.db
checks() { sqlite3 "file:$db?mode=ro" 'SELECT count(*) FROM checks' 2>/dev/null; }
at_least() { [[ $(checks) -ge $1 ]]; }
start_agent --data-dir "$data" --interval 1 --metrics-file "$data/metrics.prom"
wait_for 30 at_least 1 || fail "the first check was not kept: $(cat "$WORK/agent.err")"
kill -USR1 "$agent_pid"
wait_for 30 at_least 2 || fail "the second check was not kept: $(cat "$WORK/agent.err")"
# The second check's metrics tell of the first's write.
healthy() {
  local m=$data/metrics.prom
  grep -qx 'sentello_store_up 1' "$m" && grep -qx 'sentello_store_wal 1' "$m" \
    && grep -Eqx 'sentello_store_bytes [1-9][0-9]*' "$m" \
    && grep -Eqx 'sentello_store_write_seconds [0-9]+\.[0-9]{6}' "$m" \
    && awk -v now="$(date +%s)" '$1 == "sentello_store_last_write_timestamp_seconds" \
         { found = 1; if ($2 < now - 300 || $2 > now + 1) exit 1 } END { exit !found }' "$m"
}
wait_for 30 healthy 2>/dev/null || fail "the metrics do not tell of a healthy store: $(cat "$data/metrics.prom")"
said_removed() { grep -c "sentello.db-wal a été supprimé" "$WORK/agent.err" || true; }
rm "$db-wal"
kill -USR1 "$agent_pid"
wait_for 30 bash -c "grep -q 'sentello.db-wal a été supprimé' '$WORK/agent.err'" \
  || fail "the removed journal was not said: $(cat "$WORK/agent.err")"
wait_for 30 at_least 3 || fail "the check after the removal was not kept: $(cat "$WORK/agent.err")"
kept=$(checks)
# Removed again, and the agent killed before its next check.
[[ -e $db-wal ]] || fail "the agent did not go on with a new journal"
rm "$db-wal"
kill -KILL "$agent_pid"
wait_for 30 ended "$agent_pid" || fail "the agent did not end on SIGKILL"
[[ $(said_removed) -eq 1 ]] || fail "the removal was not said once: $(cat "$WORK/agent.err")"
[[ $(sqlite3 "$db" 'PRAGMA integrity_check') == ok ]] || fail "the store is damaged: $(sqlite3 "$db" 'PRAGMA integrity_check' 2>&1)"
[[ $(checks) -eq $kept ]] || fail "$(checks) checks in the store, $kept kept before the kill"
echo "journal removed: said once; removed again then killed, the file holds the $kept checks kept"
