#!/usr/bin/env bash
# The real program in a real X window on a desktop bus of its own, probing
# with real ICMP inside a network namespace of its own. Four machines,
# 198.51.100.1-4, sit at the far end of a tun link played by the test's
# responder, which answers, drops or refuses each echo request as planned:
#   .1 Imprimante  answers, drops two, then answers for good;
#   .2 Portable    answers twice, then stays silent;
#   .3 Serveur     always answers;
#   .4 Routeur     answers, says unreachable once, then answers for good.
# Check 1: all answer. A manual ping of .1 (dropped) sends one request and
# says it failed. Check 2: .1 misses one echo and .4 gives an ICMP error;
# both answer the second request sent at once: no change line, no
# notification, every machine OK. Check 3: .2 is silent twice: one change
# line, one notification. Check 4: .2, now in erreur, gets one request and
# no new line.
source "$(dirname "$0")/lib/common.sh"
need_root "a network namespace and a tun link"
need_cmd ip
source "$(dirname "$0")/lib/desktop_bus.sh"
start_desktop_bus
start_xvfb

source "$SOURCE_DIR/tests/tools/probe_netns.sh"
new_ns here
ip -n "$here" tuntap add mode tun name lab0
ip -n "$here" addr add 192.0.2.1/24 dev lab0
ip -n "$here" link set lab0 up
ip -n "$here" route add 198.51.100.0/24 dev lab0

answers=$WORK/answers
: >"$answers"
rm -f "$WORK/lab.ready"
# Started directly, so that $! is the responder itself.
ip netns exec "$here" "$RESPONDER" --tun lab0 "$WORK/lab.ready" "$answers" \
  198.51.100.1=adda 198.51.100.2=aad 198.51.100.3=a 198.51.100.4=aua &
cleanup_hooks=("kill $! 2>/dev/null" "${cleanup_hooks[@]}")
wait_for 10 test -e "$WORK/lab.ready" || fail "the responder did not start"

# Echo requests that reached a machine so far, answered or dropped.
requests_to() { grep -c "^$1 " "$answers" || true; }
requests_now() { local i; for i in 1 2 3 4; do requests_to "198.51.100.$i"; done | paste -sd' '; }
# Usage: expect_requests N1 N2 N3 N4 (requests to .1 .. .4 so far)
expect_requests() {
  [[ $(requests_now) == "$*" ]] || fail "requests to .1 .2 .3 .4: $(requests_now), expected $*"
}

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
metrics=$WORK/sentello.prom
printf '198.51.100.1;Imprimante\r\n198.51.100.2;Portable\r\n198.51.100.3;Serveur\r\n198.51.100.4;Routeur\r\n' >"$dir/ips.txt"

start_program ip netns exec "$here" env DBUS_SESSION_BUS_ADDRESS="$DESKTOP_BUS" -- \
  "$app" --metrics-file "$metrics"
win=$(wait_window Sentello 20) || fail "the main window did not appear: $(cat "$WORK/app.log")"
wait_for 10 test -s "$dir/ips.log" || fail "no start line"

metric() { sed -n "s/^$1 //p" "$metrics" 2>/dev/null; }
log_lines() { from1252 "$dir/ips.log" | tr -d '\r'; }
# Presses a key until the check it starts has sent .3 (which always answers)
# its N-th request: Ctrl+M starts nothing while a check runs.
press_until_serveur_asked() {
  local key=$1 n=$2
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$win"
    xdotool key "$key"
    wait_for 2 bash -c "[[ \$(grep -c '^198.51.100.3 ' '$answers') -ge $n ]]" && return 0
  done
  fail "$key started no check that reached 198.51.100.3"
}
# Waits for the end of the check that follows: the metrics file is rewritten
# after every complete check.
wait_check_written() {
  local before=$1
  wait_for 30 bash -c "[[ -s '$metrics' && \$(sed -n 's/^sentello_last_check_timestamp_seconds //p' '$metrics') != '$before' ]]" \
    || fail "no complete check after ${2:-the key}: $(cat "$metrics" 2>/dev/null)"
}

echo "check 1: every machine answers"
press_until_serveur_asked ctrl+d 1
wait_check_written "" "Ctrl+D"
expect_requests 1 1 1 1
wait_for 10 tray_says "tooltip: Toutes les machines répondent" || fail "tray after check 1: $(cat "$TRAY")"
[[ $(metric sentello_confirmations_total) == 0 ]] || fail "confirmations after check 1: $(cat "$metrics")"

