#!/usr/bin/env bash
# Resident memory of sentello-agent --listen against clients that each send
# many pipelined `GET /metrics` on a connection and read none of the answers:
# idle after the first check, once the agent has stopped growing with the
# connections still open, and after the clients have closed them. In a network
# namespace of its own (loopback addresses only, all answering). Needs root.
# Usage: bench/agent_http_bench.sh [build-folder] [machines] [requests] [clients]   (defaults: build, 254, 10000, 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
machines=${2:-254}
requests=${3:-10000}
clients=${4:-1}
source "$(dirname "$0")/endpoint.sh"
# Waits until the resident memory has not moved for 3 s in a row; prints it.
settled_rss() {
  local pid=$1 last now same=0
  last=$(rss_kib "$pid")
  while ((same < 6)); do
    sleep 0.5
    now=$(rss_kib "$pid")
    if [[ $now == "$last" ]]; then same=$((same + 1)); else same=0; last=$now; fi
  done
  echo "$last"
}

start_endpoint_agent "$machines"
idle=$(settled_rss "$agent")

# Each client sends what the agent lets it send within 10 s without progress,
# says how many requests that was, and keeps its connection until $work/close
# appears.
for ((c = 0; c < clients; c++)); do
  ip netns exec "$ns" python3 -c '
import os, select, socket, sys, time
count, stop = int(sys.argv[1]), sys.argv[2]
data = b"GET /metrics HTTP/1.1\r\nHost:x\r\n\r\n" * count
s = socket.create_connection(("127.0.0.1", 9813))
s.setblocking(False)
sent = 0
while sent < len(data):
    if not select.select([], [s], [], 10)[1]:
        break
    sent += s.send(data[sent:])
print(sent // 33, flush=True)
while not os.path.exists(stop):
    time.sleep(0.1)
s.close()
' "$requests" "$work/close" >"$work/client$c.out" &
  pids+=("$!")
done
all_said() { [[ $(cat "$work"/client*.out | wc -l) -eq $clients ]]; }
wait_until all_said
open=$(settled_rss "$agent")
touch "$work/close"
no_connection() { [[ -z $(in_ns ss -Htn state established '( sport = :9813 )') ]]; }
wait_until no_connection
closed=$(settled_rss "$agent")

echo "$machines machines, answer of $answer_bytes bytes, $clients client(s), $(cat "$work"/client*.out | paste -sd+) of $requests requests sent each, none read"
printf '%-34s %10d KiB\n' "idle after the first check" "$idle"
printf '%-34s %10d KiB\n' "connection open, answers unread" "$open"
printf '%-34s %10d KiB\n' "after the connection closed" "$closed"
