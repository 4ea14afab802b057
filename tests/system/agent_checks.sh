#!/usr/bin/env bash
# The agent with real ICMP inside namespaces of its own: 127.0.0.1 answers
# (until told not to) and 192.0.2.2 stays silent.
#   --once: the table on standard output, status 1 with a silent machine,
#   0 when all answer, and no log written.
#   Running: start and checking-started lines, a first check at once, each
#   change in ips.log and on standard error; SIGUSR1 checks now; SIGHUP
#   during a check reads the list once the check is over; SIGTERM during a
#   check writes the stop line last and ends with status 0.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
make_namespaces

data=$WORK/data
mkdir "$data"
# The silent machine first: the line of the one after it waits for its time-out.
printf '192.0.2.2;Silencieuse\r\n127.0.0.1;Boucle locale\r\n' >"$data/ips.txt"

# --- --once
set +e
ip netns exec "$HERE" env LC_ALL=fr_FR.UTF-8 "$AGENT" --once --data-dir "$data" >"$WORK/once.out" 2>"$WORK/once.err"
status=$?
set -e
cat "$WORK/once.out"
[[ $status -eq 1 ]] || fail "--once with a silent machine: status $status ($(cat "$WORK/once.err"))"
mapfile -t rows <"$WORK/once.out"
[[ ${#rows[@]} -eq 3 ]] || fail "--once printed ${#rows[@]} lines"
read -ra heading <<<"${rows[0]}"
[[ ${heading[*]} == "IP Description Statut Temps" ]] || fail "heading: ${rows[0]}"
[[ ${rows[1]} =~ ^192\.0\.2\.2\ +Silencieuse\ +ERREUR\ +-$ ]] || fail "row 1: ${rows[1]}"
[[ ${rows[2]} =~ ^127\.0\.0\.1\ +Boucle\ locale\ +OK\ +[0-9]+\ ms$ ]] || fail "row 2: ${rows[2]}"
[[ ! -e $data/ips.log ]] || fail "--once wrote ips.log"
printf '127.0.0.1;Boucle locale\r\n' >"$WORK/one.txt"
mkdir "$WORK/one" && cp "$WORK/one.txt" "$WORK/one/ips.txt"
ip netns exec "$HERE" "$AGENT" --once --data-dir "$WORK/one" >"$WORK/once.out" 2>&1 \
  || fail "--once with every machine answering: status $? ($(cat "$WORK/once.out"))"
echo "--once: status 1 with a silent machine, 0 when all answer, no log"

# --- running
start_agent --data-dir "$data" --interval 1 --metrics-file "$data/metrics.prom"
wait_for 30 grep -q 'sentello_up{ip="192.0.2.2"' "$data/metrics.prom" 2>/dev/null \
  || fail "no first check: $(cat "$WORK/agent.err")"
lines_of lines log_lines "$data"
[[ ${#lines[@]} -eq 2 ]] || fail "after the first check ips.log holds: ${lines[*]}"
[[ ${lines[0]} =~ ^\[Démarrage\ de\ Sentello\ le\ [0-9]{2}/[0-9]{2}/[0-9]{4}\ à\ [0-9]{2}:[0-9]{2}:[0-9]{2}\]$ ]] \
  || fail "start line: ${lines[0]}"
[[ ${lines[1]} =~ ^\[Démarrage\ des\ vérifications\ le\ [0-9/]{10}\ à\ [0-9:]{8}\]$ ]] \
  || fail "checking line: ${lines[1]}"
grep -q 'sentello_up{ip="127.0.0.1",description="Boucle locale"} 1' "$data/metrics.prom" \
  || fail "127.0.0.1 not up: $(cat "$data/metrics.prom")"

# 127.0.0.1 falls silent; SIGUSR1 checks now.
ip netns exec "$HERE" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
kill -USR1 "$agent_pid"
wait_for 30 log_has "$data" "IP: 127.0.0.1 (Boucle locale) Change de ok à erreur" \
  || fail "no change line after SIGUSR1: $(log_lines "$data")"
change=$(log_lines "$data" | tail -n 1)
[[ $change =~ ^\[[0-9/]{10}\ à\ [0-9:]{8}\]\ IP:\ 127\.0\.0\.1\ \(Boucle\ locale\)\ Change\ de\ ok\ à\ erreur$ ]] \
  || fail "change line: $change"
wait_for 10 grep -qxF -- "$change" "$WORK/agent.err" || fail "the change is not on standard error: $(cat "$WORK/agent.err")"
echo "running: start, checking and change lines; the change on standard error too"

# SIGHUP during a check: the check ends on the list it began with.
ip netns exec "$HERE" sysctl -qw net.ipv4.icmp_echo_ignore_all=0
sent=$(echo_requests_in "$THERE")
kill -USR1 "$agent_pid"
wait_for 30 requests_reach "$THERE" $((sent + 1)) || fail "the third check did not start"
printf '192.0.2.2;Silencieuse\r\n127.0.0.1;Boucle locale\r\n192.0.2.1;Passerelle\r\n' >"$data/ips.txt"
kill -HUP "$agent_pid"
wait_for 30 grep -q "ips.txt relu : 3 machines" "$WORK/agent.err" || fail "no reload: $(cat "$WORK/agent.err")"
said_lines() { grep -n -e "Change de erreur à ok" -e "relu : 3 machines" "$WORK/agent.err" | cut -d: -f1; }
lines_of said said_lines
[[ ${#said[@]} -eq 2 && ${said[0]} -lt ${said[1]} ]] \
  || fail "the list was read again before the check ended: $(cat "$WORK/agent.err")"
grep -q '^sentello_machines 2$' "$data/metrics.prom" || fail "the check did not end on its own list"
kill -USR1 "$agent_pid"
wait_for 30 grep -q '^sentello_machines 3$' "$data/metrics.prom" || fail "the next check did not take the new list"
grep -q 'sentello_up{ip="192.0.2.1",description="Passerelle"} 1' "$data/metrics.prom" \
  || fail "192.0.2.1 was not checked: $(cat "$data/metrics.prom")"
echo "SIGHUP during a check: the list read again once it ended"

# SIGTERM during a check: 127.0.0.1, silent again, would be logged after the
# 2 s time-out of 192.0.2.2; the stop comes first and nothing follows it.
ip netns exec "$HERE" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
before=$(count_log_lines "$data")
sent=$(echo_requests_in "$THERE")
kill -USR1 "$agent_pid"
wait_for 30 requests_reach "$THERE" $((sent + 1)) || fail "the last check did not start"
kill -TERM "$agent_pid"
wait_for 30 ended "$agent_pid" || fail "SIGTERM did not end the agent"
set +e
wait "$agent_pid"
status=$?
set -e
[[ $status -eq 0 ]] || fail "SIGTERM: status $status"
log_lines_after() { log_lines "$1" | tail -n +$(($2 + 1)); }
lines_of gained log_lines_after "$data" "$before"
[[ ${#gained[@]} -eq 1 && ${gained[0]} =~ ^\[Arrêt\ du\ programme\ le\ [0-9/]{10}\ à\ [0-9:]{8}\]$ ]] \
  || fail "after SIGTERM ips.log gained: ${gained[*]}"
# The bytes: Windows-1252 and CR LF on every line.
iconv -f WINDOWS-1252 -t UTF-8 "$data/ips.log" >/dev/null || fail "ips.log is not Windows-1252"
[[ $(grep -c $'\r$' "$data/ips.log") -eq $(wc -l <"$data/ips.log") ]] || fail "a line of ips.log lacks its CR"
echo "PASS: --once, change lines, SIGUSR1, SIGHUP after the check, SIGTERM mid-check leaves the stop line last"
