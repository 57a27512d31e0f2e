"""Symbol boxes and staff lines from an engraver's SVG page.

Both engravers' SVG pages are read through svg_geometry into classed elements: MuseScore marks
every element with its class, and our LilyPond input marks the grobs we need with output-attributes.
This module names each element's kind (the truth's box kinds), finds the staves and systems from the
staff lines, and places each box on a staff and a drawn bar of its system.
"""

import math
import re
from dataclasses import dataclass, field

from svg_geometry import Bounds, Shape

# --- kinds of LilyPond grobs -------------------------------------------------------------------

_REST_BY_LOG = {0: "rest-whole", 1: "rest-half", 2: "rest-quarter", 3: "rest-8th", 4: "rest-16th",
                5: "rest-32nd"}
_ACCIDENTAL_BY_ALTERATION = {"1/2": "accidental-sharp", "-1/2": "accidental-flat", "0": "accidental-natural",
                             "1": "accidental-double-sharp", "-1": "accidental-double-flat"}
_LILYPOND_FIXED = {
    "Flag": "flag", "Dots": "dot", "DynamicText": "dynamic", "Tie": "tie", "Slur": "slur",
    "Hairpin": "hairpin", "TrillSpanner": "trill", "PercentRepeat": "measure-repeat",
    "OttavaBracket": "octave-line", "LyricText": "lyric-word", "TextScript": "text-word",
    "InstrumentName": "text-word", "MetronomeMark": "text-word",
    "SegnoMark": "segno", "CodaMark": "coda",
}

# The numbers the program reads as text. Their boxes have the kind "number" and one of these roles.
NUMBER = "number"
MEASURE_NUMBER, TUPLET_NUMBER, REST_COUNT, ENDING_NUMBER, OCTAVE_NUMBER = (
    "measure-number", "tuplet", "rest-count", "ending", "octave")
_LILYPOND_NUMBERS = {"BarNumber": MEASURE_NUMBER, "TupletNumber": TUPLET_NUMBER,
                     "MultiMeasureRestNumber": REST_COUNT}


def _outlines(shapes):
    """The shapes drawn as filled outlines (glyphs), without lines, polylines and rectangles."""
    return [s for s in shapes if s.signature is not None]
_SCRIPT_KINDS = (("trill", "trill"), ("fermata", "fermata"), ("staccato", "staccato"),
                 ("sforzato", "accent"))


