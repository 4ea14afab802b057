#!/usr/bin/env bash
# Host names through the real resolver and a real name server (dnsmasq),
# inside a network and mount namespace of the test's own, with its own
# /etc/resolv.conf; only .test names and loopback addresses.
#   --once: a name is probed at its address, a name that does not exist is
#   ERREUR with nothing sent, each said in the table's fifth column; the
#   window's check finds the same (its metrics file). A thousand names in one
#   check all answer.
#   Running: an answer is kept 30 s, then the name's new address is probed;
#   with the server killed, the last good address is still probed and
#   answers (no change line); the metrics file says which address and why.
#   A server that never answers: the check still ends, the name ERREUR.
source "$(dirname "$0")/lib/names.sh"
enter_own_namespaces "$@"
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd dnsmasq python3 ip

use_own_resolv_conf
printf '127.0.0.7 alpha.test\n127.0.0.8 move.test\n::1 six.test\n' >"$WORK/hosts"
start_dnsmasq() {
  dnsmasq --no-daemon --conf-file=/dev/null --user=root --no-resolv --no-hosts --addn-hosts="$WORK/hosts" \
    --local-ttl=1 --listen-address=127.0.0.53 --bind-interfaces --port=53 --local=/test/ \
    --log-facility=- --pid-file= >"$WORK/dnsmasq.log" 2>&1 &
  dnsmasq_pid=$!
  cleanup_hooks=("kill $dnsmasq_pid 2>/dev/null" "${cleanup_hooks[@]}")
  wait_for 20 grep -q 'started' "$WORK/dnsmasq.log" || fail "dnsmasq did not start: $(cat "$WORK/dnsmasq.log")"
}
start_dnsmasq

# --- --once
mkdir "$WORK/once"
printf 'alpha.test;Nomm\xe9e\r\ngone.test;Disparue\r\n127.0.0.1;Boucle locale\r\nsix.test;IPv6\r\n' >"$WORK/once/ips.txt"
set +e
env LC_ALL=fr_FR.UTF-8 "$AGENT" --once --data-dir "$WORK/once" >"$WORK/once.out" 2>"$WORK/once.err"
status=$?
set -e
cat "$WORK/once.out"
[[ $status -eq 1 ]] || fail "--once: status $status ($(cat "$WORK/once.err"))"
mapfile -t rows <"$WORK/once.out"
read -ra heading <<<"${rows[0]}"
[[ ${heading[*]} == "IP Description Statut Temps Remarque" ]] || fail "heading: ${rows[0]}"
[[ ${rows[1]} =~ ^alpha\.test\ +Nommée\ +OK\ +[0-9]+\ ms\ +Adresse\ utilisée\ :\ 127\.0\.0\.7$ ]] \
  || fail "row 1: ${rows[1]}"
[[ ${rows[2]} =~ ^gone\.test\ +Disparue\ +ERREUR\ +-\ +Nom\ introuvable\ :\ gone\.test$ ]] || fail "row 2: ${rows[2]}"
[[ ${rows[3]} =~ ^127\.0\.0\.1\ +Boucle\ locale\ +OK\ +[0-9]+\ ms$ ]] || fail "row 3: ${rows[3]}"
[[ ${rows[4]} =~ ^six\.test\ +IPv6\ +OK\ +[0-9]+\ ms\ +Adresse\ utilisée\ :\ ::1$ ]] || fail "row 4: ${rows[4]}"
echo "--once: a name probed at its address (IPv4 or IPv6), one that does not exist ERREUR, each said"

# --- a thousand names in one check: every name the server serves answers,
# none is taken for silent. The datagrams the namespace's sockets dropped
# meanwhile are shown, not judged: a burst of lookups can overflow the
# server's buffer, and c-ares's retries usually make up for it
# (bench/names_bench.sh measures it).
for ((i = 1; i <= 1000; i++)); do echo "127.0.$((i / 250)).$((i % 250 + 1)) m$i.test"; done >>"$WORK/hosts"
kill -HUP "$dnsmasq_pid"
wait_for 20 grep -q "read $WORK/hosts - 1003 " "$WORK/dnsmasq.log" \
  || fail "dnsmasq did not read the thousand names: $(tail -3 "$WORK/dnsmasq.log")"
mkdir "$WORK/many"
for ((i = 1; i <= 1000; i++)); do printf 'm%d.test;M%d\r\n' "$i" "$i"; done >"$WORK/many/ips.txt"
dropped() { awk '/^Udp:/ && !head { for (i = 1; i <= NF; i++) if ($i == "RcvbufErrors") col = i; head = 1; next } /^Udp:/ { print $col; exit }' /proc/net/snmp; }
drops=$(dropped)
env LC_ALL=fr_FR.UTF-8 "$AGENT" --once --data-dir "$WORK/many" >"$WORK/many.out" 2>"$WORK/many.err" \
  || fail "--once with a thousand names: status $? ($(grep -v ' OK ' "$WORK/many.out" | head -5))"
answered=$(grep -Ec '^m[0-9]+\.test +M[0-9]+ +OK ' "$WORK/many.out" || true)
[[ $answered -eq 1000 ]] || fail "$answered of 1000 names answered: $(grep -v ' OK ' "$WORK/many.out" | head -5)"
echo "a thousand names in one check: every one answered (datagrams dropped meanwhile: $(($(dropped) - drops)))"

