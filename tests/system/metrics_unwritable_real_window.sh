#!/usr/bin/env bash
# The real program with a metrics file it cannot write: every check still
# runs to its end and logs its changes, no box appears, the failure is said
# once on standard error, and the program quits as usual. Without a session
# bus there is no notification, and no word about it either.
source "$(dirname "$0")/lib/common.sh"
need_root "network namespaces"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
start_xvfb
new_ns here

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
printf '127.0.0.1;Boucle locale\r\n' >"$dir/ips.txt"
: >"$WORK/not-a-folder"   # nobody, root included, can write below a plain file
metrics=$WORK/not-a-folder/sentello.prom

# No session bus at all: no notification either, and nothing said about it.
start_program ip netns exec "$here" env DBUS_SESSION_BUS_ADDRESS=disabled: -- \
  "$app" --metrics-file "$metrics"
win=$(wait_window Sentello 20) || fail "the main window did not appear: $(cat "$WORK/app.log")"

press_until_requests "$win" ctrl+d "$here" 1
ip netns exec "$here" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
press_until_requests "$win" ctrl+m "$here" 2   # 127.0.0.1 falls silent, twice: a change line
press_until_requests "$win" ctrl+m "$here" 4   # so the second check has ended, its file write too
# The log read afresh at each try.
logged_change() { from1252 "$dir/ips.log" >"$WORK/ips.log.utf8" && grep -q " Change de ok à erreur" "$WORK/ips.log.utf8"; }
wait_for 10 logged_change || fail "the second check logged no change"

boxes=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$win" | while read -r id; do xdotool getwindowname "$id"; done || true)
[[ -z "$boxes" ]] || fail "windows besides the main one: $boxes"

quit_with_ctrl_q "$win" "$pid"
from1252 "$dir/ips.log" | tail -n1 | grep -q '^\[Arrêt du programme le ' || fail "no stop line"
said=$(grep -v '^QStandardPaths: XDG_RUNTIME_DIR' "$WORK/app.log" || true)
[[ $(grep -c "impossible d'écrire" <<<"$said") -eq 1 ]] || fail "standard error: $said"
[[ $said == "Sentello : impossible d'écrire $metrics ("*")" ]] || fail "standard error: $said"
[[ ! -e "$metrics" ]] || fail "the metrics file exists"
echo "PASS: unwritable metrics file: checks go on, said once ($said), no box"