def _int_or_none(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return None


def lilypond_kinds(element):
    """[(kind, shapes)] or [(kind, shapes, role)] for one marked LilyPond grob group: one entry for
    most grobs, one per glyph for key and time signatures, none for grobs we do not box; numbers
    carry their role."""
    a = element.attrs
    name = element.cls
    shapes = element.shapes
    if not shapes:
        return []
    if name == "NoteHead":
        log = _int_or_none(a.get("data-log"))
        if log is None:
            return []
        return [("notehead-whole" if log <= 0 else "notehead-open" if log == 1 else "notehead-solid", shapes)]
    if name == "Rest":
        kind = _REST_BY_LOG.get(_int_or_none(a.get("data-log")))
        return [(kind, shapes)] if kind else []
    if name == "MultiMeasureRest":
        # A one-bar rest is drawn as a whole rest; the bar of a longer one has no kind of its own
        # but places the system's barlines.
        return [("rest-whole" if a.get("data-measures") in ("1", "") else BAR_REST, shapes)]
    if name in ("Accidental", "AccidentalCautionary"):
        kind = _ACCIDENTAL_BY_ALTERATION.get(a.get("data-alteration"))
        return [(kind, shapes)] if kind and name == "Accidental" else []
    if name == "Clef":
        match = re.match(r"clefs\.([GFC])", a.get("data-glyph", ""))
        return [("clef-" + match.group(1), shapes)] if match else []
    if name == "KeySignature":
        alterations = a.get("data-alterations", "")
        kind = "key-flat" if "-" in alterations else "key-sharp"
        return [(kind, [s]) for s in shapes]
    if name == "KeyCancellation":
        return [("key-natural", [s]) for s in shapes]
    if name == "TimeSignature":
        if len(shapes) == 1 and a.get("data-style") in ("C", "default"):
            fraction = a.get("data-fraction", "").split()
            if fraction in (["4", ".", "4"], ["2", ".", "2"]):
                return [("time-common" if fraction[0] == "4" else "time-cut", shapes)]
        return [("time-digit", [s]) for s in shapes]
    if name == "SustainPedal":
        return [("pedal-stop" if a.get("data-direction") == "1" else "pedal-start", shapes)]
    if name == "Script":
        script = a.get("data-script", "")
        for word, kind in _SCRIPT_KINDS:
            if word in script:
                return [(kind, shapes)]
        return []
    if name in ("RehearsalMark", "TextMark"):
        text = a.get("data-text", "")
        for word in ("segno", "coda"):
            if word in text:
                return [(word, shapes)]
        return [("text-word", shapes)] if any(s.text for s in shapes) else []
    if name in _LILYPOND_NUMBERS:
        return [(NUMBER, shapes, _LILYPOND_NUMBERS[name])]
    if name == "VoltaBracket":
        # The ending's number is drawn in glyphs, its bracket in lines.
        digits = _outlines(shapes)
        return [(NUMBER, digits, ENDING_NUMBER)] if digits else []
    if name == "OttavaBracket":
        digits = [s for s in shapes if s.text]
        return [("octave-line", shapes)] + ([(NUMBER, digits[:1], OCTAVE_NUMBER)] if digits else [])
    kind = _LILYPOND_FIXED.get(name)
    return [(kind, shapes)] if kind else []


# The drawn bar of a multi-measure rest: no box of the truth, but an event that places barlines.
BAR_REST = "bar-rest"
# A whole or a half rest, told apart by where it stands (see rest_by_position).
AMBIGUOUS_REST = "rest-whole-or-half"


# --- kinds of MuseScore elements ---------------------------------------------------------------

_MUSESCORE_FIXED = {
    "Hook": "flag", "NoteDot": "dot", "Dynamic": "dynamic", "TieSegment": "tie", "SlurSegment": "slur",
    "HairpinSegment": "hairpin", "TrillSegment": "trill", "Trill": "trill", "RepeatMeasure": "measure-repeat",
    "OttavaSegment": "octave-line", "Lyrics": "lyric-word", "Fermata": "fermata", "Text": "text-word",
    "StaffText": "text-word", "Tempo": "text-word", "TempoText": "text-word", "InstrumentName": "text-word",
    "SystemText": "text-word", "Expression": "text-word",
}
# Classes whose glyph decides the kind; a calibration page names their glyphs (see engrave.py).
CALIBRATED_CLASSES = ("Note", "Rest", "Accidental", "KeySig", "TimeSig", "Clef", "Articulation", "Marker", "Symbol")


def musescore_kinds(element, glyph_kinds):
    """[(kind, shapes)] or [(kind, shapes, role)] for one MuseScore element; `glyph_kinds`
    (musescore_glyphs.GlyphTable) names glyphs by their outlines, from the calibration page drawn in
    the same style. Numbers carry their role."""
    cls = element.cls
    shapes = [s for s in element.shapes if s.box is not None]
    if not shapes:
        return []
    if cls in CALIBRATED_CLASSES:
        result = []
        for shape in shapes:
            kind = glyph_kinds.kind_of(cls, shape.signature) or _musescore_fallback(cls, shape)
            if kind:
                result.append((kind, [shape]))
        if cls == "Rest":
            # The count over a multi-measure rest is the one rest glyph the calibration page does not
            # show (the rest's bar is drawn in lines).
            digits = [s for s in _outlines(shapes) if not glyph_kinds.kind_of(cls, s.signature)]
            if digits:
                result.append((NUMBER, digits, REST_COUNT))
        return result
    if cls == "PedalSegment":
        return _pedal_parts(shapes)
    if cls == "MeasureNumber":
        return [(NUMBER, shapes, MEASURE_NUMBER)]
    if cls == "Tuplet":
        digits = _outlines(shapes)
        return [(NUMBER, digits, TUPLET_NUMBER)] if digits else []
    if cls == "VoltaSegment":
        digits = _outlines(shapes)
        return [(NUMBER, digits, ENDING_NUMBER)] if digits else []
    kind = _MUSESCORE_FIXED.get(cls)
    result = [(kind, shapes)] if kind else []
    if cls == "OttavaSegment":
        eight = _first_glyph(_outlines(shapes))
        if eight is not None:
            result.append((NUMBER, [eight], OCTAVE_NUMBER))
    return result


def _first_glyph(shapes):
    """The leftmost glyph of the leftmost outline ("8" of "8va"): its leftmost contour with the
    contours inside it (the counters), as one shape; None without outlines."""
    if not shapes:
        return None
    contours = [b for b in min(shapes, key=lambda s: s.box[0]).subpath_boxes if b]
    if not contours:
        return None
    outer = min(contours, key=lambda b: b[0])
    inside = [b for b in contours if b[0] >= outer[0] and b[1] >= outer[1] and b[2] <= outer[2] and b[3] <= outer[3]]
    box = union_box([Shape(b) for b in inside])
    return Shape(box, [box], signature=())


# MuseScore writes a line's pieces (a hairpin's two strokes, an octave line's number and dashes) as
# separate nodes of one class, one after the other.
SPANNER_CLASSES = {"HairpinSegment", "OttavaSegment", "TrillSegment", "PedalSegment", "TextLineSegment"}


def merge_spanner_pieces(elements, gap):
    """Consecutive elements of a line class whose boxes come within `gap` of each other become
    one element."""
    merged = []
    for element in elements:
        last = merged[-1] if merged else None
        if (last is not None and element.cls in SPANNER_CLASSES and last.cls == element.cls
                and _near(last.box(), element.box(), gap)):
            last.shapes.extend(element.shapes)
        else:
            merged.append(element)
    return merged


def _near(a, b, gap):
    if a is None or b is None:
        return False
    return a[0] - gap <= b[2] and b[0] - gap <= a[2] and a[1] - gap <= b[3] and b[1] - gap <= a[3]


def _musescore_fallback(cls, shape):
    """A kind for a glyph the calibration did not show (a grace note's small head, a digit)."""
    if cls == "Note":
        return "notehead-solid" if len(shape.subpath_boxes) == 1 else "notehead-open"
    if cls == "TimeSig":
        return "time-digit"
    if cls == "Rest":
        return BAR_REST
    return None


def _pedal_parts(shapes):
    """A pedal line's "Ped." glyph at its start and its release star at its end."""
    ordered = sorted(shapes, key=lambda s: s.box[0])
    parts = [("pedal-start", [ordered[0]])]
    if len(ordered) > 1 and ordered[-1].box[2] - ordered[-1].box[0] < 2 * (ordered[0].box[2] - ordered[0].box[0]):
        parts.append(("pedal-stop", [ordered[-1]]))
    return parts


# --- staves, systems and bars ------------------------------------------------------------------

@dataclass
class Staff:
    lines: list          # five line centres (SVG units), top to bottom
    left: float
    right: float

    @property
    def space(self):
        return (self.lines[-1] - self.lines[0]) / 4


@dataclass
class System:
    staves: list
    barlines: list = field(default_factory=list)   # x of each barline inside the system


def staves_of(elements):
    """The page's staves from its staff-line elements, top to bottom.

    A LilyPond StaffSymbol group holds one staff's five lines; MuseScore writes each line as its
    own StaffLines element, five in a row per staff.
    """
    lines = []
    for element in elements:
        if element.cls not in ("StaffSymbol", "StaffLines"):
            continue
        for shape in element.shapes:
            x0, y0, x1, y1 = shape.box
            lines.append(((y0 + y1) / 2, x0, x1, y1 - y0))
    staves = []
    run = []
    for line in sorted(lines, key=lambda l: (round(l[1]), l[0])):
        if run and (abs(line[1] - run[-1][1]) > 1e-3 * max(1.0, abs(line[1])) or len(run) == 5):
            staves.append(run)
            run = []
        run.append(line)
    if run:
        staves.append(run)
    result = []
    for run in staves:
        if len(run) != 5:
            continue
        pad = run[0][3] / 2
        result.append(Staff([l[0] for l in run], run[0][1] + pad, max(l[2] for l in run) - pad))
    return sorted(result, key=lambda s: s.lines[0])


def systems_of(staves, staves_per_system):
    """Staves grouped into systems, top to bottom; None when they do not divide evenly."""
    if staves_per_system <= 0 or len(staves) % staves_per_system:
        return None
    return [System(staves[i:i + staves_per_system]) for i in range(0, len(staves), staves_per_system)]


def system_of(systems, y, kind=None):
    """The index of the system a vertical position belongs to: the nearest span of its staves, or
    for a lyric syllable the last system whose top staff line is above it (a second verse may
    stand nearer the next system's staves than its own)."""
    if kind == "lyric-word":
        above = [i for i, system in enumerate(systems) if system.staves[0].lines[0] <= y]
        if above:
            return above[-1]
    best, best_distance = None, math.inf
    for i, system in enumerate(systems):
        top, bottom = system.staves[0].lines[0], system.staves[-1].lines[-1]
        distance = 0.0 if top <= y <= bottom else min(abs(y - top), abs(y - bottom))
        if distance < best_distance:
            best, best_distance = i, distance
    return best


# Kinds drawn under or between staves that belong to the staff above them.
_BELOW_STAFF_KINDS = {"lyric-word", "dynamic", "hairpin", "pedal-start", "pedal-stop"}


def staff_in_system(system, box, kind):
    """The staff index inside the system for a box: the nearest staff, or the staff above for
    lyrics, dynamics, hairpins and pedal marks that stand below their staff."""
    cy = (box[1] + box[3]) / 2
    if kind in _BELOW_STAFF_KINDS:
        above = [i for i, s in enumerate(system.staves) if s.lines[0] <= cy]
        if above:
            return above[-1]
    distances = [0.0 if s.lines[0] <= cy <= s.lines[-1] else min(abs(cy - s.lines[0]), abs(cy - s.lines[-1]))
                 for s in system.staves]
    return distances.index(min(distances))


def set_barlines(system, barline_boxes, event_boxes):
    """The system's inner barlines: barline strokes merged when they stand close (double, final and
    repeat barlines), without those before the system's first note or rest or after its last."""
    space = system.staves[0].space
    top, bottom = system.staves[0].lines[0], system.staves[-1].lines[-1]
    xs = sorted((b[0] + b[2]) / 2 for b in barline_boxes if b[3] >= top - space and b[1] <= bottom + space)
    clusters = []
    for x in xs:
        if clusters and x - clusters[-1][-1] < 1.5 * space:
            clusters[-1].append(x)
        else:
            clusters.append([x])
    events = [(b[0] + b[2]) / 2 for b in event_boxes]
    if not events:
        system.barlines = []
        return
    first, last = min(events), max(events)
    system.barlines = [sum(c) / len(c) for c in clusters if first < sum(c) / len(c) < last]


def bar_in_system(system, box):
    """The drawn bar (0 = the system's first) that holds the box's centre."""
    cx = (box[0] + box[2]) / 2
    return sum(1 for x in system.barlines if x < cx)


def rest_by_position(staff, box):
    """A whole rest hangs from a staff line (its top on the line), a half rest sits on one."""
    top = min(abs(box[1] - y) for y in staff.lines)
    bottom = min(abs(box[3] - y) for y in staff.lines)
    return "rest-whole" if top < bottom else "rest-half"


def text_box_from_extent(element):
    """A LilyPond text grob's box from its data-extent around its text's origin, or None."""
    values = element.attrs.get("data-extent", "").split()
    anchors = [s.anchor for s in element.shapes if s.anchor is not None]
    if len(values) != 4 or not anchors:
        return None
    try:
        x0, x1, y0, y1 = (float(v) for v in values)
    except ValueError:
        return None
    ax, ay = anchors[0]
    return (ax + x0, ay - y1, ax + x1, ay - y0)


def union_box(shapes):
    b = Bounds()
    for s in shapes:
        b.add_box(s.box)
    return b.box()
