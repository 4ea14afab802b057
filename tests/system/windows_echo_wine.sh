#!/usr/bin/env bash
# The Windows echo run for real: icmp/windows_echo.cpp, built with the
# mingw-w64 cross compiler into a console program (tests/windows/) that
# prints every ICMP library call it makes, runs under Wine inside a network
# namespace of its own and probes loopback (ok), an address routed to a tun
# nobody reads (erreur after the 2 s time-out) and an unreachable route
# (erreur, nothing sent); and ::1 through the ICMPv6 calls, where this Wine
# has them. Each call is checked: IcmpCreateFile, then
# IcmpSendEcho with 32 bytes of "A", time to live 255 and 2000 ms on that
# handle, then IcmpCloseHandle on it; and the reply rule: "ok" only for a
# stored reply whose status is 0 (a reply with another status is given by
# the console program, since Wine never sends one), nothing sent for a text
# that is not an address, nothing at all without a handle.
source "$(dirname "$0")/lib/common.sh"
CXX=x86_64-w64-mingw32-g++
command -v "$CXX" >/dev/null || skip "$CXX is not installed (tools/install-deps.sh --tests --cross installs it)"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[[ -x $WINE && -x $WINESERVER ]] || skip "wine64 is not installed (tools/install-deps.sh --tests --cross installs it)"
need_root "a network namespace of its own"
need_cmd ip unshare mount timeout
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"

# Wine keeps its server's socket under /tmp whatever it is told: each Wine
# process sees $WORK/wine there, through a mount namespace of its own. The
# program, the Wine prefix and Wine's home are in that folder too.
mkdir "$WORK/wine"
"$CXX" -std=c++20 -Wall -Wextra -Werror -I"$SOURCE_DIR" -o "$WORK/wine/echo_console.exe" \
  "$SOURCE_DIR/tests/windows/echo_console.cpp" "$SOURCE_DIR/tests/windows/icmp_calls.cpp" \
  "$SOURCE_DIR/icmp/windows_echo.cpp" \
  -Wl,--wrap=IcmpCreateFile,--wrap=IcmpSendEcho,--wrap=IcmpCloseHandle \
  -Wl,--wrap=Icmp6CreateFile,--wrap=Icmp6SendEcho2 \
  -static -liphlpapi -lws2_32 || fail "the console program around icmp/windows_echo.cpp does not build"
echo "built the console program"

