"""The generated score in memory: parts, measures, notes and the marks around them.

Every writer (MusicXML, page truth, feature table) reads this one model, so the engraved file and the truth
can never describe different music.
"""

from dataclasses import dataclass, field
from fractions import Fraction


@dataclass(frozen=True)
class Clef:
    sign: str  # G | F | C
    line: int
    octave: int = 0


TREBLE = Clef("G", 2)
BASS = Clef("F", 4)
ALTO = Clef("C", 3)
TENOR = Clef("C", 4)


@dataclass(frozen=True)
class Time:
    beats: int
    beat_type: int
    symbol: str = "normal"  # normal | common | cut

    @property
    def length(self):
        return Fraction(self.beats, self.beat_type)

    @property
    def name(self):
        return f"{self.beats}/{self.beat_type}"


@dataclass
class Event:
    """One note, chord or rest of a voice. A chord keeps its members in `pitches` (lowest first)."""

    staff: int
    voice: int
    onset: Fraction
    duration: Fraction
    pitches: list = field(default_factory=list)  # empty for a rest
    tuplet: tuple = None  # (actual, normal) for triplets
    tuplet_mark: str = None  # start | stop, on the first and last note of a triplet
    grace: bool = False
    measure_rest: bool = False
    tie_start: bool = False
    tie_stop: bool = False
    beams: dict = field(default_factory=dict)  # level (int) -> begin|continue|end|forward hook|backward hook
    lyrics: list = field(default_factory=list)  # Lyric
    articulations: list = field(default_factory=list)  # staccato | accent
    trill: bool = False
    fermata: bool = False
    slur_starts: list = field(default_factory=list)  # slur numbers
    slur_stops: list = field(default_factory=list)
    accidentals: list = field(default_factory=list)  # per pitch: None or a MusicXML accidental name
    stem: str = None  # up | down on staves with two voices

    @property
    def is_rest(self):
        return not self.pitches

    @property
    def end(self):
        return self.onset + self.duration


@dataclass
class Lyric:
    verse: int
    text: str
    syllabic: str  # single | begin | middle | end
    extend: bool = False


@dataclass
class Direction:
    """A mark placed at a staff and onset of a measure: dynamics, wedge, pedal, words, octave shift, segno, coda."""

    staff: int
    onset: Fraction
    kind: str  # dynamics | wedge | pedal | tempo | expression | octave-shift | segno | coda
    value: str = ""  # dynamics mark, wedge/pedal/octave type, or the words
    number: int = 1
    size: int = 8


@dataclass
class Measure:
    number: str
    length: Fraction
    time: Time
    key: int
    clefs: list  # per staff, in force at the start
    pickup: bool = False
    show_time: bool = False
    show_key: bool = False
    show_clefs: list = field(default_factory=list)  # per staff: the clef is written at this measure's start
    clef_changes: list = field(default_factory=list)  # (staff, onset, Clef) inside the measure
    events: list = field(default_factory=list)
    directions: list = field(default_factory=list)
    barline_left: str = None  # None | repeat-forward
    barline_right: str = "regular"  # regular | double | final | repeat-backward
    ending: dict = None  # {"number": "1", "type": start|stop|discontinue|start-stop}
    multi_rest: int = 0
    in_multi_rest: bool = False
    measure_repeat_staves: list = field(default_factory=list)
    harmony: list = field(default_factory=list)  # (onset, Chord) segments

    def staff_events(self, staff):
        return [event for event in self.events if event.staff == staff]


@dataclass
class Part:
    name: str
    staves: int
    first_staff: int
    abbreviation: str = ""


@dataclass
class Hairpin:
    kind: str  # crescendo | diminuendo
    staff: int
    start: tuple  # (measure index, onset)
    stop: tuple


@dataclass
class OctaveLine:
    size: int
    type: str  # down (played higher, 8va) | up (played lower, 8vb)
    staff: int
    start: tuple
    stop: tuple


@dataclass
class Slur:
    start: Event
    stop: Event
    number: int
    start_measure: int
    stop_measure: int


@dataclass
class Score:
    seed: int
    kind: str
    title: str
    composer: str
    parts: list
    measures: list = field(default_factory=list)
    tempo: str = ""
    hairpins: list = field(default_factory=list)
    octave_lines: list = field(default_factory=list)
    slurs: list = field(default_factory=list)
    pages: list = field(default_factory=list)  # per page: list of systems, each a list of measure indices
    style: object = None  # page_plan.PageStyle
    staff_plans: list = field(default_factory=list)  # score_kinds.StaffPlan per staff
    beaming: str = "free"

    @property
    def staff_count(self):
        return sum(part.staves for part in self.parts)

    def part_of_staff(self, staff):
        for part in self.parts:
            if part.first_staff <= staff < part.first_staff + part.staves:
                return part
        raise ValueError(f"no part holds staff {staff}")
