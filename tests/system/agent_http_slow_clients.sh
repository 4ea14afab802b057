#!/usr/bin/env bash
# The agent's --listen endpoint against real clients that hold it, inside a
# namespace of its own:
#   Sixteen slow-loris sockets (Python) that never end their request head,
#   send a byte a second and connect again when closed keep every slot busy;
#   curl still gets /metrics, each time, and the slow heads get 408.
#   A client that pipelines requests and reads none of the answers: the agent
#   leaves the rest of its requests unread in the kernel meanwhile, curl still
#   gets /metrics, and the connection is closed after its silence.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd curl python3 ss
make_namespaces

data=$WORK/data
mkdir "$data"
printf '127.0.0.1;Boucle locale\r\n' >"$data/ips.txt"
start_agent_endpoint "$data"
metrics_status() { in_here curl -s -m 60 -o /dev/null -w '%{http_code}' http://127.0.0.1:9813/metrics || true; }

# --- slow heads
# Writes $WORK/loris.ready once all sixteen are connected, and in
# $WORK/loris.408 how many 408 answers they have had; stops at $WORK/loris.stop.
cat >"$WORK/loris.py" <<'PY'
import os, socket, sys, time
work = sys.argv[1]

def connected():
    s = socket.create_connection(("127.0.0.1", 9813))
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n")
    s.setblocking(False)
    return s

sockets = [connected() for _ in range(16)]
open(os.path.join(work, "loris.ready"), "w").close()
timeouts = 0
while not os.path.exists(os.path.join(work, "loris.stop")):
    for i, s in enumerate(sockets):
        closed = False
        try:
            data = s.recv(4096)
            timeouts += data.count(b"HTTP/1.1 408 ")
            closed = not data
        except BlockingIOError:
            pass
        except OSError:
            closed = True
        if not closed:
            try:
                s.send(b"X")
            except BlockingIOError:
                pass
            except OSError:
                closed = True
        if closed:
            s.close()
            sockets[i] = connected()
    with open(os.path.join(work, "loris.408.new"), "w") as f:
        f.write(str(timeouts))
    os.replace(os.path.join(work, "loris.408.new"), os.path.join(work, "loris.408"))
    time.sleep(1)
PY
(exec ip netns exec "$HERE" python3 "$WORK/loris.py" "$WORK") >"$WORK/loris.log" 2>&1 &
loris_pid=$!
cleanup_hooks=("touch $WORK/loris.stop; kill $loris_pid 2>/dev/null" "${cleanup_hooks[@]}")
wait_for 60 test -e "$WORK/loris.ready" || fail "the slow clients did not connect: $(cat "$WORK/loris.log")"
busy_slots() { [[ $(in_here ss -Htn state established '( sport = :9813 )' | wc -l) -ge 16 ]]; }
wait_for 60 busy_slots || fail "the slow clients do not hold the slots: $(in_here ss -Htn)"
for round in 1 2 3; do
  got=$(metrics_status)
  [[ $got == 200 ]] || fail "GET /metrics beside 16 slow clients, round $round: '$got'"
done
some_408() { [[ $(cat "$WORK/loris.408" 2>/dev/null || echo 0) -ge 1 ]]; }
wait_for 60 some_408 || fail "no slow head was answered 408: $(cat "$WORK/loris.log")"
kill -0 "$loris_pid" || fail "the slow clients ended: $(cat "$WORK/loris.log")"
touch "$WORK/loris.stop"
wait "$loris_pid" || fail "slow clients: $(cat "$WORK/loris.log")"
echo "16 slow clients: curl got /metrics 3 times, slow heads answered 408"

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
echo "PASS: 16 slow clients do not keep curl out; a client that reads nothing is read no further and closed after its silence"
