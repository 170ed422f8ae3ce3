"""Reads the snapshot socket and appends each frame's JSON text as one line.

A frame is the byte length in decimal digits, a NUL, the UTF-8 text and a NUL.
"""
import socket
import sys
import time

path, out = sys.argv[1], sys.argv[2]
for _ in range(300):
    try:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(path)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("no snapshot socket at " + path)

buf = b""
with open(out, "a", buffering=1) as f:
    while True:
        data = s.recv(65536)
        if not data:
            break
        buf += data
        while True:
            nul = buf.find(b"\0")
            if nul < 0:
                break
            length = int(buf[:nul])
            if len(buf) < nul + 1 + length + 1:
                break
            text = buf[nul + 1:nul + 1 + length].decode("utf-8")
            assert buf[nul + 1 + length] == 0, "frame not closed by NUL"
            f.write(text.replace("\n", " ") + "\n")
            buf = buf[nul + 1 + length + 1:]
