#!/usr/bin/python3
# Writes conversion-trio.mid, the MIDI file the end-to-end test of "Convert MIDI to ZUD..." opens: a format-1
# file of 96 ticks per quarter made with mido (Debian python3-mido), as another program would write it. A
# conductor track (3/4, two flats, quarter = 100) and three tracks: "Violin I" (channel 0, program 40), "Cello"
# (channel 1, program 42) and "Drums" (channel 9). The violin and the cello play slightly off the beat (two
# ticks late, ending three ticks early) as a performance does; the violin's last note is held over a bar line.
#   /usr/bin/python3 tests/data/midi/make_conversion_trio.py tests/data/midi/conversion-trio.mid
import sys

import mido

QUARTER = 96
BAR = 3 * QUARTER


def track_of(name, channel, program, notes, late=0, early=0):
    """notes: (start in quarters, length in quarters, key); the messages with delta times."""
    events = []
    for start, length, key in notes:
        on = int(start * QUARTER) + late
        off = int((start + length) * QUARTER) - early
        events.append((on, 1, mido.Message('note_on', channel=channel, note=key, velocity=80)))
        events.append((off, 0, mido.Message('note_off', channel=channel, note=key, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    track = mido.MidiTrack()
    track.append(mido.MetaMessage('track_name', name=name, time=0))
    if program is not None:
        track.append(mido.Message('program_change', channel=channel, program=program, time=0))
    now = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    return track


conductor = mido.MidiTrack()
conductor.append(mido.MetaMessage('track_name', name='Trio', time=0))
conductor.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
conductor.append(mido.MetaMessage('key_signature', key='Bb', time=0))
conductor.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(100), time=0))

violin = [(0, 1, 74), (1, 1, 77), (2, 1, 82),
          (3, 2, 81), (5, 1, 79),
          (6, 3, 77),
          (9, 1, 72), (10, 1, 76), (11, 1, 77),
          (12, 4, 70)]
cello = [(0, 2, 46), (2, 1, 41),
         (3, 2, 51), (5, 1, 48),
         (6, 3, 41),
         (9, 2, 41), (11, 1, 45),
         (12, 3, 46)]
drums = []
for bar in range(5):
    drums.append((3 * bar, 0.5, 36))
    drums.append((3 * bar + 1, 0.5, 38))
    drums.append((3 * bar + 2, 0.5, 38))

f = mido.MidiFile(type=1, ticks_per_beat=QUARTER)
f.tracks.append(conductor)
f.tracks.append(track_of('Violin I', 0, 40, violin, late=2, early=3))
f.tracks.append(track_of('Cello', 1, 42, cello, late=2, early=3))
f.tracks.append(track_of('Drums', 9, None, drums))
f.save(sys.argv[1])
