#!/usr/bin/env python3
"""Writes the seed corpus of the MIDI file reader's fuzz target from the standard MIDI file format's tables:
header and track chunks, delta times, channel messages with and without running status, meta, system-exclusive
and system-common events, and the RIFF "RMID" wrapper.
    fuzz/make_midi_seeds.py [folder]   (default fuzz/corpus/midifile)
"""
import os
import struct
import sys


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def meta(kind, payload, delta=0):
    return varlen(delta) + bytes([0xFF, kind]) + varlen(len(payload)) + payload


def end(delta=0):
    return meta(0x2F, b"", delta)


def track(body):
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(fmt, division, bodies):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(bodies), division) + b"".join(track(b) for b in bodies)


def rmid(plain):
    body = b"RMID" + b"data" + struct.pack("<I", len(plain)) + plain
    return b"RIFF" + struct.pack("<I", len(body)) + body


conductor = (meta(0x03, b"Song") + meta(0x51, bytes([0x07, 0xA1, 0x20])) + meta(0x58, bytes([3, 2, 24, 8]))
             + meta(0x59, bytes([0xFE, 1])) + meta(0x00, bytes([0, 1])) + meta(0x54, bytes([1, 0, 0, 0, 0]))
             + meta(0x51, bytes([0x09, 0x27, 0xC0]), 480) + end(960))
piano = (meta(0x20, bytes([0])) + meta(0x04, b"Piano") + bytes([0, 0xC0, 0, 0, 0xB0, 7, 100, 0, 0xB0, 39, 16])
         + bytes([0, 0x90, 60, 100, 0x60, 62, 90, 0x60, 60, 0, 0, 0xE0, 0, 0x40, 0x60, 0x80, 62, 64])
         + bytes([0, 0xA0, 64, 32, 0, 0xD0, 48]) + meta(0x05, b"la") + meta(0x01, b"caf\xe9") + end(0x60))
drums = bytes([0, 0x99, 36, 110, 0x30, 0x99, 42, 80, 0x30, 0x89, 36, 0, 0, 0x89, 42, 0]) + end()
system = (bytes([0, 0xF0, 5, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0, 0xF7, 3, 0xF2, 0x10, 0x20, 0, 0xF7, 0])
          + meta(0x7F, bytes([0, 0, 0x41])) + meta(0x21, bytes([1])) + end())
long_notes = bytes([0, 0x90, 48, 80]) + varlen(480 * 9) + bytes([0x80, 48, 64]) + end()

seeds = {
    "format0.mid": smf(0, 96, [conductor[:-4] + piano]),
    "format1.mid": smf(1, 480, [conductor, piano, drums]),
    "format2.mid": smf(2, 120, [piano, drums, system]),
    "sysex.mid": smf(1, 96, [system]),
    "tied-over-bars.mid": smf(1, 120, [conductor, long_notes]),
    "no-end-of-track.mid": smf(1, 96, [bytes([0, 0x90, 60, 100, 0x10, 62, 100])]),
    "rmid.rmi": rmid(smf(1, 96, [conductor, piano])),
    "empty.mid": smf(1, 96, []),
}

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "midifile")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
