#!/usr/bin/env python3
"""Synthesises the start-up sound, a short drum fill ending on a bright chord, into
startup.wav next to this script (22050 Hz, mono, 16 bit). Only the standard library is used."""

import math
import random
import struct
import wave
from pathlib import Path

RATE = 22050
LENGTH = 1.8  # seconds
BEAT = 0.12   # seconds between the hits of the fill


def kick(t):
    if t < 0 or t > 0.35:
        return 0.0
    frequency = 45 + 110 * math.exp(-t * 30)
    return math.sin(2 * math.pi * frequency * t) * math.exp(-t * 9)


def snare(t, noise):
    if t < 0 or t > 0.25:
        return 0.0
    tone = math.sin(2 * math.pi * 190 * t) * math.exp(-t * 25)
    return 0.55 * tone + 0.6 * noise * math.exp(-t * 16)


def hat(t, noise):
    if t < 0 or t > 0.08:
        return 0.0
    return 0.3 * noise * math.exp(-t * 60)


def chord(t):
    if t < 0:
        return 0.0
    envelope = min(1.0, t * 40) * math.exp(-t * 2.2)
    return envelope * sum(math.sin(2 * math.pi * f * t) * a for f, a in ((523.25, .3), (659.25, .25), (783.99, .22), (1046.5, .12)))


def main():
    rng = random.Random(1995)
    kicks = [0, 3, 6]
    snares = [2, 4, 5, 7]
    hats = [0, 1, 2, 3, 4, 5, 6, 7]
    chord_at = 8 * BEAT
    samples = []
    for n in range(int(RATE * LENGTH)):
        t = n / RATE
        noise = rng.uniform(-1, 1)
        value = sum(kick(t - k * BEAT) for k in kicks)
        value += sum(snare(t - s * BEAT, noise) * (0.6 + 0.1 * s / 7) for s in snares)
        value += sum(hat(t - h * BEAT, noise) for h in hats)
        value += kick(t - chord_at) + chord(t - chord_at)
        fade = min(1.0, (LENGTH - t) / 0.2)
        samples.append(max(-1.0, min(1.0, 0.45 * value * fade)))
    with wave.open(str(Path(__file__).resolve().parent / "startup.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
