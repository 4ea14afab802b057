#!/usr/bin/env bash
# The agent's --listen endpoint against real clients that hold it, inside a
# namespace of its own:
#   200 slow-loris sockets (Python) that never end their request head, send
#   a byte every 2 s and connect again when closed, beside 200 that pipeline
#   requests and read nothing, all from the scraper's own address: curl
#   still gets /metrics on a new connection, each time, the slow heads get
#   408, and the agent's memory stays small.
#   A client that pipelines requests and reads none of the answers: the agent
#   leaves the rest of its requests unread in the kernel meanwhile, curl still
#   gets /metrics, and the connection is closed at its answer's deadline.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd curl python3 ss
make_namespaces

data=$WORK/data
mkdir "$data"
printf '127.0.0.1;Boucle locale\r\n' >"$data/ips.txt"
start_agent_endpoint "$data"
metrics_status() { in_here curl -s -m 60 -o /dev/null -w '%{http_code}' http://127.0.0.1:9813/metrics || true; }

# --- slow heads and clients that read nothing, 200 of each, all from 127.0.0.1
# (lib/http_attackers.py: each connects again at once when closed).
attack_pids=()
for kind in slow unread; do
  (exec ip netns exec "$HERE" python3 "$(dirname "$0")/lib/http_attackers.py" "$WORK" "$kind" 200) >"$WORK/$kind.log" 2>&1 &
  attack_pids+=("$!")
  cleanup_hooks=("touch $WORK/stop; kill $! 2>/dev/null" "${cleanup_hooks[@]}")
done
for kind in slow unread; do
  wait_for 120 test -e "$WORK/$kind.ready" || fail "the $kind clients did not connect: $(cat "$WORK/$kind.log")"
done
# Far more clients than the 64 connections one address may hold: they keep
# pushing each other out and connecting again.
connections_of() { awk '{ print $1 }' "$WORK/$1.count"; }
storming() { [[ $(connections_of slow) -gt 300 && $(connections_of unread) -gt 300 ]]; }
wait_for 120 storming || fail "the clients are not pushed out: $(cat "$WORK"/*.count)"
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$agent_pid/status"; }
# Each scrape on a new connection while they storm. The agent answers within
# milliseconds; 10 s leaves room for a loaded machine, and the times are
# printed (the goal is under 2 s).
times=()
for round in 1 2 3 4 5; do
  got=$(in_here curl -s -m 10 -o /dev/null -w '%{http_code} %{time_total}' http://127.0.0.1:9813/metrics || true)
  [[ $got == "200 "* ]] || fail "GET /metrics beside 200 slow and 200 unread clients, round $round: '$got'"
  times+=("${got#200 }")
done
rss=$(rss_kib)
echo "scrapes answered in ${times[*]} s; agent at $rss KiB; connections and 408s: $(<"$WORK/slow.count") (slow), $(<"$WORK/unread.count") (unread)"
# The agent holds at most 512 connections, each with 8 KiB read ahead and
# one answer whose body is shared: far below this. AddressSanitizer keeps
# freed memory aside (its quarantine), so a sanitized build is not measured.
if [[ -n ${ASAN_OPTIONS:-} ]]; then
  skip_part "the agent's memory is not measured under AddressSanitizer, whose quarantine holds freed memory"
else
  [[ $rss -lt 131072 ]] || fail "the agent uses $rss KiB beside the clients"
fi
some_408() { [[ $(awk '{ print $2 }' "$WORK/slow.count") -ge 1 ]]; }
wait_for 60 some_408 || fail "no slow head was answered 408: $(cat "$WORK/slow.log")"
for pid in "${attack_pids[@]}"; do kill -0 "$pid" || fail "the clients ended: $(cat "$WORK"/slow.log "$WORK"/unread.log)"; done
touch "$WORK/stop"
for pid in "${attack_pids[@]}"; do wait "$pid" || fail "clients: $(cat "$WORK"/slow.log "$WORK"/unread.log)"; done
echo "200 slow and 200 unread clients: curl got /metrics 5 times, slow heads answered 408"

# --- answers left unread
# Sends 50 000 pipelined requests (far more answers than the kernel holds for
# one connection), reads nothing, keeps the connection until $WORK/pipe.stop.
cat >"$WORK/pipe.py" <<'PY'
import os, socket, sys, threading, time
work = sys.argv[1]
s = socket.create_connection(("127.0.0.1", 9813))
threading.Thread(target=lambda: s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n" * 50000),
                 daemon=True).start()
while not os.path.exists(os.path.join(work, "pipe.stop")):
    time.sleep(0.1)
PY
(exec ip netns exec "$HERE" python3 "$WORK/pipe.py" "$WORK") >"$WORK/pipe.log" 2>&1 &
pipe_pid=$!
cleanup_hooks=("touch $WORK/pipe.stop; kill $pipe_pid 2>/dev/null" "${cleanup_hooks[@]}")
# The agent's side of the connection: answers queued for the client (Send-Q)
# and requests the agent has not read (Recv-Q), both above zero.
queues() { in_here ss -Htn state established '( sport = :9813 )' | awk '{ print $1, $2 }'; }
held_back() { queues | awk '$1 > 0 && $2 > 0 { found = 1 } END { exit !found }'; }
wait_for 60 held_back || fail "the agent read every request although its answers were not taken: $(queues)"
got=$(metrics_status)
[[ $got == 200 ]] || fail "GET /metrics beside a client that reads nothing: '$got'"
no_connection() { [[ -z $(queues) ]]; }
wait_for 120 no_connection || fail "the client that reads nothing is still connected: $(queues)"
touch "$WORK/pipe.stop"
echo "PASS: 400 slow and unread clients do not keep curl out; a client that reads nothing is read no further and closed at its answer's deadline"
