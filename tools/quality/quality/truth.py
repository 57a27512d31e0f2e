"""The page model both sides of a comparison are read into, and the truth file reader.

A page (truth JSON, or MusicXML read by musicxml_reader) is a dict with string fractions. `page_model`
turns it into `Page`: exact Fractions, notes grouped per measure and staff, and the items the scorer
compares (dynamics, sf and sfz, hairpins, slurs, ties, beam groups, lyrics, tuplets, endings, octave lines,
pedal marks, measure repeats).
"""

import json
import os
import re
from collections import defaultdict
from dataclasses import dataclass, field
from fractions import Fraction

from . import HarnessError
from .fractions_text import text_to_fraction

MAX_TRUTH_BYTES = 50 * 1024 * 1024
# The dynamics marks the recogniser files; "dynamics" counts these only. sf and sfz are recognised but never
# filed and are counted apart; other kinds (ppp, fff, rfz, ...) are not counted at all.
FILED_DYNAMICS = frozenset(("pp", "p", "mp", "mf", "f", "ff", "fp"))
SFORZANDO_DYNAMICS = frozenset(("sf", "sfz"))
# A pedal change releases the pedal and presses it again at one place: a stop and a start there.
PEDAL_TYPES = {"start": ("start",), "stop": ("stop",), "change": ("stop", "start")}


@dataclass
class Note:
    id: str
    measure: int
    staff: int
    voice: object
    onset: Fraction
    duration: Fraction
    pitch: tuple  # (step, alter, octave), or None for a rest
    chord: bool
    grace: bool
    tie: frozenset
    beam: str  # the state of the first beam level, "" when unbeamed
    lyrics: tuple  # ((verse, text), ...)
    tuplet: tuple = None  # (actual, normal) inside a tuplet
    tuplet_mark: str = ""  # "start" | "stop" on a tuplet's first and last note where the page marks them

    def describe(self) -> str:
        """Short text for diffs: pitch or rest, onset and duration."""
        if self.pitch is None:
            what = "rest"
        else:
            step, alter, octave = self.pitch
            what = f"{step}{'#' * alter if alter > 0 else 'b' * -alter}{octave}"
        grace = " grace" if self.grace else ""
        return f"{what}@{self.onset}:{self.duration}{grace}"


@dataclass
class StaffStart:
    clef: tuple
    key: int
    time: tuple
    changes: list  # [(onset, kind, value)] with kind clef|key|time


@dataclass
class Measure:
    number: str
    length: Fraction
    staves: list  # StaffStart per staff


# Item kinds that are left unscored when a truth document has no entry for them at all (an empty list
# scores them: the page holds none).
UNSCORED_WHEN_ABSENT = ("pedals", "measure_repeats")


@dataclass
class Page:
    staff_count: int
    measures: list
    notes: list
    cells: dict = field(default_factory=lambda: defaultdict(list))  # (measure, staff) -> [Note]
    by_id: dict = field(default_factory=dict)
    dynamics: list = field(default_factory=list)  # (kind, staff, measure, onset), filed kinds only
    sf_sfz: list = field(default_factory=list)  # (kind, staff, measure, onset) of sf and sfz
    hairpins: list = field(default_factory=list)  # (kind, (measure, onset), (measure, onset))
    slurs: list = field(default_factory=list)  # (start id, stop id)
    ties: list = field(default_factory=list)  # (start id, stop id)
    beams: list = field(default_factory=list)  # [[Note, ...], ...]
    lyrics: list = field(default_factory=list)  # (note id, verse, text)
    tuplets: list = field(default_factory=list)  # (actual, [Note, ...])
    endings: list = field(default_factory=list)  # (numbers as a sorted tuple, first measure, last measure)
    octave_lines: list = field(default_factory=list)  # ((size, type), staff, (measure, onset), (measure, onset))
    pedals: list = field(default_factory=list)  # (start | stop, staff, measure, onset)
    measure_repeats: list = field(default_factory=list)  # (staff, measure) of each measure that repeats
    # Kinds the document says nothing about (truths written before pedals and measure repeats were scored,
    # and the engraving check's merged truth, which leaves them out): they are not scored at all.
    unscored: frozenset = frozenset()