# --- the window: its check goes through the same probe, names and all.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xdpyinfo >/dev/null; then
  start_xvfb
  app=$(install_program "$WORK/app")
  cp "$WORK/once/ips.txt" "$(dirname "$app")/ips.txt"
  start_program env DBUS_SESSION_BUS_ADDRESS=disabled: -- "$app" --metrics-file "$WORK/window.prom"
  win=$(wait_window Sentello 20) || fail "the main window did not appear: $(cat "$WORK/app.log")"
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$win"
    xdotool key ctrl+d
    wait_for 3 test -s "$WORK/window.prom" && break
  done
  for line in 'sentello_up{ip="alpha.test",description="Nommée"} 1' \
              'sentello_resolved_info{ip="alpha.test",description="Nommée",address="127.0.0.7"} 1' \
              'sentello_up{ip="six.test",description="IPv6"} 1' \
              'sentello_resolved_info{ip="six.test",description="IPv6",address="::1"} 1' \
              'sentello_resolve_failures_total{ip="gone.test",description="Disparue",reason="no_such_name"} 1'; do
    grep -qF -- "$line" "$WORK/window.prom" 2>/dev/null || fail "the window's check: no $line"$'\n'"$(cat "$WORK/window.prom")"
  done
  quit_with_ctrl_q "$win" "$pid"
  echo "the window: the same names, the same addresses"
else
  skip_part "Xvfb, xdotool or xdpyinfo is not installed: the window's part"
fi

# --- running: checks on SIGUSR1, each one seen in the metrics file.
data=$WORK/data
mkdir "$data"
printf 'move.test;Mobile\r\ngone.test;Disparue\r\n' >"$data/ips.txt"

start_agent_with_metrics "$data"
# The first answers came before their check's metrics: their ages count
# from no later than now, however long a loaded machine took to start.
first=$(date +%s)
has 'sentello_up{ip="move.test",description="Mobile"} 1'
has 'sentello_resolved_info{ip="move.test",description="Mobile",address="127.0.0.8"} 1'
has 'sentello_up{ip="gone.test",description="Disparue"} 0'
has 'sentello_resolve_failures_total{ip="gone.test",description="Disparue",reason="no_such_name"} 1'

# The name moves; alpha.test joins the list a few seconds after the first
# check, so that its answer is still kept when move.test's is due again.
printf '127.0.0.7 alpha.test\n127.0.0.9 move.test\n::1 six.test\n' >"$WORK/hosts"
kill -HUP "$dnsmasq_pid"
wait_for 60 bash -c "(( \$(date +%s) >= $first + 6 ))"
printf 'move.test;Mobile\r\ngone.test;Disparue\r\nalpha.test;Nomm\xe9e\r\n' >"$data/ips.txt"
kill -HUP "$agent_pid"
wait_for 30 grep -q "ips.txt relu : 3 machines" "$WORK/agent.err" || fail "no reload: $(cat "$WORK/agent.err")"
check_now
has 'sentello_resolved_info{ip="move.test",description="Mobile",address="127.0.0.8"} 1'
has 'sentello_resolved_info{ip="alpha.test",description="Nommée",address="127.0.0.7"} 1'
echo "an answer is kept: the name that moved is still probed at its old address"

# Past the first answer's 30 s: the new address.
wait_for 60 bash -c "(( \$(date +%s) >= $first + 31 ))"
check_now
has 'sentello_resolved_info{ip="move.test",description="Mobile",address="127.0.0.9"} 1'
has 'sentello_up{ip="move.test",description="Mobile"} 1'
echo "past its time to live, the name's new address is probed"

# The server goes: once alpha.test is due again, its lookup fails and its
# last good address is still probed.
kill "$dnsmasq_pid"
wait_for 20 bash -c "! kill -0 $dnsmasq_pid 2>/dev/null" || fail "dnsmasq did not end"
no_answer='sentello_resolve_failures_total{ip="alpha.test",description="Nommée",reason="no_answer"}'
for _ in $(seq 60); do
  check_now
  grep -qF -- "$no_answer" "$metrics" && break
  sleep 1
done
has "$no_answer"
has 'sentello_up{ip="alpha.test",description="Nommée"} 1'
has 'sentello_resolved_info{ip="alpha.test",description="Nommée",address="127.0.0.7"} 1'
if log_lines "$data" | grep -q 'alpha.test'; then fail "a change line for alpha.test: $(log_lines "$data")"; fi
echo "server gone: the last good address is probed and answers, no change line"

# --- a server that never answers: the check ends, the name is ERREUR.
python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.54", 53))
print("ready", flush=True)
while True:
    s.recvfrom(4096)
' >"$WORK/silent.log" 2>&1 &
cleanup_hooks=("kill $! 2>/dev/null" "${cleanup_hooks[@]}")
wait_for 20 grep -q ready "$WORK/silent.log" || fail "the silent server did not start"
echo "nameserver 127.0.0.54" >"$WORK/resolv.conf"
printf 'silent.test;Muette\r\n127.0.0.1;Boucle locale\r\n' >"$WORK/once/ips.txt"
started=$(date +%s%N)
set +e
timeout 60 env LC_ALL=fr_FR.UTF-8 "$AGENT" --once --data-dir "$WORK/once" >"$WORK/once.out" 2>"$WORK/once.err"
status=$?
set -e
took=$((($(date +%s%N) - started) / 1000000))
cat "$WORK/once.out"
[[ $status -eq 1 ]] || fail "--once with a silent server: status $status ($(cat "$WORK/once.err"))"
grep -Eq '^silent\.test +Muette +ERREUR +- +Serveur de noms muet : silent\.test$' "$WORK/once.out" \
  || fail "silent server: $(cat "$WORK/once.out")"
echo "a silent name server: the check ended in $took ms, the name ERREUR and said why"
