#!/usr/bin/python3
"""Hostile peers beside the soak run, on this machine only, until stdin ends.

  --bus          owns org.tidewell.valvekeep and org.tidewell.reelcast on the
                 session bus and never answers anything sent to them
  --snapshot P   snapshot clients on the local socket P, in turn: one that
                 writes garbage while it reads (and checks that every frame
                 arrives whole), one that reads nothing for a minute
  --wall PORT    datagrams to 127.0.0.1:PORT ten times a second: 60 KB of
                 scan replies, 1,100 line feeds, random bytes

Prints "ready" once the bus names are owned, and at the end one line
"snapshot frames N cut M stalls K" for the soak's report.
"""
import argparse
import os
import random
import socket
import sys
import threading
import time

stop = threading.Event()
counts = {"frames": 0, "cut": 0, "stalls": 0}


def snapshot_peer(path):
    rng = random.Random(7)
    while not stop.is_set():
        # A chatty client: writes garbage, reads and checks the frames.
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
        except OSError:
            s.close()
            stop.wait(0.5)
            continue
        s.settimeout(0.05)
        buf = b""
        until = time.monotonic() + 30
        try:
            while time.monotonic() < until and not stop.is_set():
                s.sendall(bytes(rng.getrandbits(8) for _ in range(4096)))
                try:
                    data = s.recv(65536)
                    if not data:
                        break
                    buf += data
                except socket.timeout:
                    pass
                while True:
                    zero = buf.find(b"\0")
                    if zero < 0:
                        break
                    head = buf[:zero]
                    if not head.isdigit():
                        counts["cut"] += 1
                        buf = b""
                        break
                    n = int(head)
                    if len(buf) < zero + n + 2:
                        break
                    if buf[zero + 1 + n:zero + 2 + n] != b"\0":
                        counts["cut"] += 1
                        buf = b""
                        break
                    counts["frames"] += 1
                    buf = buf[zero + n + 2:]
        except OSError:
            pass
        s.close()
        # A stuck client: connected, reads nothing for a minute.
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            counts["stalls"] += 1
            stop.wait(60)
        except OSError:
            pass
        s.close()


def wall_peer(port):
    rng = random.Random(11)
    replies = b"".join(b"wall-my-ipaddress;10.9.%d.%d\n" % (i // 250, 1 + i % 250) for i in range(2300))[:60000]
    kinds = [replies, b"\n" * 1100, b"wall-my-ipaddress;10.9.0.1\n" * 1100]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    i = 0
    while not stop.wait(0.1):
        data = kinds[i % 3] if i % 4 else bytes(rng.getrandbits(8) for _ in range(2000))
        try:
            s.sendto(data, ("127.0.0.1", port))
        except OSError:
            pass
        i += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bus", action="store_true")
    parser.add_argument("--snapshot")
    parser.add_argument("--wall", type=int)
    args = parser.parse_args()
    bus = None
    if args.bus:
        import dbus
        bus = dbus.SessionBus()
        for name in ("org.tidewell.valvekeep", "org.tidewell.reelcast"):
            bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        # No main loop: whatever is sent to the names waits for ever.
    print("ready", flush=True)
    threads = []
    if args.snapshot:
        threads.append(threading.Thread(target=snapshot_peer, args=(args.snapshot,), daemon=True))
    if args.wall:
        threads.append(threading.Thread(target=wall_peer, args=(args.wall,), daemon=True))
    for t in threads:
        t.start()
    sys.stdin.read()
    stop.set()
    print("snapshot frames %d cut %d stalls %d" % (counts["frames"], counts["cut"], counts["stalls"]), flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
