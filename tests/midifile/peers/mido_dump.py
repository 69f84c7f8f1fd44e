"""Prints what mido reads from a MIDI file as JSON: the header, the note-on events (note-offs
as velocity 0) with absolute ticks, tempos and time signatures."""
import json
import sys

import mido

midi = mido.MidiFile(sys.argv[1])
notes, tempos, signatures = [], [], []
for track in midi.tracks:
    tick = 0
    for message in track:
        tick += message.time
        if message.type in ("note_on", "note_off"):
            velocity = message.velocity if message.type == "note_on" else 0
            notes.append([tick, message.channel, message.note, velocity])
        elif message.type == "set_tempo":
            tempos.append([tick, message.tempo])
        elif message.type == "time_signature":
            signatures.append([tick, message.numerator, message.denominator])
print(json.dumps({"type": midi.type, "division": midi.ticks_per_beat, "tracks": len(midi.tracks),
                  "notes": sorted(notes), "tempos": tempos, "signatures": signatures}))
