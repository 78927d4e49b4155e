#!/usr/bin/env python3
"""A device for Ohmwise's virtual HID bus, served from another process.

Connects to the bus socket, describes an "Echo Device" (no report IDs,
64-byte input, output and feature reports) and then answers the bus:
every output report comes back as an input report, the feature report
keeps what was last set. Stops (and so unplugs) on end of input or a signal.

    python3 echo_device.py /tmp/ohmwise-vhid.sock

The message format is in docs/virtual-bus.md; this file uses nothing but
the standard library.
"""

import socket
import struct
import sys

HELLO, WELCOME, INPUT = 0x01, 0x02, 0x03
OUTPUT, SET_OUTPUT, SET_FEATURE, GET_FEATURE, GET_INPUT = 0x10, 0x11, 0x12, 0x13, 0x14
REPLY = 0x20
OK, NOT_SUPPORTED = 0, 9

# Usage page 0xFF00, usage 1, application collection; 8-bit fields, 64 of
# each: input, output, feature.
DESCRIPTOR = bytes([
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40,
    0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0x09, 0x03, 0xB1, 0x02,
    0xC0,
])


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<H", len(data)) + data


def send(sock, kind, body):
    sock.sendall(struct.pack("<IB", len(body) + 1, kind) + body)


def receive(sock):
    """One message as (type, body), or None when the bus hung up."""
    header = read_exactly(sock, 4)
    if header is None:
        return None
    (length,) = struct.unpack("<I", header)
    rest = read_exactly(sock, length)
    if rest is None:
        return None
    return rest[0], rest[1:]


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def hello():
    return (struct.pack("<BHHHB", 1, 0x1209, 0x0001, 0x0100, 0)
            + text("")                 # path: let the bus name it
            + text("Ohmwise examples")  # manufacturer
            + text("Echo Device")       # product
            + text("ECHO-1")            # serial number
            + text("Ohmwise examples")  # indexed string 1
            + text("example")           # physical name
            + struct.pack("<H", len(DESCRIPTOR)) + DESCRIPTOR)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: echo_device.py SOCKET")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(sys.argv[1])
    send(sock, HELLO, hello())
    kind, body = receive(sock)
    if kind != WELCOME or body[0] != OK:
        sys.exit("the bus refused the device")
    (length,) = struct.unpack_from("<H", body, 1)
    print("plugged in as", body[3:3 + length].decode(), flush=True)

    feature = bytes(65)
    while True:
        message = receive(sock)
        if message is None:
            return
        kind, body = message
        (seq,) = struct.unpack_from("<I", body)
        if kind in (OUTPUT, SET_OUTPUT):
            send(sock, REPLY, struct.pack("<IB", seq, OK))
            send(sock, INPUT, body[4:])
        elif kind == SET_FEATURE:
            feature = body[4:]
            send(sock, REPLY, struct.pack("<IB", seq, OK))
        elif kind == GET_FEATURE:
            _, longest = struct.unpack_from("<BH", body, 4)
            send(sock, REPLY, struct.pack("<IB", seq, OK) + feature[:longest])
        else:
            send(sock, REPLY, struct.pack("<IB", seq, NOT_SUPPORTED))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
