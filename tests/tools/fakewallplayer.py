#!/usr/bin/env python3
"""A stand-in for a wall unit's video player, run in its own network
namespace by the wall test.

Listens on UDP port 8000 for broadcast datagrams and prints each one that
came from another host as "got <source> <text>" (line feeds written as \\n).
A scan ("wall-broadcast-ipaddress") is answered by the broadcast
"wall-my-ipaddress;<own address>". On standard input, "send <text>" (\\n for
a line feed) broadcasts text to 255.255.255.255:8000 and prints "sent".
"""
import os
import selectors
import socket
import sys

own = sys.argv[1]
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.bind(("0.0.0.0", 8000))


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def broadcast(text):
    sock.sendto(text.encode("utf-8"), ("255.255.255.255", 8000))


sel = selectors.DefaultSelector()
sel.register(sock, selectors.EVENT_READ, "udp")
sel.register(sys.stdin, selectors.EVENT_READ, "stdin")
say("ready")
while True:
    for key, _ in sel.select():
        if key.data == "udp":
            data, (src, _port) = sock.recvfrom(65536)
            if src == own:
                continue
            text = data.decode("utf-8", "replace")
            say("got %s %s" % (src, text.replace("\\", "\\\\").replace("\n", "\\n")))
            if text == "wall-broadcast-ipaddress":
                broadcast("wall-my-ipaddress;" + own)
        else:
            line = sys.stdin.readline()
            if not line:
                sys.exit(0)
            line = line.rstrip("\n")
            if line.startswith("send "):
                broadcast(line[5:].replace("\\n", "\n"))
                say("sent")
