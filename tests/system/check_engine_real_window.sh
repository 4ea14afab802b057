#!/usr/bin/env bash
# A copy of the program whose sentello-icmp was given cap_net_raw (as the
# package does), run by an ordinary user (nobody) with a plugin folder of
# the user's own named in QT_PLUGIN_PATH, in a real X window, inside a
# network namespace of its own where no one may open an ICMP datagram
# socket: 127.0.0.1 answers and 198.51.100.1-60 are routed to a tun device
# nobody reads, so they stay silent. The window process holds no capability
# and no raw socket; its one child, the helper, holds the raw socket with
# empty capability sets, and the checks go out through it. While a check
# waits on the silent machines, a click on the menu bar opens the menu at
# once.
source "$(dirname "$0")/lib/common.sh"
need_root "network namespaces, setcap and another user"
need_cmd ip setcap setpriv
start_xvfb

ns="sentello-engine-$$"
cleanup_hooks+=("ip netns del $ns")
ip netns add "$ns"
ip -n "$ns" link set lo up
ip -n "$ns" tuntap add mode tun name silent0
ip -n "$ns" link set silent0 up
ip -n "$ns" route add 198.51.100.0/24 dev silent0
ip netns exec "$ns" sysctl -qw net.ipv4.ping_group_range="1 0"

chmod 755 "$WORK"
app=$(install_program "$WORK/app")
dir=$(dirname "$app")
[[ -x "$BUILD_DIR/sentello-icmp" ]] || fail "$BUILD_DIR/sentello-icmp is not built"
cp "$BUILD_DIR/sentello-icmp" "$dir/"
mkdir -p "$WORK/plugins"
{
  printf '127.0.0.1;Boucle locale\r\n'
  for i in $(seq 1 60); do printf '198.51.100.%d;Silencieuse %d\r\n' "$i" "$i"; done
} >"$dir/ips.txt"
chown -R nobody:nogroup "$dir" "$WORK/plugins"
setcap cap_net_raw+ep "$dir/sentello-icmp"

echo_requests_out() {
  ip netns exec "$ns" awk '/^IcmpMsg:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == "OutType8") c = i; h = 1 } else print (c ? $c : 0) }' /proc/net/snmp
}
silent_dropped() { ip -n "$ns" -s link show silent0 | awk '/TX:/ { getline; print $4 }'; }
capability() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }

start_program ip netns exec "$ns" setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
  env QT_PLUGIN_PATH="$WORK/plugins" XDG_RUNTIME_DIR="$(nobody_runtime)" "$app"
win=$(wait_window Sentello 30) || fail "the main window did not appear: $(cat "$WORK/app.log")"

raw=$(ip netns exec "$ns" awk 'FNR > 1 { print $10 }' /proc/net/raw /proc/net/raw6)
holds_raw() {
  local inode
  for inode in $(ls -l "/proc/$1/fd" | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p'); do
    grep -qx "$inode" <<<"$raw" && return 0
  done
  return 1
}
[[ $(capability "$pid" Uid | cut -f1) == 65534 ]] || fail "the program does not run as nobody"
helper=$(pgrep -P "$pid" || true)
[[ -n $helper && $(wc -w <<<"$helper") -eq 1 ]] || fail "expected one child, the helper: '$helper'"
[[ $(readlink "/proc/$helper/exe") == "$dir/sentello-icmp" ]] || fail "the child is not sentello-icmp"
for process in "$pid" "$helper"; do
  for set in CapEff CapPrm CapInh CapAmb; do
    value=$(capability "$process" "$set")
    echo "$process $set=$value"
    [[ $value == 0000000000000000 ]] || fail "$set of $process is $value after start"
  done
done
! holds_raw "$pid" || fail "the window process holds a raw socket"
holds_raw "$helper" || fail "the helper holds no raw socket"
# The helper got nothing of ours but its socket to us and our standard
# error; its two other descriptors are its raw ICMP and ICMPv6 sockets.
fds=$(ls "/proc/$helper/fd" | sort -n | tr '\n' ' ')
[[ $fds == "0 1 2 3 4 " ]] || fail "the helper has descriptors $fds"
for fd in 3 4; do
  inode=$(readlink "/proc/$helper/fd/$fd" | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p')
  grep -qx "$inode" <<<"$raw" || fail "the helper's descriptor $fd is not a raw socket"
done
[[ $(readlink "/proc/$helper/fd/0") == "$(readlink "/proc/$helper/fd/1")" ]] \
  || fail "the helper's input and output are not the one socket to the program"
[[ -z $(tr '\0' '\n' <"/proc/$helper/environ") ]] || fail "the helper was given an environment"

before=$(echo_requests_out)
xdotool windowfocus --sync "$win"
xdotool key ctrl+d
dropped_at_least() { (( $(silent_dropped) >= $1 )); }
sent_at_least() { (( $(echo_requests_out) >= $1 )); }
wait_for 20 dropped_at_least 1 || fail "the check sent nothing to the silent machines"
started=$(date +%s%N)

# A click on the menu bar while 60 machines are still waiting out their
# 2 s time-out: the menu opens within a second.
windows_before=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
xdotool mousemove --window "$win" 25 10 click 1
clicked=$(date +%s%N)
menu_open() { (( $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l) > windows_before )); }
wait_for 10 menu_open || fail "the menu did not open"
opened=$(date +%s%N)
latency=$(( (opened - clicked) / 1000000 ))
since_start=$(( (opened - started) / 1000000 ))
echo "menu opened ${latency} ms after the click, ${since_start} ms into the check"
(( latency <= 1000 )) || fail "the menu took ${latency} ms to open during a check"
(( since_start < 1900 )) || fail "the menu opened only after the silent machines' time-out"
xdotool key Escape

# Every machine went out through the helper, each request once.
wait_for 20 sent_at_least $((before + 61)) || fail "the check did not send 61 requests"
(( $(echo_requests_out) == before + 61 )) || fail "more than 61 requests for 61 machines"
[[ $(pgrep -P "$pid") == "$helper" ]] || fail "the program started other child processes"
quit_with_ctrl_q "$win" "$pid" 20
helper_gone() { [[ ! -e /proc/$helper/status ]] || grep -q '^State:.*Z' "/proc/$helper/status"; }
wait_for 10 helper_gone || fail "the helper outlived the program"
echo "PASS: no capability and no raw socket in the window, the helper holds it, 61 requests, menu open in ${latency} ms during the check"
