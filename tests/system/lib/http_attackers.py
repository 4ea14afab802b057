# Clients that hold the agent's metrics endpoint (127.0.0.1:9813), for the
# tests and benches: "slow" ones never end their request head and send a byte
# every 2 s; "unread" ones pipeline requests and read none of the answers (a
# small receive buffer of their own, so the answers stay with the agent).
# Each connects again at once when closed.
# Usage: http_attackers.py WORK slow|unread COUNT [ADDRESSES]
# ADDRESSES: connect from that many addresses of 127/8 in turn (127.0.1.x for
# slow ones, 127.0.2.x for unread ones) instead of 127.0.0.1.
# Writes WORK/KIND.ready once all are connected, and in WORK/KIND.count
# "connections answers408"; stops once WORK/stop exists.
import os, select, socket, sys, time
work, kind, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
addresses = int(sys.argv[4]) if len(sys.argv) > 4 else 0
request = b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"
connections = timeouts = 0

def connected():
    global connections
    s = socket.socket()
    if kind == "unread":
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    if addresses:
        s.bind(("127.0.%d.%d" % (1 if kind == "slow" else 2, connections % addresses + 1), 0))
    s.connect(("127.0.0.1", 9813))
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n" if kind == "slow" else request * 20)
    s.setblocking(False)
    connections += 1
    return s

def send(s, data):
    try:
        s.send(data)
    except OSError:
        pass   # full, or closed: poll reports the close

sockets = {}
for _ in range(count):
    s = connected()
    sockets[s.fileno()] = s
open(os.path.join(work, kind + ".ready"), "w").close()
# The unread ones watch for the close without reading (POLLRDHUP).
events = select.POLLIN if kind == "slow" else select.POLLRDHUP
poll = select.poll()
for fd in sockets:
    poll.register(fd, events)
next_byte = time.monotonic() + 2
while not os.path.exists(os.path.join(work, "stop")):
    for fd, happened in poll.poll(200):
        s = sockets.pop(fd)
        closed = happened & (select.POLLERR | select.POLLHUP | select.POLLRDHUP) != 0
        if happened & select.POLLIN:
            try:
                data = s.recv(4096)
                timeouts += data.count(b"HTTP/1.1 408 ")
                closed = closed or not data
            except BlockingIOError:
                pass
            except OSError:
                closed = True
        if closed:
            poll.unregister(fd)
            s.close()
            s = connected()
            poll.register(s.fileno(), events)
        sockets[s.fileno()] = s
    if time.monotonic() >= next_byte:
        for s in sockets.values():
            send(s, b"X" if kind == "slow" else request)
        next_byte += 2
    with open(os.path.join(work, kind + ".count.new"), "w") as f:
        f.write("%d %d\n" % (connections, timeouts))
    os.replace(os.path.join(work, kind + ".count.new"), os.path.join(work, kind + ".count"))