ns=sentello-wine-$$
ip netns add "$ns"
in_ns() { ip netns exec "$ns" "$@"; }
# Runs a command in the namespace with Wine's view of /tmp and no variable
# of ours (no display: Wine needs none).
in_wine() {
  in_ns unshare --mount --propagation private -- \
    sh -c 'mount --bind "$1" /tmp && cd /tmp && shift && exec "$@"' sh "$WORK/wine" \
    env -i PATH=/usr/bin:/bin HOME=/tmp WINEPREFIX=/tmp/prefix WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

# Wine's server first (it takes its processes with it), then whatever of
# Wine is left in the namespace, then the namespace.
stop_wine() {
  in_wine timeout 60 "$WINESERVER" -k 2>/dev/null || true
  wait_for 30 bash -c "[[ -z \$(ip netns pids $ns) ]]" || ip netns pids "$ns" | xargs -r kill
  wait_for 10 bash -c "[[ -z \$(ip netns pids $ns) ]]" || ip netns pids "$ns" | xargs -r kill -9
  ip netns del "$ns"
}
cleanup_hooks=("stop_wine" "${cleanup_hooks[@]}")
ip -n "$ns" link set lo up
ip -n "$ns" tuntap add dev silent0 mode tun
ip -n "$ns" link set silent0 up
ip -n "$ns" route add 192.0.2.0/24 dev silent0
ip -n "$ns" route add unreachable 198.51.100.0/24
# Wine sends through a raw ICMP socket, or else through the ping socket,
# which this namespace opens to everyone.
in_ns sysctl -qw net.ipv4.ping_group_range="0 2147483647"

# Counters of the namespace: ICMP messages of one type (InType8...), and the
# packets its tun took.
icmp_count() {
  local n
  n=$(in_ns awk -v want="$1" '/^IcmpMsg:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == want) c = i; h = 1 } else print (c ? $c : 0) }' /proc/net/snmp)
  echo "${n:-0}"
}
tun_count() { in_ns cat /sys/class/net/silent0/statistics/tx_packets /sys/class/net/silent0/statistics/tx_dropped | awk '{ s += $1 } END { print s }'; }
counters() { echo "$(icmp_count OutType8) $(icmp_count InType8) $(icmp_count OutType0) $(tun_count)"; }
icmp6_out_echos() { in_ns awk '$1 == "Icmp6OutEchos" { print $2 }' /proc/net/snmp6; }

# Runs the console program under Wine, its output in $OUT, Wine's in $LOG,
# its exit status in STATUS (124: the deadline passed); SENT, REACHED,
# ANSWERED and TUN are how many echo requests left, echo requests came in,
# echo replies left, and packets went to the tun meanwhile.
# Usage: try_console SECONDS [OPTIONS] ADDRESS...
runs=0
try_console() {
  local seconds=$1 before after; shift
  runs=$((runs + 1))
  OUT=$WORK/console-$runs.txt LOG=$WORK/wine-$runs.log
  read -ra before <<<"$(counters)"
  STATUS=0
  in_wine timeout "$seconds" "$WINE" /tmp/echo_console.exe "$@" >"$OUT.crlf" 2>"$LOG" || STATUS=$?
  # A Windows program's text lines end in CR LF.
  tr -d '\r' <"$OUT.crlf" >"$OUT"
  read -ra after <<<"$(counters)"
  SENT=$((after[0] - before[0])) REACHED=$((after[1] - before[1]))
  ANSWERED=$((after[2] - before[2])) TUN=$((after[3] - before[3]))
  sed 's/^/  /' "$OUT"
  echo "  (echo requests sent $SENT, received $REACHED, answered $ANSWERED; packets to the tun $TUN)"
}
# The same, failing unless the program ended by itself with status 0.
console() {
  try_console "$@"
  ((STATUS == 0)) || { cat "$LOG"; fail "echo_console.exe ${*:2} ended with status $STATUS under Wine"; }
}

# The lines printed for one address, from its "probe" line to its "result" line.
block_of() { awk -v a="$2" '$0 == "probe " a { on = 1 } on { print } on && $1 == "result" { exit }' "$1"; }
request="size=32 data=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA ttl=255 tos=0 flags=0 options=0 reply=163 timeout=2000"
# Checks the calls for an address that was sent a request and the probe's
# answer; OUTCOME (an extended regular expression) is what IcmpSendEcho gave
# back. Sets MS, the probe's time.
# Usage: expect_sent ADDRESS OUTCOME RESULT
expect_sent() {
  local address=$1 outcome=$2 result=$3 lines
  lines_of lines block_of "$OUT" "$address"
  [[ ${#lines[@]} -eq 5 ]] || fail "$address: ${#lines[@]} lines instead of probe, 3 calls and result"
  [[ ${lines[1]} == "IcmpCreateFile -> handle" ]] || fail "$address: first call '${lines[1]}'"
  local send="IcmpSendEcho handle=opened to=$address $request -> "
  [[ ${lines[2]} == "$send"* ]] || fail "$address: second call '${lines[2]}', expected '$send...'"
  [[ ${lines[2]#"$send"} =~ ^($outcome)$ ]] \
    || fail "$address: IcmpSendEcho gave '${lines[2]#"$send"}', expected '$outcome'"
  [[ ${lines[3]} == "IcmpCloseHandle handle=opened -> closed" ]] || fail "$address: third call '${lines[3]}'"
  [[ ${lines[4]} =~ ^"result $address $result "([0-9]+)" ms"$ ]] \
    || fail "$address: '${lines[4]}', expected $result"
  MS=${BASH_REMATCH[1]}
}
# The same for an address that is never sent anything: the handle is opened
# and closed, the answer is erreur.
expect_not_sent() {
  local address=$1 lines
  lines_of lines block_of "$OUT" "$address"
  [[ ${#lines[*]} -eq 4 && ${lines[1]} == "IcmpCreateFile -> handle" &&
     ${lines[2]} == "IcmpCloseHandle handle=opened -> closed" &&
     ${lines[3]} =~ ^"result $address erreur "[0-9]+" ms"$ ]] \
    || fail "$address: expected the handle opened and closed, nothing sent, erreur; got: ${lines[*]}"
}

# Wine's server stays for every run (stop_wine ends it). Its prefix is made
# by the first run.
mkdir "$WORK/wine/prefix"
in_wine "$WINESERVER" -p 2>"$WORK/wineserver.log" \
  || skip "Wine's server does not start here: $(tail -n1 "$WORK/wineserver.log")"

# Loopback. The first run makes the prefix: a generous deadline.
try_console 540 127.0.0.1
if ! grep -qx "probe 127.0.0.1" "$OUT"; then
  ((STATUS == 124)) && skip "Wine started no Windows program within 540 s"
  skip "Wine runs no Windows program here (status $STATUS): $(grep -v '^$' "$LOG" | tail -n1)"
fi
((STATUS == 0)) || { cat "$LOG"; fail "echo_console.exe 127.0.0.1 ended with status $STATUS under Wine"; }
# ERROR_ACCESS_DENIED: Wine got neither a raw nor a ping socket.
grep -q -- "-> replies=0 error=5$" "$OUT" && skip "Wine could not open an ICMP socket in the namespace"
expect_sent 127.0.0.1 "replies=1 status=0" ok
((SENT == 1 && REACHED == 1 && ANSWERED == 1)) || fail "loopback: one echo request and its reply expected on the wire"
echo "loopback: ok in $MS ms"

# An address routed to a tun nobody reads: nothing comes back, and the
# library waits its whole 2000 ms.
console 120 192.0.2.1
expect_sent 192.0.2.1 "replies=0 error=[0-9]+" erreur
((SENT == 1 && TUN == 1)) || fail "silent: one echo request into the tun expected"
((MS >= 1900)) || fail "silent: erreur after $MS ms, before the 2 s time-out"
echo "silent: erreur after $MS ms"

# An unreachable route: the request cannot leave. Wine says so at once with
# no reply; Windows may store a reply with an error status. Either is erreur,
# and neither is the time-out (IP_REQ_TIMED_OUT, 11010).
console 120 198.51.100.1
expect_sent 198.51.100.1 "replies=0 error=[0-9]+|replies=[1-9][0-9]* status=[1-9][0-9]*" erreur
grep -q -- "-> replies=0 error=11010$" "$OUT" && fail "unreachable: Wine waited for the time-out"
((SENT == 0 && TUN == 0)) || fail "unreachable: an echo request left"
echo "unreachable: erreur after $MS ms"

# A text that is not an address, and 255.255.255.255 (what inet_addr gives
# for a typo): the handle is opened and closed, nothing is sent.
console 120 not.an.address 255.255.255.255
expect_not_sent not.an.address
expect_not_sent 255.255.255.255
((SENT == 0)) || fail "an echo request left for a text that is not an address"
echo "no address: erreur, nothing sent"

# A stored reply whose status is not 0 (an error Windows reports as a
# reply): erreur, although loopback answered.
console 120 --reply-status 11003 127.0.0.1
expect_sent 127.0.0.1 "replies=1 status=11003" erreur
((SENT == 1 && ANSWERED == 1)) || fail "reply status: the request was not answered on the wire"
echo "reply with status 11003: erreur"

# IPv6 loopback through Icmp6CreateFile and Icmp6SendEcho2, where Wine has
# them: the same data, hop limit and time-out, "ok" for the reply. Wine 8
# has them as stubs (no handle, or ERROR_NOT_SUPPORTED / not implemented):
# the row is then skipped, saying so.
before6=$(icmp6_out_echos)
console 120 ::1
lines_of lines block_of "$OUT" ::1
if [[ ${lines[1]:-} == "Icmp6CreateFile -> invalid"* ]] ||
   [[ ${lines[2]:-} =~ "-> replies=0 error="(50|120)$ ]]; then
  [[ ${lines[-1]} =~ ^"result ::1 "(nohandle|erreur)" " ]] || fail "IPv6 without the library: '${lines[-1]}'"
  echo "IPv6 ::1 skipped: this Wine does not implement ICMPv6 echo (${lines[1]}${lines[2]:+; ${lines[2]}})"
else
  [[ ${lines[1]} == "Icmp6CreateFile -> handle" ]] || fail "::1: first call '${lines[1]}'"
  [[ ${lines[2]} == "Icmp6SendEcho2 handle=opened to=::1 size=32 data=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA ttl=255 reply=128 timeout=2000 -> replies=1" ]] \
    || fail "::1: second call '${lines[2]}'"
  [[ ${lines[3]} == "IcmpCloseHandle handle=opened -> closed" ]] || fail "::1: third call '${lines[3]}'"
  [[ ${lines[4]} =~ ^"result ::1 ok " ]] || fail "::1: '${lines[4]}'"
  (( $(icmp6_out_echos) > before6 )) || fail "::1: no ICMPv6 echo request left"
  echo "IPv6 loopback: ok"
fi

# No handle: nothing is sent and nothing closed; the probe says so apart.
console 120 --no-handle 127.0.0.1
lines_of lines block_of "$OUT" 127.0.0.1
[[ ${#lines[*]} -eq 3 && ${lines[1]} == "IcmpCreateFile -> refused" &&
   ${lines[2]} =~ ^"result 127.0.0.1 nohandle "[0-9]+" ms"$ ]] \
  || fail "no handle: expected no call after IcmpCreateFile and no result; got: ${lines[*]}"
((SENT == 0)) || fail "no handle: an echo request left"
echo "no handle: nothing sent"
echo "PASS"