echo "manual ping of .1, whose echo is dropped: one request"
eval "$(xdotool getwindowgeometry --shell "$win")"   # X, Y: the client area
other_window() { xdotool search --onlyvisible --name '^Sentello$' 2>/dev/null | grep -v "^$win\$" | head -n1; }
box_shown() { [[ -n $(other_window) ]]; }
visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
menu_open() { (( $(visible_windows) > windows_before )); }
# The first row of the table (.1), selected, then its pop-up menu: Editer la
# liste, Mise à jour, Pinguer cette machine...
xdotool mousemove $((X + 40)) $((Y + 84)) click 1
windows_before=$(visible_windows)
xdotool click 3
wait_for 10 menu_open || fail "no pop-up menu on the first row"
xdotool key Down Down Down Return
wait_for 20 box_shown || fail "no box after Pinguer cette machine..."
expect_requests 2 1 1 1
xdotool windowfocus --sync "$(other_window)" key Return
box_gone() { ! box_shown; }
wait_for 10 box_gone || fail "the box did not close"
expect_requests 2 1 1 1

echo "check 2: .1 misses one echo, .4 gives an ICMP error; both answer the second request"
stamp=$(metric sentello_last_check_timestamp_seconds)
press_until_serveur_asked ctrl+m 2
wait_check_written "$stamp"
expect_requests 4 2 2 3
[[ $(log_lines | wc -l) -eq 2 ]] || fail "check 2 wrote to ips.log: $(log_lines)"
wait_for 10 tray_says "tooltip: Toutes les machines répondent" || fail "tray after check 2: $(cat "$TRAY")"
grep -qx 'sentello_up{ip="198.51.100.1",description="Imprimante"} 1' "$metrics" \
  || fail ".1 is not up after check 2: $(cat "$metrics")"
grep -q '^sentello_rtt_seconds{ip="198.51.100.1",description="Imprimante"} [0-9.]*$' "$metrics" \
  || fail "no time for .1 after check 2: $(cat "$metrics")"
grep -qx 'sentello_up{ip="198.51.100.4",description="Routeur"} 1' "$metrics" \
  || fail ".4 is not up after check 2: $(cat "$metrics")"
[[ $(metric sentello_confirmations_total) == 2 && $(metric sentello_confirmed_total) == 2 \
   && $(metric sentello_changes_total) == 0 ]] || fail "counters after check 2: $(cat "$metrics")"
promtool_check() {
  if command -v promtool >/dev/null; then
    promtool check metrics <"$metrics" || fail "promtool rejects the metrics file: $(cat "$metrics")"
  fi
}
promtool_check

echo "check 3: .2 stays silent"
stamp=$(metric sentello_last_check_timestamp_seconds)
press_until_serveur_asked ctrl+m 3
wait_check_written "$stamp"
expect_requests 5 4 3 4
lines_of lines log_lines
[[ ${#lines[@]} -eq 3 ]] || fail "ips.log after check 3: ${lines[*]}"
[[ ${lines[2]} =~ ^\[[0-9]{2}/[0-9]{2}/[0-9]{4}\ à\ [0-9]{2}:[0-9]{2}:[0-9]{2}\]\ IP:\ 198\.51\.100\.2\ \(Portable\)\ Change\ de\ ok\ à\ erreur$ ]] \
  || fail "bad change line: ${lines[2]}"
notified() { [[ $(notification_count) -ge 1 ]]; }
wait_for 10 notified || fail "no notification after check 3"
expected=$'summary: Sentello : 1 changement\nbody: 198.51.100.2 (Portable) ne répond plus\nurgency: 2\n--'
[[ "$(cat "$NOTIFICATIONS")" == "$expected" ]] || fail "notifications received: $(cat "$NOTIFICATIONS")"
[[ $(metric sentello_confirmations_total) == 3 && $(metric sentello_confirmed_total) == 2 \
   && $(metric sentello_changes_total) == 1 ]] || fail "counters after check 3: $(cat "$metrics")"

echo "check 4: .2, in erreur, gets one request"
stamp=$(metric sentello_last_check_timestamp_seconds)
press_until_serveur_asked ctrl+m 4
wait_check_written "$stamp"
expect_requests 6 5 4 5
[[ $(log_lines | wc -l) -eq 3 ]] || fail "check 4 wrote to ips.log: $(log_lines)"
[[ $(metric sentello_confirmations_total) == 3 && $(metric sentello_changes_total) == 1 ]] \
  || fail "counters after check 4: $(cat "$metrics")"
promtool_check

quit_with_ctrl_q "$win" "$pid"
[[ $(notification_count) -eq 1 ]] || fail "notifications received: $(cat "$NOTIFICATIONS")"
echo "PASS: one lost echo or ICMP error asked again, no change; two lost, one change; manual ping and erreur asked once"
