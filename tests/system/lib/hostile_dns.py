#!/usr/bin/env python3
"""A name server that misbehaves on purpose, over UDP only (no TCP listener).

Usage: hostile_dns.py ADDRESS MODE_FILE
  ok*.test    A 127.0.0.1 (time to live 1 s), no IPv6 address (NODATA)
  tc.test     every answer truncated (TC set): 300 records announced, the
              datagram cut at 512 bytes in the middle of one
  bad.test    A 127.0.0.1 while MODE_FILE does not exist; once it does, the
              IPv4 answer says one record and stops in its middle, while
              the IPv6 one is a clean NODATA
  quiet*.test never answered
  otherwise   NXDOMAIN
Prints "ready" once it listens.
"""
import os
import socket
import struct
import sys

A, AAAA = 1, 28


def question(packet):
    """The question's name (lower case), its end offset and its type."""
    labels, at = [], 12
    while True:
        length = packet[at]
        at += 1
        if length == 0:
            break
        labels.append(packet[at:at + length].decode("ascii", "replace").lower())
        at += length
    qtype = struct.unpack("!H", packet[at:at + 2])[0]
    return ".".join(labels), at + 4, qtype


def reply(packet, end, rcode=0, records=(), count=None, truncated=False, cut=0):
    ident, flags = struct.unpack("!HH", packet[:4])
    flags = 0x8000 | (flags & 0x0100) | 0x0080 | rcode   # QR, RD as asked, RA
    if truncated:
        flags |= 0x0200
    answers = b"".join(records)
    body = struct.pack("!HHHHHH", ident, flags, 1, len(records) if count is None else count, 0, 0)
    body += packet[12:end] + answers
    return body[:len(body) - cut] if cut else body


def record(qtype, data):
    # The name as a pointer to the question's, class IN, time to live 1 s.
    return struct.pack("!HHHIH", 0xC00C, qtype, 1, 1, len(data)) + data


def answer(packet, mode_file):
    name, end, qtype = question(packet)
    if name.startswith("quiet") and name.endswith(".test"):
        return None
    if name == "tc.test":
        if qtype == AAAA:
            rows = [record(AAAA, bytes(15) + bytes([i % 250 + 1])) for i in range(300)]
        else:
            rows = [record(A, bytes([127, 0, 2, i % 250 + 1])) for i in range(300)]
        whole = reply(packet, end, records=rows, truncated=True)
        return whole[:512]
    if name == "bad.test" and os.path.exists(mode_file) and qtype == A:
        # One record announced, half of it sent.
        return reply(packet, end, records=[record(A, bytes([127, 0, 0, 1]))], cut=8)
    if (name.startswith("ok") and name.endswith(".test")) or name == "bad.test":
        if qtype == A:
            return reply(packet, end, records=[record(A, bytes([127, 0, 0, 1]))])
        return reply(packet, end)   # NODATA
    return reply(packet, end, rcode=3)   # NXDOMAIN


def main():
    address, mode_file = sys.argv[1], sys.argv[2]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
    sock.bind((address, 53))
    print("ready", flush=True)
    while True:
        packet, peer = sock.recvfrom(4096)
        try:
            out = answer(packet, mode_file)
        except (IndexError, struct.error):
            continue
        if out is not None:
            sock.sendto(out, peer)


if __name__ == "__main__":
    main()
