#!/usr/bin/env python3
"""Writes a seed corpus for every libFuzzer target (fuzz/fuzz_*.cpp) into
OUTDIR/<target>/, from the frames, descriptors and files the tests and docs
use. A target this script knows nothing about gets an empty folder (libFuzzer
then starts from nothing) and a note on stderr.

    scripts/fuzz-seeds.py build/fuzz/seeds
"""
import hashlib
import pathlib
import re
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
HEX_TEXT = re.compile(r'"((?:[0-9A-Fa-f]{2} )+[0-9A-Fa-f]{2})"')
BRACE_LIST = re.compile(r"\{((?:\s*0x[0-9A-Fa-f]{1,2}\s*,)+\s*0x[0-9A-Fa-f]{1,2}\s*)\}")


def sources(*folders):
    for folder in folders:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                # Comments inside a byte list would hide it from BRACE_LIST.
                yield re.sub(r"//[^\n]*", "", path.read_text(errors="replace"))


def link_frames():
    """Every hex text starting with the link header AB CD in the tests."""
    frames = set()
    for text in sources("tests"):
        for match in HEX_TEXT.finditer(text):
            data = bytes.fromhex(match.group(1))
            if data[:2] == b"\xab\xcd":
                frames.add(data)
    return sorted(frames)


def descriptors():
    """Brace lists of byte values that look like report descriptors."""
    found = set()
    for text in sources("tests/platform/hid", "sim", "platform/hid"):
        for match in BRACE_LIST.finditer(text):
            data = bytes(int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{1,2})", match.group(1)))
            if len(data) >= 8 and data[-1] == 0xC0:
                found.add(data)
    return sorted(found)


def chunked(data, size, encode_length):
    """The stream cut into reads of `size` bytes, each announced by one byte."""
    out = bytearray()
    for i in range(0, len(data), size):
        piece = data[i:i + size]
        out.append(encode_length(len(piece)))
        out += piece
    return bytes(out)


def receive_path_seeds():
    frames = link_frames()
    seeds = [chunked(f, 64, lambda n: n) for f in frames]
    stream = b"".join(frames[:40])
    seeds += [chunked(stream, size, lambda n: n) for size in (1, 7, 63, 96)]
    return seeds


def report_descriptor_seeds():
    return descriptors()


def ini_seeds():
    language = (ROOT / "app/Language/ru_RU.ini").read_bytes()
    sys_ini = (b"[sys]\r\nISskipRepeat=1\r\nInterVal_Second=10\r\nDuration_Minute=60\r\n"
               b"DeleteAllWord=5AA5\r\nBriskVID=1A86\r\nBriskPID=E008\r\n")
    quoted = b"[Text]\nMessage1 =  ' quoted '  \n[text]\nmessage1=second\n; note\n[no close\nk=a=b\n"
    utf16 = [b"\xff\xfe" + text.decode("utf-8", "replace").encode("utf-16-le")
             for text in (sys_ini, quoted)]
    # Slices, not the whole 1.3 MB file: every run would parse all of it and
    # the mutations would keep inputs that large, a hundred times slower.
    middle = len(language) // 2
    slices = [language[:2000], language[middle:middle + 4000], language[-3000:]]
    return slices + [sys_ini, quoted, b"\xef\xbb\xbf" + sys_ini] + utf16


C_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def record_line_seeds():
    """The tab and space lines of the record tests, as one line and as a file."""
    lines = set()
    for text in sources("tests/records"):
        for match in C_STRING.finditer(text):
            body = match.group(1)
            if "\\t" not in body and body.count(" ") < 3:
                continue
            line = body.encode("latin-1", "replace").decode("unicode_escape").encode("utf-8")
            lines.add(line)
    seeds = sorted(lines)
    seeds.append(b"\r\n".join(seeds[:30]) + b"\r\n")
    return seeds


ISO_RECORD = re.compile(r"^\d+,\d{4}-\d\d-\d\d[Tt ]")


def record_csv_seeds():
    """The CSV records of the record tests (after the header the target adds),
    one at a time and all in one file."""
    records = set()
    for text in sources("tests/records"):
        for match in C_STRING.finditer(text):
            body = match.group(1).encode("latin-1", "replace").decode("unicode_escape")
            if ISO_RECORD.match(body):
                records.add(body.encode("utf-8"))
    seeds = sorted(records)
    seeds.append(b"".join(seeds))
    return seeds


