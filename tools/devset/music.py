"""Pitches, keys, fractions and note values shared by the score generator."""

from dataclasses import dataclass
from fractions import Fraction

LETTERS = "CDEFGAB"
LETTER_SEMITONES = (0, 2, 4, 5, 7, 9, 11)
SHARP_ORDER = "FCGDAEB"
FLAT_ORDER = "BEADGCF"
MAJOR_TONICS = ("Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#")

NOTE_TYPES = {
    Fraction(1): "whole",
    Fraction(1, 2): "half",
    Fraction(1, 4): "quarter",
    Fraction(1, 8): "eighth",
    Fraction(1, 16): "16th",
    Fraction(1, 32): "32nd",
}

ACCIDENTAL_NAMES = {-2: "flat-flat", -1: "flat", 0: "natural", 1: "sharp", 2: "double-sharp"}
TRIPLET = (3, 2)


def weighted_choice(rng, options):
    """One value of (value, weight) pairs, drawn with one rng.random() in proportion to the weights."""
    total = sum(weight for _, weight in options)
    draw = rng.random() * total
    for value, weight in options:
        draw -= weight
        if draw < 0:
            return value
    return options[-1][0]


def frac_str(value):
    """Write a fraction as the truth format wants it: "0", "n" or "n/d" in lowest terms."""
    value = Fraction(value)
    if value.denominator == 1:
        return str(value.numerator)
    return f"{value.numerator}/{value.denominator}"


@dataclass(frozen=True, order=True)
class Pitch:
    """A spelled pitch: letter index 0..6 (C..B), alteration in semitones, octave (4 holds middle C)."""

    letter: int
    alter: int
    octave: int

    @property
    def step(self):
        return LETTERS[self.letter]

    @property
    def diatonic(self):
        """Position on the staff counted in letter steps (C4 = 28)."""
        return self.octave * 7 + self.letter

    @property
    def midi(self):
        return 12 * (self.octave + 1) + LETTER_SEMITONES[self.letter] + self.alter

    def shifted_octaves(self, count):
        return Pitch(self.letter, self.alter, self.octave + count)


def key_alter(fifths, letter):
    """The alteration the key signature gives a letter."""
    name = LETTERS[letter]
    if fifths > 0 and name in SHARP_ORDER[:fifths]:
        return 1
    if fifths < 0 and name in FLAT_ORDER[:-fifths]:
        return -1
    return 0


def pitch_from_diatonic(diatonic, alter):
    return Pitch(diatonic % 7, alter, diatonic // 7)


def tonic_letter(fifths, minor):
    """Letter index of the tonic of a major or minor key with this signature."""
    letter = LETTERS.index(MAJOR_TONICS[fifths + 7][0])
    return (letter + 5) % 7 if minor else letter


def note_value(duration, tuplet=None):
    """Note type name and dot count for a duration (whole note = 1); None when it has no single note."""
    written = Fraction(duration)
    if tuplet:
        written = written * tuplet[0] / tuplet[1]
    for dots, factor in ((0, Fraction(1)), (1, Fraction(3, 2)), (2, Fraction(7, 4))):
        base = written / factor
        if base in NOTE_TYPES:
            return NOTE_TYPES[base], dots
    return None


def base_value(duration, tuplet=None):
    """The undotted written value of a duration (1/8 for a dotted eighth or a triplet eighth)."""
    written = Fraction(duration)
    if tuplet:
        written = written * tuplet[0] / tuplet[1]
    for factor in (Fraction(1), Fraction(3, 2), Fraction(7, 4)):
        if written / factor in NOTE_TYPES:
            return written / factor
    raise ValueError(f"duration {duration} has no note value")