def load_truth(path) -> dict:
    """Read a truth JSON file; a file that does not parse is a harness error."""
    try:
        if os.path.getsize(path) > MAX_TRUTH_BYTES:
            raise HarnessError(f"truth file {path} is too large")
        with open(path, encoding="utf-8") as stream:
            truth = json.load(stream)
    except (OSError, ValueError) as error:
        raise HarnessError(f"truth file {path} does not parse: {error}") from None
    if not isinstance(truth, dict):
        raise HarnessError(f"truth file {path} does not hold an object")
    try:
        page_model(truth)
    except (KeyError, TypeError, ValueError, IndexError, ZeroDivisionError) as error:
        raise HarnessError(f"truth file {path} is malformed: {type(error).__name__} {error}") from None
    return truth


def page_model(doc: dict) -> Page:
    """Build the comparison model; raises KeyError/TypeError/ValueError on a malformed page dict."""
    staff_count = int(doc["staff_count"])
    measures = [_measure(entry, staff_count) for entry in doc["measures"]]
    page = Page(staff_count=staff_count, measures=measures, notes=[])
    for entry in doc["notes"]:
        note = _note(entry, page)
        if note.id in page.by_id:
            raise ValueError(f"note id {note.id!r} used twice")
        page.notes.append(note)
        page.cells[(note.measure, note.staff)].append(note)
        page.by_id[note.id] = note
    _fill_multi_rests(doc, page)
    for item in doc.get("dynamics") or []:
        mark = (str(item["kind"]), _staff(item["staff"], page), _measure_index(item["measure"], page),
                text_to_fraction(item["onset"]))
        if mark[0] in FILED_DYNAMICS:
            page.dynamics.append(mark)
        elif mark[0] in SFORZANDO_DYNAMICS:
            page.sf_sfz.append(mark)
    for item in doc.get("hairpins") or []:
        page.hairpins.append((str(item["kind"]), _position(item["start"], page), _position(item["stop"], page)))
    for item in doc.get("slurs") or []:
        if item["start"] in page.by_id and item["stop"] in page.by_id:
            page.slurs.append((item["start"], item["stop"]))
    page.ties = _tie_pairs(page)
    page.beams = _beam_groups(page)
    page.lyrics = [(note.id, verse, text) for note in page.notes for verse, text in note.lyrics]
    page.tuplets = _tuplet_groups(page)
    page.endings = _endings(doc, page)
    for item in doc.get("octave_lines") or []:
        page.octave_lines.append(((int(item.get("size") or 8), str(item["type"])), _staff(item["staff"], page),
                                  _position(item["start"], page), _position(item["stop"], page)))
    for item in doc.get("pedals") or []:
        kind = str(item["type"])
        if kind not in PEDAL_TYPES:
            raise ValueError(f"pedal type {kind!r}")
        staff, measure = _staff(item["staff"], page), _measure_index(item["measure"], page)
        onset = text_to_fraction(item["onset"])
        if onset >= page.measures[measure].length and measure + 1 < len(page.measures):
            # A pedal at a measure's end is one at the next measure's start.
            measure, onset = measure + 1, onset - page.measures[measure].length
        page.pedals.extend((part, staff, measure, onset) for part in PEDAL_TYPES[kind])
    page.measure_repeats = sorted({(_staff(item["staff"], page), _measure_index(item["measure"], page))
                                   for item in doc.get("measure_repeats") or []})
    page.unscored = frozenset(kind for kind in UNSCORED_WHEN_ABSENT if kind not in doc)
    return page


def _measure(entry, staff_count):
    staves = entry["staves"]
    if len(staves) != staff_count:
        raise ValueError(f"measure {entry.get('number')!r} has {len(staves)} staves, not {staff_count}")
    length = text_to_fraction(entry["length"])
    if length < 0:
        raise ValueError("negative measure length")
    return Measure(number=str(entry.get("number", "")), length=length, staves=[_staff_start(s) for s in staves])


