"""The kinds of score the generator writes, with their parts, staves, clefs and ranges."""

from dataclasses import dataclass

from score_model import ALTO, BASS, TENOR, TREBLE

KINDS = ("single", "piano", "voice_piano", "choir", "quartet", "ensemble")


@dataclass(frozen=True)
class Instrument:
    name: str
    abbreviation: str
    clef: object
    low: int  # MIDI range on its own clef
    high: int
    alt_clef: object = None  # clef of passages written in another clef
    alt_low: int = 0
    alt_high: int = 0


INSTRUMENTS = {
    "Violin": Instrument("Violin", "Vln.", TREBLE, 57, 84),
    "Flute": Instrument("Flute", "Fl.", TREBLE, 62, 91),
    "Oboe": Instrument("Oboe", "Ob.", TREBLE, 60, 84),
    "Viola": Instrument("Viola", "Vla.", ALTO, 50, 72, TREBLE, 67, 84),
    "Cello": Instrument("Cello", "Vc.", BASS, 38, 62, TENOR, 55, 72),
    "Bassoon": Instrument("Bassoon", "Bsn.", BASS, 36, 62, TENOR, 55, 70),
    "Trombone": Instrument("Trombone", "Tbn.", BASS, 41, 65, TENOR, 55, 70),
    "Voice": Instrument("Voice", "V.", TREBLE, 60, 77),
    "Soprano": Instrument("Soprano", "S.", TREBLE, 62, 79),
    "Alto": Instrument("Alto", "A.", TREBLE, 55, 72),
    "Tenor": Instrument("Tenor", "T.", BASS, 50, 65),
    "Bass": Instrument("Bass", "B.", BASS, 41, 60),
    "Piano RH": Instrument("Piano", "Pno.", TREBLE, 57, 84, BASS, 45, 62),
    "Piano LH": Instrument("Piano", "Pno.", BASS, 36, 60, TREBLE, 55, 72),
}


@dataclass
class StaffPlan:
    """What one staff plays: its instrument, the role of its first voice, and a possible second voice."""

    instrument: Instrument
    role: str  # melody | inner | bass | accompaniment
    second_voice: str = None  # None | inner | bass: the role of a lower second voice
    lyrics: bool = False
    voice_numbers: tuple = (1, 2)


@dataclass
class PartPlan:
    name: str
    abbreviation: str
    staves: list


def _part(instrument_name, role, lyrics=False):
    instrument = INSTRUMENTS[instrument_name]
    return PartPlan(instrument.name, instrument.abbreviation, [StaffPlan(instrument, role, lyrics=lyrics)])


def _piano(right_role="melody"):
    right = StaffPlan(INSTRUMENTS["Piano RH"], right_role, voice_numbers=(1, 2))
    left = StaffPlan(INSTRUMENTS["Piano LH"], "accompaniment", voice_numbers=(5, 6))
    return PartPlan("Piano", "Pno.", [right, left])


def parts_for_kind(rng, kind, voices=None):
    """The parts of a score of `kind`; `voices` sets the number of choir voices (2..4)."""
    if kind == "single":
        clef = rng.choice(("G", "G", "F", "C"))
        name = {"G": rng.choice(("Violin", "Flute", "Oboe", "Voice")), "F": rng.choice(("Cello", "Bassoon",
                "Trombone")), "C": "Viola"}[clef]
        return [_part(name, "melody", lyrics=name == "Voice")]
    if kind == "piano":
        return [_piano()]
    if kind == "voice_piano":
        return [_part("Voice", "melody", lyrics=True), _piano("inner")]
    if kind == "choir":
        count = voices or rng.choice((2, 3, 4))
        upper = StaffPlan(INSTRUMENTS["Soprano"], "melody", lyrics=True)
        lower = StaffPlan(INSTRUMENTS["Bass"], "bass")
        if count >= 3:
            upper.second_voice = "inner"
        if count == 4:
            lower.instrument = INSTRUMENTS["Tenor"]
            lower.role = "inner"
            lower.second_voice = "bass"
        names = ("Soprano Alto" if count >= 3 else "Soprano", "Tenor Bass" if count == 4 else "Bass")
        return [PartPlan(names[0], "S. A." if count >= 3 else "S.", [upper]),
                PartPlan(names[1], "T. B." if count == 4 else "B.", [lower])]
    if kind == "quartet":
        return [PartPlan("Violin I", "Vln. I", [StaffPlan(INSTRUMENTS["Violin"], "melody")]),
                PartPlan("Violin II", "Vln. II", [StaffPlan(INSTRUMENTS["Violin"], "inner")]),
                _part("Viola", "inner"), _part("Cello", "bass")]
    if kind == "ensemble":
        layouts = (
            [("Flute", "melody"), ("Oboe", "inner"), ("Violin", "inner"), ("Viola", "inner"), ("Cello", "bass")],
            [("Flute", "melody"), ("Oboe", "inner"), ("Bassoon", "bass"), ("Violin", "inner"), ("Viola", "inner"),
             ("Cello", "bass")],
            [("Flute", "melody"), ("Violin", "inner"), ("Cello", "bass"), ("Piano", None)],
            [("Oboe", "melody"), ("Flute", "inner"), ("Trombone", "bass"), ("Viola", "inner"), ("Piano", None)],
        )
        parts = []
        for name, role in rng.choice(layouts):
            parts.append(_piano("inner") if name == "Piano" else _part(name, role))
        return parts
    raise ValueError(f"unknown kind {kind}")
