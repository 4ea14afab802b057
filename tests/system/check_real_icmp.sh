#!/usr/bin/env bash
# The real program in a real X window, probing with real ICMP inside network
# namespaces of its own: 127.0.0.1 answers and 192.0.2.2 (a documentation
# address on a veth pair, in a second namespace that ignores echo requests)
# stays silent. "Démarrer" (Ctrl+D) checks both; then 127.0.0.1 is made
# silent too and "Mettre à jour maintenant" (Ctrl+M) must ask it twice (it
# answered before) and log exactly one change, from ok to erreur; the next
# check asks it once.
source "$(dirname "$0")/lib/common.sh"
need_root "network namespaces"
need_cmd ip
start_xvfb

here="sentello-check-$$-a"
there="sentello-check-$$-b"
remove_namespaces() { ip netns del "$here" 2>/dev/null; ip netns del "$there" 2>/dev/null; }
cleanup_hooks+=("remove_namespaces")
ip netns add "$here"
ip netns add "$there"
ip -n "$here" link set lo up
ip -n "$there" link set lo up
ip link add name "vc$$" netns "$here" type veth peer name "vd$$" netns "$there"
ip -n "$here" addr add 192.0.2.1/24 dev "vc$$"
ip -n "$there" addr add 192.0.2.2/24 dev "vd$$"
ip -n "$here" link set "vc$$" up
ip -n "$there" link set "vd$$" up
ip netns exec "$there" sysctl -qw net.ipv4.icmp_echo_ignore_all=1

# Echo requests that reached a namespace, answered or not.
echo_requests_in() {
  ip netns exec "$1" awk '/^IcmpMsg:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == "InType8") c = i; h = 1 } else print (c ? $c : 0) }' /proc/net/snmp
}

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
printf '127.0.0.1;Boucle locale\r\n192.0.2.2;Silencieuse\r\n' >"$dir/ips.txt"

# ip netns exec replaces itself with the program, so $! is the program.
start_program ip netns exec "$here" -- "$app"

win=$(wait_window Sentello 20) || fail "the main window did not appear"
xdotool windowfocus --sync "$win"
xdotool key ctrl+d

# The first check probes 127.0.0.1, then waits 2 s on the silent address.
wait_for 20 grep -q "rifications le" "$dir/ips.log" || fail "Ctrl+D wrote no checking-started line"
wait_for 20 requests_reach "$there" 1 || fail "the first check never probed 192.0.2.2"
[[ $(echo_requests_in "$here") -eq 1 ]] || fail "127.0.0.1 was not probed exactly once"

ip netns exec "$here" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
lines_before=$(from1252 "$dir/ips.log" | wc -l)

# "Mettre à jour maintenant" is disabled until the first check ends; press
# it until the second check has begun (127.0.0.1 gets its second request).
press_until_requests "$win" ctrl+m "$here" 2
wait_for 20 requests_reach "$there" 2 || fail "the second check never reached 192.0.2.2"
# 127.0.0.1 answered at the last check: after its time-out it is asked
# once more, at once.
wait_for 20 requests_reach "$here" 3 || fail "127.0.0.1 was not asked again"
# Ctrl+M starts a third check only once the second has ended (after the
# second request's time-out); that one asks 127.0.0.1, now in erreur, once
# and changes nothing more.
press_until_requests "$win" ctrl+m "$here" 4
wait_for 20 requests_reach "$there" 3 || fail "the third check never reached 192.0.2.2"

lines_after() { text_of_1252 "$1" | tail -n +$(($2 + 1)); }
lines_of gained lines_after "$dir/ips.log" "$lines_before"
[[ ${#gained[@]} -eq 1 ]] || fail "ips.log gained ${#gained[@]} lines: ${gained[*]}"
[[ ${gained[0]} == *" Change de ok à erreur" ]] || fail "unexpected line: ${gained[0]}"
[[ ${gained[0]} =~ ^\[[0-9]{2}/[0-9]{2}/[0-9]{4}\ à\ [0-9]{2}:[0-9]{2}:[0-9]{2}\]\ IP:\ 127\.0\.0\.1\ \(Boucle\ locale\)\ Change\ de\ ok\ à\ erreur$ ]] \
  || fail "bad change line: ${gained[0]}"

quit_with_ctrl_q "$win" "$pid"
lines_of lines text_of_1252 "$dir/ips.log"
[[ ${#lines[@]} -eq 4 ]] || fail "ips.log holds ${#lines[@]} lines: ${lines[*]}"
[[ ${lines[1]} == "[Démarrage des vérifications le "* ]] || fail "bad second line: ${lines[1]}"
[[ ${lines[3]} == "[Arrêt du programme le "* ]] || fail "bad last line: ${lines[3]}"
echo "PASS: Ctrl+D, then Ctrl+M after 127.0.0.1 fell silent: one change line"