def _staff_start(entry):
    changes = []
    for change in entry.get("changes") or []:
        onset = text_to_fraction(change["onset"])
        for kind in ("clef", "key", "time"):
            if kind in change:
                changes.append((onset, kind, _attribute_value(kind, change[kind])))
    return StaffStart(clef=_attribute_value("clef", entry["clef"]), key=_attribute_value("key", entry["key"]),
                      time=_attribute_value("time", entry["time"]), changes=changes)


def _attribute_value(kind, value):
    """A comparable form of a clef, key or time."""
    if kind == "clef":
        sign = str(value["sign"])
        # A percussion clef has no line that matters; writers differ on what they put there.
        line = 0 if sign == "percussion" else int(value.get("line") or 0)
        return (sign, line, int(value.get("octave") or 0))
    if kind == "key":
        return int(value)
    return (str(value["beats"]), int(value["beat_type"]), str(value.get("symbol") or "normal"))


def _staff(value, page):
    staff = int(value)
    if not 0 <= staff < page.staff_count:
        raise ValueError(f"staff {staff} outside the page's {page.staff_count} staves")
    return staff


def _measure_index(value, page):
    index = int(value)
    if not 0 <= index < len(page.measures):
        raise ValueError(f"measure {index} outside the page's {len(page.measures)} measures")
    return index


def _position(value, page):
    return (_measure_index(value["measure"], page), text_to_fraction(value["onset"]))


def _note(entry, page):
    measure = _measure_index(entry["measure"], page)
    pitch = entry.get("pitch")
    if pitch is not None:
        pitch = (str(pitch["step"]), int(pitch.get("alter") or 0), int(pitch["octave"]))
    grace = bool(entry.get("grace"))
    onset = text_to_fraction(entry["onset"])
    duration = Fraction(0) if grace else text_to_fraction(entry["duration"])
    if entry.get("measure_rest") and pitch is None:
        # A whole-measure rest fills its bar whatever duration a writer gives it.
        onset, duration = Fraction(0), page.measures[measure].length
    beams = entry.get("beams") or {}
    tuplet = entry.get("tuplet")
    return Note(
        id=str(entry["id"]),
        measure=measure,
        staff=_staff(entry["staff"], page),
        voice=entry.get("voice"),
        onset=onset,
        duration=duration,
        pitch=pitch,
        chord=bool(entry.get("chord")),
        grace=grace,
        tie=frozenset(entry.get("tie") or ()),
        beam=str(beams.get("1", "")),
        # Syllables only: an extender-only entry carries no text to compare.
        lyrics=tuple((int(lyric.get("verse") or 1), str(lyric["text"])) for lyric in entry.get("lyrics") or []
                     if lyric.get("text")),
        tuplet=(int(tuplet["actual"]), int(tuplet["normal"])) if tuplet else None,
        tuplet_mark=str(tuplet.get("type") or "") if tuplet else "",
    )


def _fill_multi_rests(doc, page):
    """Each measure of a multi-measure rest holds a whole-measure rest on every staff, on both sides."""
    for index, entry in enumerate(doc["measures"]):
        if not (int(entry.get("multi_rest") or 0) > 1 or entry.get("in_multi_rest")):
            continue
        for staff in range(page.staff_count):
            if page.cells[(index, staff)]:
                continue
            note = Note(id=f"multi-rest-{index}-{staff}", measure=index, staff=staff, voice=1, onset=Fraction(0),
                        duration=page.measures[index].length, pitch=None, chord=False, grace=False,
                        tie=frozenset(), beam="", lyrics=())
            page.notes.append(note)
            page.cells[(index, staff)].append(note)
            page.by_id[note.id] = note


def _absolute_onsets(page):
    starts, total = [], Fraction(0)
    for measure in page.measures:
        starts.append(total)
        total += measure.length
    return starts


