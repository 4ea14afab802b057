#!/usr/bin/env bash
# The agent and the desktop program, each on its own copy of the same list,
# through the same outage (127.0.0.1 falls silent, then answers again, while
# 192.0.2.2 never answers): their ips.log files are the same bytes once
# the dates and times are set aside.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
make_namespaces
start_xvfb

list=$'127.0.0.1;Boucle locale\r\n192.0.2.2;Silencieuse (salle é)\r\n'
set_loopback_silent() { ip netns exec "$HERE" sysctl -qw net.ipv4.icmp_echo_ignore_all="$1"; }

# --- the window: Démarrer (Ctrl+D), then Mettre à jour maintenant (Ctrl+M)
app=$(install_program "$WORK/app")
window_dir=$(dirname "$app")
printf '%s' "$list" | iconv -f UTF-8 -t WINDOWS-1252 >"$window_dir/ips.txt"
start_program ip netns exec "$HERE" -- "$app"
win=$(wait_window Sentello 30) || fail "the main window did not appear"
xdotool windowfocus --sync "$win"
xdotool key ctrl+d
wait_for 30 requests_reach "$THERE" 1 || fail "the window's first check never probed 192.0.2.2"
set_loopback_silent 1
press_until_requests "$win" ctrl+m "$HERE" 2
wait_for 30 log_has "$window_dir" "Change de ok à erreur" || fail "the window logged no change"
set_loopback_silent 0
press_until_requests "$win" ctrl+m "$HERE" 3
wait_for 30 log_has "$window_dir" "Change de erreur à ok" || fail "the window logged no return"
quit_with_ctrl_q "$win" "$pid" 30
echo "window: $(count_log_lines "$window_dir") lines"

# --- the agent: its first check at start, then SIGUSR1 for each later one
agent_dir=$WORK/agent
mkdir "$agent_dir"
printf '%s' "$list" | iconv -f UTF-8 -t WINDOWS-1252 >"$agent_dir/ips.txt"
start_agent --data-dir "$agent_dir" --metrics-file "$WORK/agent.prom"
wait_for 30 test -s "$WORK/agent.prom" || fail "the agent's first check did not end"
set_loopback_silent 1
kill -USR1 "$agent_pid"
wait_for 30 log_has "$agent_dir" "Change de ok à erreur" || fail "the agent logged no change"
set_loopback_silent 0
kill -USR1 "$agent_pid"
wait_for 30 log_has "$agent_dir" "Change de erreur à ok" || fail "the agent logged no return"
kill -TERM "$agent_pid"
wait_for 30 ended "$agent_pid" || fail "the agent did not stop"
echo "agent: $(count_log_lines "$agent_dir") lines"

# Dates and times set aside, byte for byte (Windows-1252, CR LF).
times_aside() { LC_ALL=C sed -E $'s#[0-9]{2}/[0-9]{2}/[0-9]{4} \xe0 [0-9]{2}:[0-9]{2}:[0-9]{2}#<date> \xe0 <time>#' "$1"; }
times_aside "$window_dir/ips.log" >"$WORK/window.log"
times_aside "$agent_dir/ips.log" >"$WORK/agent.log"
[[ $(grep -c '<time>' "$WORK/window.log") -eq 5 ]] || fail "the window's log: $(from1252 "$WORK/window.log")"
cmp "$WORK/window.log" "$WORK/agent.log" \
  || { from1252 "$WORK/window.log" >"$WORK/window.log.utf8" || true
       from1252 "$WORK/agent.log" >"$WORK/agent.log.utf8" || true
       diff "$WORK/window.log.utf8" "$WORK/agent.log.utf8"; fail "the logs differ"; }
from1252 "$WORK/agent.log" | tr -d '\r' | sed 's/^/  /'
echo "PASS: the agent's ips.log is the window's, dates and times aside"
