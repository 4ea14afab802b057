#!/usr/bin/env bash
# A check of host names beside fping given the same names, in a network and
# mount namespace of its own with a name server (dnsmasq) serving N names
# under .test: the answering ones on 127.0.0.0/16, the silent ones on
# 198.51.100.0/24, routed to a tun device that no process reads. The
# namespace has its own /etc/resolv.conf; nothing leaves the machine.
#   1. sentello-agent --once (as installed, see installed_layout.sh) and
#      fping -r0 -t2000 -i1, alternating (fping, agent, fping, agent,
#      fping), each agent run set beside the fping runs around it. fping
#      looks every name up before it sends; the agent looks them up many at
#      once and sends each as soon as its own answer is in.
#   2. The same check with a name server that answers every query after
#      200 ms (a small forwarder in front of dnsmasq): the check is bounded
#      by one lookup's time, not by N of them.
# Needs root, dnsmasq (dnsmasq-base), fping, python3.
# Usage: bench/names_bench.sh [build-folder] [names] [silent]   (defaults: build, 1000, 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
names=${2:-1000}
silent=${3:-200}
[[ $names =~ ^[0-9]+$ && $silent =~ ^[0-9]+$ ]] && (( names >= 1 && silent <= names && silent <= 254 && names - silent <= 250 * 250 )) ||
  { echo "names: a number; silent: up to 254 and no more than the names" >&2; exit 1; }
[[ -x $build/sentello-agent && -x $build/sentello-icmp ]] || { echo "build sentello-agent and sentello-icmp first" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for namespaces of its own" >&2; exit 1; }
for c in dnsmasq fping python3 unshare ip; do command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 1; }; done

if [[ -z ${SENTELLO_BENCH_NAMES:-} ]]; then
  exec unshare -n -m env SENTELLO_BENCH_NAMES=1 "$0" "$build" "$names" "$silent"
fi
mount --make-rprivate /
ip link set lo up
ip addr add 127.0.0.53/8 dev lo
ip tuntap add mode tun name silent0
ip link set silent0 up
ip route add 198.51.100.0/24 dev silent0

source "$root/bench/installed_layout.sh"
work=$(mktemp -d /tmp/sentello-bench.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
wait_until() { local n; for n in $(seq 600); do "$@" && return 0; sleep 0.1; done; echo "gave up waiting: $*" >&2; exit 1; }

echo "nameserver 127.0.0.53" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
# The silent names spread through the list.
: >"$work/hosts"
mkdir "$work/data"
every=$(( silent > 0 ? names / silent : 0 ))
quiet=0
for ((i = 1; i <= names; i++)); do
  if (( quiet < silent && every > 0 && i % every == 0 )); then
    quiet=$((quiet + 1))
    address=198.51.100.$quiet
  else
    address=127.0.$((i / 250)).$((i % 250 + 1))
  fi
  echo "$address n$i.test" >>"$work/hosts"
  printf 'n%d.test;Machine %d\r\n' "$i" "$i" >>"$work/data/ips.txt"
  echo "n$i.test" >>"$work/names.txt"
done
dnsmasq --no-daemon --conf-file=/dev/null --user=root --no-resolv --no-hosts --addn-hosts="$work/hosts" \
  --local-ttl=60 --listen-address=127.0.0.53 --bind-interfaces --port=53 --local=/test/ \
  --dns-forward-max=10000 --log-facility=- --pid-file= >"$work/dnsmasq.log" 2>&1 &
pids+=("$!")
wait_until grep -q started "$work/dnsmasq.log"

# Answers every query 200 ms after it came, many at a time.
cat >"$work/slow.py" <<'PY'
import heapq, select, socket, sys, time
delay = float(sys.argv[1])
front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
front.bind(("127.0.0.54", 53))
back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
back.connect(("127.0.0.53", 53))
waiting, asked, order = [], {}, 0
print("ready", flush=True)
while True:
    timeout = max(0.0, waiting[0][0] - time.monotonic()) if waiting else None
    readable, _, _ = select.select([front, back], [], [], timeout)
    now = time.monotonic()
    if front in readable:
        query, client = front.recvfrom(4096)
        heapq.heappush(waiting, (now + delay, order, query, client))
        order += 1
    if back in readable:
        answer = back.recv(4096)
        client = asked.pop(answer[:2], None)
        if client:
            front.sendto(answer, client)
    while waiting and waiting[0][0] <= now:
        _, _, query, client = heapq.heappop(waiting)
        asked[query[:2]] = client
        back.send(query)
PY
python3 "$work/slow.py" 0.2 >"$work/slow.log" 2>&1 &
pids+=("$!")
wait_until grep -q ready "$work/slow.log"

install_layout "$build" "$work/prefix" sentello-agent
agent=$work/prefix/bin/sentello-agent
ms_now() { echo $(( $(date +%s%N) / 1000000 )); }
# Prints the run's wall-clock milliseconds; fails when it went wrong.
run_fping() {
  local t0 t1
  t0=$(ms_now)
  mapfile -t list <"$work/names.txt"
  fping -r0 -t2000 -i1 -q "${list[@]}" >/dev/null 2>&1 || true
  t1=$(ms_now)
  echo $((t1 - t0))
}
run_agent() {
  local t0 t1 status=0
  t0=$(ms_now)
  env LC_ALL=C.UTF-8 "$agent" --once --data-dir "$work/data" >"$work/once.out" 2>"$work/once.err" || status=$?
  t1=$(ms_now)
  [[ $status -le 1 ]] || { echo "the agent failed: $(cat "$work/once.err")" >&2; exit 1; }
  local ok
  ok=$(grep -c ' OK ' "$work/once.out" || true)
  [[ $ok -eq $((names - silent)) ]] || { echo "the agent saw $ok answering, not $((names - silent))" >&2; cp "$work/once.out" /tmp/names-once.out; exit 1; }
  echo $((t1 - t0))
}

# Queries or answers the namespace's sockets dropped, their buffer full.
dropped() { awk '/^Udp:/ && !head { for (i = 1; i <= NF; i++) if ($i == "RcvbufErrors") col = i; head = 1; next } /^Udp:/ { print $col; exit }' /proc/net/snmp; }
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$names names, $silent of them silent, served by dnsmasq in the namespace"
f1=$(run_fping); a1=$(run_agent); f2=$(run_fping); a2=$(run_agent); f3=$(run_fping)
ratio() { awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN { printf "%.2f", a / ((b + c) / 2) }'; }
printf '%-34s %8s ms %8s ms\n' "fping -r0 -t2000 -i1 (3 runs)" "$f1, $f2" "$f3"
printf '%-34s %8s ms %8s ms   ratio to the fping runs around each: %s, %s\n' \
  "sentello-agent --once (2 runs)" "$a1" "$a2" "$(ratio "$a1" "$f1" "$f2")" "$(ratio "$a2" "$f2" "$f3")"
echo "UDP datagrams dropped for a full receive buffer, all runs so far: $(dropped)"

echo "nameserver 127.0.0.54" >"$work/resolv.conf"
s1=$(run_agent); s2=$(run_agent)
printf '%-34s %8s ms %8s ms   bound: 5000 + 2000 + %d = %d ms (one lookup after another: %d ms)\n' \
  "with every answer 200 ms late" "$s1" "$s2" "$names" $((7000 + names)) $((names * 200))
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
