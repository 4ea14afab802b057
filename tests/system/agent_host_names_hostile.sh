#!/usr/bin/env bash
# Host names against a name server that misbehaves (lib/hostile_dns.py, UDP
# only: no TCP listener), inside a network and mount namespace of the test's
# own with its own /etc/resolv.conf; only .test names and loopback addresses.
#   A name answered truncated (whose retry over TCP cannot connect) among 40
#   healthy names: the 40 are OK in each of three runs, the truncated one
#   alone is "Serveur de noms muet".
#   1 000 names the server never answers, then 20 healthy ones: the 20 are OK
#   in the same check (every name gets its full lookup time once it is sent).
#   Running: a name whose IPv4 answer turns malformed while its IPv6 one is a
#   clean "no data" keeps its last good address: still probed and OK, the
#   failure counted as no_answer, no change line in ips.log.
source "$(dirname "$0")/lib/names.sh"
enter_own_namespaces "$@"
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd python3 ip

use_own_resolv_conf
: >"$WORK/hosts"
mount --bind "$WORK/hosts" /etc/hosts
python3 "$(dirname "$0")/lib/hostile_dns.py" 127.0.0.53 "$WORK/bad-mode" >"$WORK/dns.log" 2>&1 &
cleanup_hooks=("kill $! 2>/dev/null" "${cleanup_hooks[@]}")
wait_for 20 grep -q ready "$WORK/dns.log" || fail "the name server did not start: $(cat "$WORK/dns.log")"

# --- a truncated answer among healthy names
mkdir "$WORK/tc"
{
  for ((i = 1; i <= 20; i++)); do printf 'ok%d.test;Saine %d\r\n' "$i" "$i"; done
  printf 'tc.test;Tronqu\xe9e\r\n'
  for ((i = 21; i <= 40; i++)); do printf 'ok%d.test;Saine %d\r\n' "$i" "$i"; done
} >"$WORK/tc/ips.txt"
for run in 1 2 3; do
  set +e
  env LC_ALL=fr_FR.UTF-8 "$AGENT" --once --data-dir "$WORK/tc" >"$WORK/tc.out" 2>"$WORK/tc.err"
  status=$?
  set -e
  [[ $status -eq 1 ]] || fail "run $run: status $status ($(cat "$WORK/tc.err"))"
  healthy=$(grep -Ec '^ok[0-9]+\.test +Saine [0-9]+ +OK +[0-9]+ ms +Adresse utilisée : 127\.0\.0\.1$' "$WORK/tc.out" || true)
  [[ $healthy -eq 40 ]] || fail "run $run: $healthy of 40 healthy names OK: $(grep -v ' OK ' "$WORK/tc.out")"
  grep -Eq '^tc\.test +Tronquée +ERREUR +- +Serveur de noms muet : tc\.test$' "$WORK/tc.out" \
    || fail "run $run, the truncated name: $(grep '^tc' "$WORK/tc.out")"
done
echo "a truncated answer whose retry cannot connect: that name alone fails, the 40 others OK, three runs"

# --- a thousand silent names in front of healthy ones
mkdir "$WORK/quiet"
{
  for ((i = 1; i <= 1000; i++)); do printf 'quiet%d.test;Muette %d\r\n' "$i" "$i"; done
  for ((i = 1; i <= 20; i++)); do printf 'ok%d.test;Saine %d\r\n' "$i" "$i"; done
} >"$WORK/quiet/ips.txt"
started=$(date +%s%N)
set +e
timeout 300 env LC_ALL=fr_FR.UTF-8 "$AGENT" --once --data-dir "$WORK/quiet" >"$WORK/quiet.out" 2>"$WORK/quiet.err"
status=$?
set -e
took=$((($(date +%s%N) - started) / 1000000))
[[ $status -eq 1 ]] || fail "1 000 silent names: status $status ($(cat "$WORK/quiet.err"))"
healthy=$(grep -Ec '^ok[0-9]+\.test +Saine [0-9]+ +OK ' "$WORK/quiet.out" || true)
[[ $healthy -eq 20 ]] || fail "$healthy of 20 healthy names behind 1 000 silent ones OK: $(grep '^ok' "$WORK/quiet.out" | head -5)"
silent=$(grep -Ec '^quiet[0-9]+\.test +Muette [0-9]+ +ERREUR +- +Serveur de noms muet : quiet[0-9]+\.test$' "$WORK/quiet.out" || true)
[[ $silent -eq 1000 ]] || fail "$silent of 1 000 silent names said so: $(grep '^quiet' "$WORK/quiet.out" | grep -v muet | head -5)"
echo "1 000 silent names, then 20 healthy ones: the 20 OK in one check of $took ms"

# --- running: a name whose answer turns malformed keeps its last good address
data=$WORK/data
mkdir "$data"
printf 'bad.test;Ab\xeem\xe9e\r\nok1.test;Saine\r\n' >"$data/ips.txt"
first=$(date +%s)
start_agent_with_metrics "$data"
has 'sentello_up{ip="bad.test",description="Abîmée"} 1'
has 'sentello_resolved_info{ip="bad.test",description="Abîmée",address="127.0.0.1"} 1'

# The answer turns malformed; once the first one's 30 s are over, the name
# is looked up again, and the lookup fails.
touch "$WORK/bad-mode"
wait_for 60 bash -c "(( \$(date +%s) >= $first + 31 ))"
failed='sentello_resolve_failures_total{ip="bad.test",description="Abîmée"'
for _ in $(seq 60); do
  check_now
  grep -qF -- "$failed" "$metrics" && break
  sleep 1
done
has "$failed,reason=\"no_answer\"} 1"
if grep -qF -- "$failed,reason=\"no_such_name\"}" "$metrics"; then fail "taken for a name that does not exist: $(grep -F "$failed" "$metrics")"; fi
has 'sentello_up{ip="bad.test",description="Abîmée"} 1'
has 'sentello_resolved_info{ip="bad.test",description="Abîmée",address="127.0.0.1"} 1'
check_now
if log_lines "$data" | grep -q 'bad\.test'; then fail "a change line for bad.test: $(log_lines "$data")"; fi
echo "a malformed answer beside a clean \"no data\": the last good address is still probed, no change line"
