"""Keys, chords and harmonic plans: functional progressions closing on cadences."""

from dataclasses import dataclass

from music import key_alter, tonic_letter, weighted_choice

# Degree successions of functional harmony (0 = tonic), with weights.
NEXT_DEGREE = {
    0: [(3, 3), (4, 3), (1, 2), (5, 2), (0, 1)],
    1: [(4, 4), (6, 1)],
    2: [(5, 2), (3, 2)],
    3: [(4, 3), (1, 2), (0, 1)],
    4: [(0, 4), (5, 2)],
    5: [(3, 2), (1, 2)],
    6: [(0, 1)],
}
NEAPOLITAN = "N"


@dataclass(frozen=True)
class Key:
    fifths: int
    minor: bool = False

    @property
    def tonic(self):
        return tonic_letter(self.fifths, self.minor)

    def degree_letter(self, degree):
        return (self.tonic + degree) % 7

    def alter(self, letter):
        return key_alter(self.fifths, letter)


@dataclass(frozen=True)
class Chord:
    """A chord spelled as (letter, alter) pitch classes, root first."""

    degree: object  # 0..6 or NEAPOLITAN
    tones: tuple

    @property
    def root(self):
        return self.tones[0]

    def alter_for(self, letter):
        for tone_letter, alter in self.tones:
            if tone_letter == letter:
                return alter
        return None


def chord_on(key, degree):
    """The triad on a degree of the key; in minor, V and vii take the raised leading tone."""
    if degree == NEAPOLITAN:
        root = key.degree_letter(1)
        letters = (root, (root + 2) % 7, (root + 4) % 7)
        tones = [(letter, key.alter(letter)) for letter in letters]
        tones[0] = (root, key.alter(root) - 1)
        return Chord(degree, tuple(tones))
    letters = [key.degree_letter(degree + step) for step in (0, 2, 4)]
    tones = []
    leading = key.degree_letter(6)
    for letter in letters:
        alter = key.alter(letter)
        if key.minor and degree in (4, 6) and letter == leading:
            alter += 1
        tones.append((letter, alter))
    return Chord(degree, tuple(tones))


def melody_alter(key, chord, letter):
    """The alteration of a melody note on `letter` over `chord`: the chord's spelling, else the key's."""
    alter = chord.alter_for(letter)
    return key.alter(letter) if alter is None else alter


def phrase_progression(rng, key, count, final):
    """Chords for one phrase: opens on the tonic, closes on V-I (final or authentic) or on V (half cadence)."""
    if count == 1:
        return [chord_on(key, 0)]
    degrees = [0]
    half_cadence = not final and rng.random() < 0.4
    body = count - (1 if half_cadence else 2)
    while len(degrees) < body:
        degrees.append(weighted_choice(rng, NEXT_DEGREE[degrees[-1]]))
    degrees = degrees[:max(body, 1)]
    degrees += [4] if half_cadence else [4, 0]
    degrees = degrees[:count]
    chords = []
    for position, degree in enumerate(degrees):
        if key.minor and degree == 1 and position + 1 < len(degrees) and degrees[position + 1] == 4 \
                and rng.random() < 0.6:
            degree = NEAPOLITAN
        chords.append(chord_on(key, degree))
    return chords
