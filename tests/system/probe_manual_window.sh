#!/usr/bin/env bash
# The two manual ping commands in the real program, in a real X window, with
# real ICMP inside namespaces of its own: "Pinguer cette machine..." from the
# pop-up menu on the 127.0.0.1 row reports success (information icon) at
# once; "Pinguer..." on 192.0.2.2, which is there but ignores echo requests,
# reports failure (critical icon) after the 2 s time-out; "Pinguer..." on
# ::1 reports success over IPv6; "Pinguer..." cancelled sends nothing. Each command sends exactly one echo request, and
# ips.log does not change.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
need_cmd xdotool import convert
start_xvfb

new_ns here
new_ns there
link_ns "$here" "$there"
in_ns "$there" sysctl -qw net.ipv4.icmp_echo_ignore_all=1

# The other visible window titled "Sentello": the box in front of the main one.
box_window() {
  xdotool search --onlyvisible --name '^Sentello$' 2>/dev/null | grep -v "^$win\$" | head -n1
}
wait_box() { wait_for "$1" bash -c "xdotool search --onlyvisible --name '^Sentello\$' | grep -qv '^$win\$'"; }
wait_no_box() { wait_for "$1" bash -c "! xdotool search --onlyvisible --name '^Sentello\$' | grep -qv '^$win\$'"; }

# Pixels of the box that are strongly red, and strongly blue: the critical
# icon is red, the information icon blue, the rest of the box grey and black.
icon_colours() {
  import -window "$1" "$WORK/box.png"
  convert "$WORK/box.png" -alpha off -depth 8 -format %c histogram:info:- | awk '
    { if (match($0, /\( *[0-9]+, *[0-9]+, *[0-9]+/)) {
        split(substr($0, RSTART + 1, RLENGTH - 1), c, /, */); n = $1 + 0
        if (c[1] > 150 && c[2] < 90 && c[3] < 90) red += n
        if (c[3] > 150 && c[1] < 90 && c[2] < 90) blue += n } }
    END { printf "%d %d\n", red, blue }'
}

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
printf '127.0.0.1;Boucle locale\r\n192.0.2.2;Silencieuse\r\n' >"$dir/ips.txt"

start_program ip netns exec "$here" -- "$app"
win=$(wait_window Sentello 20) || fail "the main window did not appear"
wait_for 10 test -s "$dir/ips.log" || fail "no start line"
cp "$dir/ips.log" "$WORK/log.before"
eval "$(xdotool getwindowgeometry --shell "$win")"   # X, Y: the client area
# In the window: the first row of the table, and the first menu title.
row_x=$((X + 40)); row_y=$((Y + 84))
menu_x=$((X + 40)); menu_y=$((Y + 9))

echo "pop-up menu on the 127.0.0.1 row"
loop_before=$(echo_requests_in "$here")
xdotool mousemove "$row_x" "$row_y" click 1
sleep 0.3
xdotool mousemove "$row_x" "$row_y" click 3
sleep 0.5
# Editer la liste, Mise à jour, Pinguer cette machine...
xdotool key Down Down Down Return
wait_box 10 || fail "no box after Pinguer cette machine..."
box=$(box_window)
read -r red blue <<<"$(icon_colours "$box")"
echo "  box colours: red=$red blue=$blue"
(( blue > 20 && red < 5 )) || fail "the box does not carry the information icon"
[[ $(echo_requests_in "$here") -eq $((loop_before + 1)) ]] || fail "127.0.0.1 did not get exactly one request"
xdotool windowfocus --sync "$box" key Return
wait_no_box 10 || fail "the box did not close"

open_ping_command() {
  xdotool mousemove "$menu_x" "$menu_y" click 1
  sleep 0.3
  # Machines -> Log -> Options, whose first entry is then active; the next
  # enabled one is Pinguer... (Mettre à jour maintenant waits for a check).
  xdotool key Right Right
  sleep 0.3
  xdotool key Down Return
  wait_box 10 || fail "no input box after Pinguer..."
}

echo "Pinguer... 192.0.2.2 (silent)"
there_before=$(echo_requests_in "$there")
open_ping_command
input=$(box_window)
xdotool windowfocus --sync "$input" key ctrl+a
xdotool type --delay 20 "192.0.2.2"
start=$(date +%s%N)
xdotool key Return
wait_for 10 bash -c "[[ \$(xdotool search --onlyvisible --name '^Sentello\$' | grep -v '^$win\$' | head -n1) != '$input' ]] && xdotool search --onlyvisible --name '^Sentello\$' | grep -qv '^$win\$'" \
  || fail "no box after the probe of 192.0.2.2"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "  box after $elapsed ms"
(( elapsed >= 1500 )) || fail "the failure came before the time-out ($elapsed ms)"
box=$(box_window)
read -r red blue <<<"$(icon_colours "$box")"
echo "  box colours: red=$red blue=$blue"
(( red > 20 )) || fail "the box does not carry the critical icon"
[[ $(echo_requests_in "$there") -eq $((there_before + 1)) ]] || fail "192.0.2.2 did not get exactly one request"
xdotool windowfocus --sync "$box" key Return
wait_no_box 10 || fail "the box did not close"

echo "Pinguer... ::1 (IPv6 typed as is)"
echos6() { in_ns "$here" awk '$1 == "Icmp6InEchos" { print $2 }' /proc/net/snmp6; }
six_before=$(echos6)
open_ping_command
input=$(box_window)
xdotool windowfocus --sync "$input" key ctrl+a
xdotool type --delay 20 "::1"
xdotool key Return
wait_for 10 bash -c "[[ \$(xdotool search --onlyvisible --name '^Sentello\$' | grep -v '^$win\$' | head -n1) != '$input' ]] && xdotool search --onlyvisible --name '^Sentello\$' | grep -qv '^$win\$'" \
  || fail "no box after the probe of ::1"
box=$(box_window)
read -r red blue <<<"$(icon_colours "$box")"
echo "  box colours: red=$red blue=$blue"
(( blue > 20 && red < 5 )) || fail "the box for ::1 does not carry the information icon"
[[ $(echos6) -eq $((six_before + 1)) ]] || fail "::1 did not get exactly one ICMPv6 echo request"
xdotool windowfocus --sync "$box" key Return
wait_no_box 10 || fail "the box did not close"

echo "Pinguer... cancelled"
loop_before=$(echo_requests_in "$here")
there_before=$(echo_requests_in "$there")
open_ping_command
xdotool windowfocus --sync "$(box_window)" key Escape
wait_no_box 10 || fail "the input box did not close"
sleep 1
[[ -z "$(box_window)" ]] || fail "a box came after Cancel"
[[ $(echo_requests_in "$here") -eq $loop_before && $(echo_requests_in "$there") -eq $there_before ]] \
  || fail "Cancel sent a request"

cmp -s "$dir/ips.log" "$WORK/log.before" || fail "ips.log changed"
quit_with_ctrl_q "$win" "$pid"
echo "PASS"
