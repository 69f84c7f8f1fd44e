"""Writes MIDI files with mido into a folder, and cases.json: for each file the import settings
and the cells the import must give (lines are keys 35 + line)."""
import json
import os
import sys

import mido

out = sys.argv[1]
cases = []


def tick(measure, step, division, beats=4):
    """Absolute tick of a step (16 a beat) in a measure (0-based); exact for these divisions."""
    return (measure * beats * 16 + step) * division // 16


def track_of(events):
    """events: (absolute tick, message) pairs, in any order."""
    track, now = mido.MidiTrack(), 0
    for at, message in sorted(events, key=lambda pair: pair[0]):
        track.append(message.copy(time=at - now))
        now = at
    return track


def note(at, line, velocity, channel=9, length=6):
    key = 35 + line
    return [(at, mido.Message("note_on", channel=channel, note=key, velocity=velocity)),
            (at + length, mido.Message("note_off", channel=channel, note=key, velocity=64))]


def save(name, midi, settings, tempo, beats, cells):
    midi.save(os.path.join(out, name))
    cases.append({"file": name, "from": settings[0], "to": settings[1], "channel": settings[2],
                  "tempo": tempo, "beats": beats, "cells": sorted(cells)})


# Format 0 at 96 ticks a beat: running status, other channels and note-offs ignored.
d = 96
events = [(0, mido.MetaMessage("set_tempo", tempo=500000)),
          (0, mido.MetaMessage("time_signature", numerator=4, denominator=4))]
events += note(tick(0, 0, d), 0, 100) + note(tick(0, 4, d), 1, 90) + note(tick(0, 16, d), 2, 80)
events += note(tick(1, 8, d), 3, 70) + note(tick(1, 8, d), 4, 60) + note(tick(0, 32, d), 5, 50, channel=0)
midi = mido.MidiFile(type=0, ticks_per_beat=d)
midi.tracks.append(track_of(events))
save("format0_96.mid", midi, (1, 2, 10), 120, 4,
     [[0, 0, 0, 100], [0, 1, 4, 90], [0, 2, 16, 80], [1, 3, 8, 70], [1, 4, 8, 60]])

# Format 1 at 480: a conductor with 3/4 and a tempo of 150, two note tracks laid over each other.
d = 480
midi = mido.MidiFile(type=1, ticks_per_beat=d)
midi.tracks.append(track_of([(0, mido.MetaMessage("set_tempo", tempo=400000)),
                             (0, mido.MetaMessage("time_signature", numerator=3, denominator=4))]))
midi.tracks.append(track_of(note(tick(0, 0, d, 3), 5, 127) + note(tick(1, 0, d, 3), 5, 100)))
midi.tracks.append(track_of(note(tick(0, 4, d, 3), 6, 64) + note(tick(2, 8, d, 3), 6, 32)
                            + note(tick(1, 0, d, 3), 5, 11)))
save("format1_480.mid", midi, (1, 3, 10), 150, 3,
     [[0, 5, 0, 127], [0, 6, 4, 64], [1, 5, 0, 11], [2, 6, 8, 32]])

# Format 1 at 120, from measure 2: what lies in measure 1 (notes, a tempo) is ignored.
d = 120
midi = mido.MidiFile(type=1, ticks_per_beat=d)
midi.tracks.append(track_of([(0, mido.MetaMessage("set_tempo", tempo=1000000)),
                             (tick(1, 0, d), mido.MetaMessage("set_tempo", tempo=300000))]))
midi.tracks.append(track_of(note(tick(0, 8, d), 7, 99, channel=0) + note(tick(1, 8, d), 8, 98, channel=0)
                            + note(tick(2, 0, d), 9, 97, channel=0) + note(tick(3, 0, d), 9, 96, channel=0)))
save("format1_120_from2.mid", midi, (2, 3, 1), 200, 4, [[0, 8, 8, 98], [1, 9, 0, 97]])

# Format 0 at 3 ticks a beat: each tick is 5 1/3 steps, every delta rounded by itself.
d = 3
midi = mido.MidiFile(type=0, ticks_per_beat=d)
midi.tracks.append(track_of(note(0, 10, 70, length=1) + note(3, 11, 71, length=1) + note(9, 12, 72, length=1)))
save("format0_3.mid", midi, (1, 1, 10), 100, 4, [[0, 10, 0, 70], [0, 11, 16, 71], [0, 12, 48, 72]])

with open(os.path.join(out, "cases.json"), "w") as file:
    json.dump(cases, file)
