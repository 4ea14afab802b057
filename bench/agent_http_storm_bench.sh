#!/usr/bin/env bash
# Scrapes of sentello-agent --listen on new connections while clients hold
# its endpoint: slow heads (a byte every 2 s) and clients that pipeline
# requests and read nothing, each connecting again at once when closed
# (tests/system/lib/http_attackers.py). Prints the time of each scrape
# (curl's time_total), the slowest, and the agent's resident memory before
# and during. With ADDRESSES > 0 each kind comes from that many addresses,
# enough to fill every connection the agent keeps; with 0, all from the
# scraper's own address. In a network namespace of its own (loopback only).
# Needs root.
# Usage: bench/agent_http_storm_bench.sh [build-folder] [machines] [clients] [addresses] [scrapes]
#        (defaults: build, 254, 200, 0, 20; clients of each kind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
machines=${2:-254}
clients=${3:-200}
addresses=${4:-0}
scrapes=${5:-20}
source "$(dirname "$0")/endpoint.sh"

start_endpoint_agent "$machines"
idle=$(rss_kib "$agent")

for kind in slow unread; do
  ip netns exec "$ns" python3 "$root/tests/system/lib/http_attackers.py" "$work" "$kind" "$clients" "$addresses" \
    >"$work/$kind.log" 2>&1 &
  pids+=("$!")
done
for kind in slow unread; do wait_until test -e "$work/$kind.ready"; done
connections_of() { awk '{ print $1 }' "$work/$1.count" 2>/dev/null || echo 0; }
# Every client has been pushed out at least once.
storming() { [[ $(connections_of slow) -ge $((2 * clients)) && $(connections_of unread) -ge $((2 * clients)) ]]; }
wait_until storming

times=()
most=0
for ((i = 1; i <= scrapes; i++)); do
  got=$(in_ns curl -s -m 30 -o /dev/null -w '%{http_code} %{time_total}' http://127.0.0.1:9813/metrics || true)
  [[ $got == "200 "* ]] || { echo "scrape $i: '$got'" >&2; exit 1; }
  times+=("${got#200 }")
  rss=$(rss_kib "$agent")
  ((rss > most)) && most=$rss
  sleep 0.5
done
open=$(in_ns ss -Htn state established '( sport = :9813 )' | wc -l)

echo "$machines machines, answer of $answer_bytes bytes; $clients slow and $clients unread clients from $( ((addresses)) && echo "$addresses addresses each" || echo "127.0.0.1")"
echo "scrapes on new connections, seconds: ${times[*]}"
printf 'slowest %s s; connections made by the clients meanwhile: %s (slow, 408s), %s (unread); %d established or queued at the end\n' \
  "$(printf '%s\n' "${times[@]}" | sort -g | tail -n1)" "$(<"$work/slow.count")" "$(<"$work/unread.count")" "$open"
printf '%-34s %10d KiB\n' "idle after the first check" "$idle"
printf '%-34s %10d KiB\n' "most during the scrapes" "$most"
