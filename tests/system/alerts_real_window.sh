#!/usr/bin/env bash
# The real program in a real X window on a desktop bus of its own, probing
# with real ICMP inside network namespaces: after each check the tray item
# shows the state of the machines, a check with two changes sends one
# notification holding both, and --metrics-file gives a file that promtool
# accepts and a real node_exporter serves with every machine's sentello_up.
source "$(dirname "$0")/lib/common.sh"
need_root "network namespaces"
need_cmd promtool prometheus-node-exporter curl
source "$(dirname "$0")/lib/desktop_bus.sh"
start_desktop_bus
start_xvfb

source "$SOURCE_DIR/tests/tools/probe_netns.sh"
# The program's namespace, here, holds 127.0.0.1 and 192.0.2.1; 192.0.2.2
# answers from there.
new_ns here
new_ns there
link_ns "$here" "$there"

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
textfiles=$WORK/textfile
mkdir -p "$textfiles"
metrics=$textfiles/sentello.prom
# The first description holds a double quote, a backslash and accents
# (Windows-1252 in the host list).
printf '127.0.0.1;Boucle "locale" \\ \xe9t\xe9\r\n192.0.2.2;Voisine\r\n' >"$dir/ips.txt"

start_program ip netns exec "$here" env DBUS_SESSION_BUS_ADDRESS="$DESKTOP_BUS" -- \
  "$app" --metrics-file "$metrics"
win=$(wait_window Sentello 20) || fail "the main window did not appear: $(cat "$WORK/app.log")"
wait_for 20 tray_says "tooltip: Sentello" || fail "no tray item before the first check: $(cat "$TRAY" 2>/dev/null)"
tray_says "red: 0" || fail "the tray is red before any check"
[[ ! -e "$metrics" ]] || fail "the metrics file was written before any check"

# First check: both machines answer.
xdotool windowfocus --sync "$win"
xdotool key ctrl+d
wait_for 20 test -s "$metrics" || fail "no metrics file after the first check"
wait_for 10 tray_says "tooltip: Toutes les machines répondent" || fail "tray after the first check: $(cat "$TRAY")"
tray_says "red: 0" || fail "the tray is red while every machine answers"
promtool check metrics <"$metrics" || fail "promtool rejects the metrics file: $(cat "$metrics")"
grep -q '^sentello_rtt_seconds{ip="192.0.2.2",description="Voisine"} [0-9.]*$' "$metrics" \
  || fail "no probe time for 192.0.2.2: $(cat "$metrics")"

# Both fall silent: the second check writes two change lines.
ip netns exec "$here" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
ip netns exec "$there" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
before=$(echo_requests_in "$there")
press_until_requests "$win" ctrl+m "$here" 2
wait_for 20 tray_says "tooltip: 2 machines en erreur sur 2" || fail "tray after the second check: $(cat "$TRAY")"
tray_says "red: 1" || fail "the tray is not red while machines are silent"
[[ $(echo_requests_in "$there") -gt $before ]] || fail "192.0.2.2 was not probed again"

notified() { [[ $(notification_count) -ge 1 ]]; }
wait_for 10 notified || fail "no notification after two changes"
expected=$'summary: Sentello : 2 changements\nbody: 127.0.0.1 (Boucle "locale" \\ été) ne répond plus\nbody: 192.0.2.2 (Voisine) ne répond plus\nurgency: 2\n--'
[[ "$(cat "$NOTIFICATIONS")" == "$expected" ]] || fail "notifications received: $(cat "$NOTIFICATIONS")"

grep -qx 'sentello_changes_total 2' "$metrics" || fail "changes not counted: $(cat "$metrics")"
promtool check metrics <"$metrics" || fail "promtool rejects the metrics file: $(cat "$metrics")"

# node_exporter's textfile collector, on loopback inside the namespace.
ip netns exec "$here" prometheus-node-exporter --web.listen-address=127.0.0.1:9100 \
  --collector.disable-defaults --collector.textfile --collector.textfile.directory="$textfiles" \
  >"$WORK/node_exporter.log" 2>&1 &
cleanup_hooks=("kill $! 2>/dev/null" "${cleanup_hooks[@]}")
scrape() { ip netns exec "$here" curl -sf http://127.0.0.1:9100/metrics >"$WORK/scrape"; }
wait_for 20 scrape || fail "node_exporter did not answer: $(cat "$WORK/node_exporter.log")"
for line in 'sentello_up{description="Boucle \"locale\" \\ été",ip="127.0.0.1"} 0' \
            'sentello_up{description="Voisine",ip="192.0.2.2"} 0' \
            'sentello_machines 2' 'sentello_changes_total 2' 'node_textfile_scrape_error 0' \
            'sentello_confirmations_total 2' 'sentello_confirmed_total 0'; do
  grep -qxF "$line" "$WORK/scrape" || fail "the scrape lacks: $line
$(grep -e sentello -e textfile "$WORK/scrape")"
done

quit_with_ctrl_q "$win" "$pid"
said=$(grep -v '^QStandardPaths: XDG_RUNTIME_DIR' "$WORK/app.log" || true)
[[ -z "$said" ]] || fail "the program said something: $said"
echo "PASS: tray, one notification for two changes, metrics through promtool and node_exporter"