def _tie_pairs(page):
    """Tied note pairs: a note with a tie start and the next note of its staff and pitch with a tie stop."""
    starts = _absolute_onsets(page)
    stops = defaultdict(list)
    for note in page.notes:
        if "stop" in note.tie and note.pitch is not None:
            stops[(note.staff, note.pitch)].append((starts[note.measure] + note.onset, note))
    pairs, used = [], set()
    for note in page.notes:
        if "start" not in note.tie or note.pitch is None:
            continue
        end = starts[note.measure] + note.onset + note.duration
        candidates = [(abs(at - end), at, stop.id) for at, stop in stops[(note.staff, note.pitch)]
                      if at > starts[note.measure] + note.onset and stop.id not in used]
        if candidates:
            stop_id = min(candidates)[2]
            used.add(stop_id)
            pairs.append((note.id, stop_id))
    return pairs


def _beam_groups(page):
    """Beam groups from the first beam level, per measure, staff and voice, in onset order."""
    lanes = defaultdict(list)
    for note in page.notes:
        if not note.chord and note.beam:
            lanes[(note.measure, note.staff, str(note.voice), note.grace)].append(note)
    groups = []
    for lane in lanes.values():
        current = None
        for note in sorted(lane, key=lambda n: n.onset):
            if note.beam == "begin" or current is None:
                current = [note]
                groups.append(current)
            else:
                current.append(note)
            if note.beam == "end":
                current = None
    return [group for group in groups if len(group) > 1]


def _is_note_value(value):
    """True for 1/2^k (k >= 0): the length of one plain note value."""
    return value > 0 and value.numerator == 1 and value.denominator & (value.denominator - 1) == 0


def _tuplet_groups(page):
    """Tuplets, each as its number and its notes (chord members and grace notes left out), per measure, staff
    and voice in onset order. A note marked "start" opens a tuplet that the next note marked "stop" closes;
    a tuplet opened without a mark (the development set's truths give the ratio only) closes as soon as its
    notes span normal times one plain note value."""
    lanes = defaultdict(list)
    for note in page.notes:
        if note.tuplet and not note.chord and not note.grace:
            lanes[(note.measure, note.staff, str(note.voice))].append(note)
    groups = []
    for lane in lanes.values():
        lane.sort(key=lambda n: n.onset)
        current, span, marked = None, Fraction(0), False
        for note in lane:
            if current is None or note.tuplet_mark == "start" or note.tuplet != current[1][-1].tuplet:
                current, span, marked = (note.tuplet[0], []), Fraction(0), note.tuplet_mark == "start"
                groups.append(current)
            current[1].append(note)
            span += note.duration
            normal = note.tuplet[1]
            if note.tuplet_mark == "stop" or (not marked and normal > 0 and _is_note_value(span / normal)):
                current = None
    return [group for group in groups if len(group[1]) > 1]


def _ending_numbers(text):
    numbers = tuple(sorted({int(number) for number in re.findall(r"[0-9]+", str(text))[:32]}))
    return numbers


def _endings(doc, page):
    """Endings as (numbers, first measure, last measure). An ending opens at a measure whose type starts
    with "start" and closes at one of type stop or discontinue (or start-stop, start-discontinue: one
    measure). One that never closes ends in the measure it starts in: writers leave an open ending
    unterminated."""
    endings, open_at = [], None
    for index, entry in enumerate(doc["measures"]):
        ending = entry.get("ending")
        if not ending:
            continue
        kind = str(ending.get("type") or "")
        numbers = _ending_numbers(ending.get("number", ""))
        if kind.startswith("start"):
            if open_at is not None:
                endings.append((open_at[0], open_at[1], open_at[1]))
            open_at = (numbers, index)
            if kind in ("start-stop", "start-discontinue"):
                endings.append((numbers, index, index))
                open_at = None
        elif kind in ("stop", "discontinue") and open_at is not None:
            endings.append((open_at[0], open_at[1], index))
            open_at = None
    if open_at is not None:
        endings.append((open_at[0], open_at[1], open_at[1]))
    return endings
