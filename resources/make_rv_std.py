#!/usr/bin/env python3
"""Writes resources/rv.std, the standard kit: 25 General MIDI drum lines and an empty 26th record."""
import pathlib
import struct

LINES = [
    ("Kick", 36), ("Kick 2", 35), ("Snare", 38), ("Snare 2", 40), ("Rimshot", 37),
    ("Clap", 39), ("Closed HH", 42), ("Pedal HH", 44), ("Open HH", 46), ("Low Tom", 45),
    ("Low Tom 2", 41), ("Mid Tom", 47), ("Mid Tom 2", 48), ("High Tom", 50), ("Floor Tom", 43),
    ("Crash", 49), ("Crash 2", 57), ("Ride", 51), ("Ride Bell", 53), ("Splash", 55),
    ("China", 52), ("Tambourin", 54), ("Cowbell", 56), ("Claves", 75), ("Shaker", 70),
]

def main():
    assert len(LINES) == 25
    data = bytearray()
    for name, key in LINES + [("", 0)]:
        encoded = name.encode("latin-1")
        assert len(encoded) <= 9
        data += encoded.ljust(10, b"\0") + struct.pack("<H", key)
    assert len(data) == 312
    pathlib.Path(__file__).with_name("rv.std").write_bytes(data)

if __name__ == "__main__":
    main()
