"""Pitches for rhythms: stepwise melodies with leaps and chromatic neighbours, and accompaniments."""

from harmony import melody_alter
from music import pitch_from_diatonic, Pitch


def chord_tones_in_range(chord, low, high):
    """Every pitch of the chord between MIDI numbers low and high, lowest first."""
    tones = []
    for diatonic in range(low // 12 * 7 - 7, high // 12 * 7 + 14):
        alter = chord.alter_for(diatonic % 7)
        if alter is None:
            continue
        pitch = pitch_from_diatonic(diatonic, alter)
        if low <= pitch.midi <= high:
            tones.append(pitch)
    return tones


def nearest(pitches, target_midi):
    return min(pitches, key=lambda pitch: (abs(pitch.midi - target_midi), pitch.midi))


def _in_key(key, chord, diatonic):
    return pitch_from_diatonic(diatonic, melody_alter(key, chord, diatonic % 7))


def melody_pitches(rng, slots, key, low, high, start_midi=None):
    """Pitch each slot (dict with chord, strong, rest) of a line; rests get None.

    The line moves mostly by step, leaps now and then to a chord tone and steps back after a leap, lands on
    chord tones on strong beats, and stays between MIDI low and high.
    """
    centre = (low + high) // 2 if start_midi is None else start_midi
    result = []
    current = None
    last_move = 0
    for slot in slots:
        if slot["rest"]:
            result.append(None)
            continue
        chord = slot["chord"]
        if current is None:
            current = nearest(chord_tones_in_range(chord, low, high), centre)
            result.append(current)
            continue
        diatonic = current.diatonic
        draw = rng.random()
        if abs(last_move) >= 2:
            move = -1 if last_move > 0 else 1
        elif draw < 0.18 and last_move != 0:
            move = -last_move
        elif draw < 0.72:
            move = rng.choice((-1, 1))
        elif draw < 0.8:
            move = 0
        else:
            move = rng.choice((-4, -3, -2, 2, 3, 4))
        candidate = _in_key(key, chord, diatonic + move)
        if candidate.midi < low or candidate.midi > high:
            move = -move
            candidate = _in_key(key, chord, diatonic + move)
        if slot["strong"] and chord.alter_for(candidate.letter) is None and rng.random() < 0.7:
            tones = chord_tones_in_range(chord, low, high)
            candidate = nearest(tones, candidate.midi)
        if not low <= candidate.midi <= high:
            candidate = nearest(chord_tones_in_range(chord, low, high), current.midi)
        last_move = candidate.diatonic - current.diatonic
        current = candidate
        result.append(current)
    return result


def add_chromatic_neighbours(rng, pitches, flat_side, chance=0.6):
    """Turn neighbour figures a-b-a into chromatic ones: the neighbour a semitone from `a`.

    A lower neighbour is raised; an upper neighbour is lowered on the flat side of the circle. In keys far
    from C this spells double sharps and double flats.
    """
    for index in range(1, len(pitches) - 1):
        before, middle, after = pitches[index - 1], pitches[index], pitches[index + 1]
        if before is None or middle is None or after is None or before != after:
            continue
        step = middle.diatonic - before.diatonic
        if abs(step) != 1 or rng.random() > chance:
            continue
        if step == -1 or flat_side:
            wanted = before.midi + (1 if step == 1 else -1)
            alter = middle.alter + wanted - middle.midi
            if -2 <= alter <= 2 and alter != middle.alter:
                pitches[index] = Pitch(middle.letter, alter, middle.octave)
    return pitches


def voicing(chord, low, high, size, previous_low_midi):
    """A close chord of `size` tones in range whose lowest note stays near the previous one."""
    tones = chord_tones_in_range(chord, low, high)
    if len(tones) < size:
        return tones
    starts = range(len(tones) - size + 1)
    best = min(starts, key=lambda i: (abs(tones[i].midi - previous_low_midi), i))
    return tones[best:best + size]


def bass_note(chord, low, high, previous_midi):
    """The chord's root in range, near the previous bass note."""
    letter, alter = chord.root
    roots = [p for p in chord_tones_in_range(chord, low, high) if p.letter == letter and p.alter == alter]
    return nearest(roots, previous_midi)