def message(kind, body=b""):
    return struct.pack("<IB", len(body) + 1, kind) + body


def blob(data):
    return struct.pack("<H", len(data)) + data


def hello(descriptor, path=b"", version=1):
    body = struct.pack("<BHHHB", version, 0x10C4, 0xEA80, 0x0100, 0)
    for text in (path, b"Maker", b"Meter", b"S-1", b"Maker", b"socket"):
        body += blob(text)
    return message(0x01, body + blob(descriptor))


def doc_session():
    """The device side of the example session in docs/virtual-bus.md."""
    data = b""
    for line in (ROOT / "docs/virtual-bus.md").read_text().splitlines():
        if line.startswith("device:"):
            data += bytes.fromhex(re.sub(r"[^0-9A-Fa-f ]", "", line[7:].split("  " * 3)[0]))
    return data


def virtual_socket_seeds():
    seeds = []
    for descriptor in descriptors() or [b"\xc0"]:
        session = (hello(descriptor, b"socket/meter")
                   + message(0x03, b"\x00\x02\xab\xcd")
                   + message(0x20, struct.pack("<IB", 1, 0) + b"\x00\x11\x22")
                   + message(0x13, struct.pack("<IBH", 2, 0, 65))
                   + message(0x10, struct.pack("<I", 3) + b"\x00\x01")
                   + message(0x02, b"\x00" + blob(b"vhid:1") + blob(b"why")))
        seeds.append(chunked(session, 256, lambda n: n - 1))
        seeds.append(chunked(session, 5, lambda n: n - 1))
    seeds.append(chunked(doc_session(), 256, lambda n: n - 1))
    seeds += [chunked(bad, 256, lambda n: n - 1) for bad in (
        struct.pack("<I", 0) + b"\x01",
        struct.pack("<I", 70001) + b"\x01",
        struct.pack("<I", 0xFFFFFFFF) + b"\x03",
        hello(b"\xc0", version=2),
        message(0x01), message(0x03), message(0x20), message(0x7F),
    )]
    return seeds


def remote_message(topic, payload):
    """One record of fuzz_remote_message: topic length, topic, LE16 length, payload."""
    topic = topic.encode()
    return bytes([len(topic)]) + topic + struct.pack("<H", len(payload)) + payload


def remote_message_seeds():
    """A meter's messages as a console sees them: its info and status, the
    tests' frames as its frames and as commands, and others' topics."""
    info = (b'{"cable":"CP2110","serial":"0001A2F3","program":"ohmwise-log",'
            b'"version":"1.0.0.0"}')
    frames = link_frames()
    stream = b"".join(frames[:40])
    session = (remote_message("lab/dmm1/info", info)
               + remote_message("lab/dmm1/status", b"online")
               + remote_message("lab/dmm1/frames", stream)
               + remote_message("lab/dmm1", b'{"number":1,"value":1.5}')
               + remote_message("lab/dmm2/frames", stream)
               + remote_message("lab/dmm1/status", b"offline")
               + remote_message("lab/dmm1/info", b""))
    seeds = [session, remote_message("lab/dmm1/info", info)]
    seeds += [remote_message("lab/dmm1/frames", frame) for frame in frames]
    seeds += [remote_message("lab/dmm1/commands", frame) for frame in frames]
    seeds += [remote_message(topic, payload) for topic, payload in (
        ("lab/dmm1/info", info.replace(b"CP2110", b"Brisk") + b" "),
        ("lab/dmm1/info", b'{"cable":"CP2110","serial":"a\\u002fb","x":[1]}'),
        ("$SYS/broker/info", info),
        ("other/dmm1/status", b"online"),
    )]
    return seeds


KNOWN = {
    "fuzz_receive_path": receive_path_seeds,
    "fuzz_report_descriptor": report_descriptor_seeds,
    "fuzz_ini": ini_seeds,
    "fuzz_record_line": record_line_seeds,
    "fuzz_record_csv": record_csv_seeds,
    "fuzz_virtual_socket": virtual_socket_seeds,
    "fuzz_remote_message": remote_message_seeds,
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    for source in sorted((ROOT / "fuzz").glob("fuzz_*.cpp")):
        target = source.stem
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        seeds = KNOWN[target]() if target in KNOWN else []
        for seed in seeds:
            (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
        if target not in KNOWN:
            print(f"{target}: no seeds known, starts from an empty corpus", file=sys.stderr)
        else:
            print(f"{target}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
