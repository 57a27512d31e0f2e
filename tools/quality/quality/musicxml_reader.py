"""Reads score-partwise MusicXML into the truth model (dict shaped like a page's truth JSON).

Times are exact fractions of a whole note. Staves are numbered from the top (0) over all parts.
A multi-measure rest of n bars becomes n measures, each holding a whole-measure rest per staff.
A pedal change is read as a stop and a start at one place. A measure repeat covers the measures from the one
whose measure-style starts it up to its stop: a stop written before anything else in a measure ends it before
that measure, a stop written later in a measure (or in the measure that starts it) ends it after that
measure; one that never stops covers its first measure only.
Anything the scorer cannot read raises ScoreInputError with a one-line reason.
"""

import io
import os
import zipfile
import xml.etree.ElementTree as ET
from fractions import Fraction

from . import ScoreInputError
from .fractions_text import fraction_to_text
from .truth import PEDAL_TYPES

MAX_FILE_BYTES = 50 * 1024 * 1024
MAX_DIVISIONS = 10**7
# No bar on a page comes near this; a longer duration is a broken file, not music.
MAX_DURATION_WHOLES = Fraction(64)
# Far beyond any page; keeps the measure alignment's work bounded.
MAX_MEASURES = 2000
MAX_MULTI_REST = 1000
MAX_STAVES = 100

DEFAULT_CLEF = {"sign": "G", "line": 2, "octave": 0}
DEFAULT_TIME = {"beats": "4", "beat_type": 4, "symbol": "normal"}


def musicxml_to_truth(path) -> dict:
    """Read a .musicxml/.xml/.mxl file; raise ScoreInputError with a one-line reason on bad input."""
    root = _parse_root(_read_document_bytes(path))
    if root.tag == "score-timewise":
        raise ScoreInputError("score-timewise MusicXML is not read; only score-partwise")
    if root.tag != "score-partwise":
        raise ScoreInputError(f"not a MusicXML score (root element <{root.tag}>)")
    return _ScoreReader(root).read()


# ---------------------------------------------------------------------------------------------
# Safe file access


def _read_limited(path) -> bytes:
    try:
        size = os.path.getsize(path)
        if size > MAX_FILE_BYTES:
            raise ScoreInputError(f"file too large ({size} bytes)")
        with open(path, "rb") as stream:
            return stream.read(MAX_FILE_BYTES + 1)
    except OSError as error:
        raise ScoreInputError(f"cannot read file: {error.strerror or error}") from None


def _read_document_bytes(path) -> bytes:
    """The XML bytes of the score: the file itself, or the root file named by an .mxl container."""
    data = _read_limited(path)
    if not data.strip():
        raise ScoreInputError("empty file")
    if data[:4] != b"PK\x03\x04":
        return data
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            container = _zip_member(archive, "META-INF/container.xml")
            rootfile = _parse_root(container).find(".//{*}rootfile")
            if rootfile is None:
                rootfile = _parse_root(container).find(".//rootfile")
            name = rootfile.get("full-path") if rootfile is not None else None
            if not name:
                raise ScoreInputError("compressed MusicXML without a root file in META-INF/container.xml")
            return _zip_member(archive, name)
    except (zipfile.BadZipFile, EOFError, NotImplementedError, RuntimeError) as error:
        raise ScoreInputError(f"broken compressed MusicXML: {error}") from None


def _zip_member(archive: zipfile.ZipFile, name: str) -> bytes:
    try:
        info = archive.getinfo(name)
    except KeyError:
        raise ScoreInputError(f"compressed MusicXML lacks {name}") from None
    if info.file_size > MAX_FILE_BYTES:
        raise ScoreInputError(f"{name} in the archive is too large ({info.file_size} bytes)")
    with archive.open(info) as member:
        # The stored size may lie; never read more than the bound.
        data = member.read(MAX_FILE_BYTES + 1)
    if len(data) > MAX_FILE_BYTES:
        raise ScoreInputError(f"{name} in the archive is too large")
    if not data.strip():
        raise ScoreInputError(f"{name} in the archive is empty")
    return data


def _parse_root(data: bytes) -> ET.Element:
    # Entity declarations are refused outright: no entity expansion, no external fetches.
    if b"<!ENTITY" in data:
        raise ScoreInputError("document declares entities (<!ENTITY>), refused")
    try:
        return ET.fromstring(data)
    except ET.ParseError as error:
        raise ScoreInputError(f"XML does not parse: {error}") from None


# ---------------------------------------------------------------------------------------------
# Small element helpers


def _text(element, path, default=None):
    found = element.find(path)
    if found is None or found.text is None:
        return default
    return found.text.strip()


def _int(text, what, default=None):
    if text is None:
        return default
    try:
        return int(text)
    except ValueError:
        try:
            as_float = float(text)
        except ValueError:
            raise ScoreInputError(f"{what} is not a number: {text[:40]!r}") from None
        if as_float != as_float or abs(as_float) > 1e12 or as_float != int(as_float):
            raise ScoreInputError(f"{what} is not a whole number: {text[:40]!r}")
        return int(as_float)


def _staff_number(element, staves):
    """The 1-based staff of an element inside its part, checked against the part's staves."""
    number = _int(_text(element, "staff"), "staff", 1)
    if number < 1 or number > max(staves, 1):
        raise ScoreInputError(f"staff {number} outside the part's {staves} staves")
    return number


# ---------------------------------------------------------------------------------------------
# Reading


class _PartState:
    """What is in force on a part while its measures are read."""

    def __init__(self):
        self.divisions = None
        self.staves = 1
        self.clefs = {}
        self.keys = {}
        self.times = {}

    def clef(self, staff):
        return self.clefs.get(staff, DEFAULT_CLEF)

    def key(self, staff):
        return self.keys.get(staff, 0)

    def time(self, staff):
        return self.times.get(staff, DEFAULT_TIME)


class _ScoreReader:
    """Walks the parts of a score-partwise document and gathers the page model."""

    def __init__(self, root):
        self.root = root
        self.part_names = {}
        for score_part in root.iter("score-part"):
            self.part_names[score_part.get("id")] = _text(score_part, "part-name", "") or ""
        self.open_slurs = {}
        self.open_wedges = {}
        self.open_octaves = {}
        self.slurs = []

    def read(self) -> dict:
        parts = self.root.findall("part")
        if not parts:
            raise ScoreInputError("no parts in the score")
        read_parts = []
        first_staff = 0
        for part in parts:
            staves = self._part_staff_count(part)
            if first_staff + staves > MAX_STAVES:
                raise ScoreInputError(f"more than {MAX_STAVES} staves")
            read_parts.append(self._read_part(part, first_staff, staves))
            first_staff += staves
        return self._assemble(read_parts, first_staff)

    def _part_staff_count(self, part):
        staves = 1
        for element in part.iter("staves"):
            staves = max(staves, _int(element.text, "staves", 1))
        if staves > MAX_STAVES:
            raise ScoreInputError(f"part with {staves} staves")
        return staves

    # -- one part -------------------------------------------------------------------------

    def _read_part(self, part, first_staff, staves):
        state = _PartState()
        state.staves = staves
        measures = []
        pending_rest_measures = 0
        for measure in part.findall("measure"):
            if len(measures) >= MAX_MEASURES:
                raise ScoreInputError("too many measures")
            read = self._read_measure(measure, state, first_staff, len(measures))
            if pending_rest_measures and not read["pitched"]:
                read["in_multi_rest"] = True
                pending_rest_measures -= 1
            else:
                measures.extend(self._missing_rest_measures(pending_rest_measures, measures))
                pending_rest_measures = 0
            if read["multi_rest"] > 1:
                pending_rest_measures = read["multi_rest"] - 1
            measures.append(read)
        measures.extend(self._missing_rest_measures(pending_rest_measures, measures))
        for index, read in enumerate(measures):
            # Multi-measure rests the file did not write out shift the measures after them.
            read["place"]["index"] = index
        if len(measures) > MAX_MEASURES:
            raise ScoreInputError(f"too many measures ({len(measures)} with multi-measure rests)")
        return {
            "id": part.get("id"),
            "name": self.part_names.get(part.get("id"), ""),
            "first_staff": first_staff,
            "staves": staves,
            "measures": measures,
            "measure_repeats": [(first_staff + staff - 1, index) for staff, index in _measure_repeats(measures)],
        }

    def _missing_rest_measures(self, count, measures):
        """Measures of a multi-measure rest that the file names but does not write out."""
        added = []
        previous = measures[-1] if measures else None
        for offset in range(count):
            length = previous["length"] if previous else Fraction(1)
            number = previous["number"] if previous else ""
            added.append({
                "number": str(int(number) + offset + 1) if number.isdigit() else "",
                "length": length,
                "implicit": False,
                "multi_rest": 0,
                "in_multi_rest": True,
                "pitched": False,
                "place": {"index": None},
                "notes": [],
                "starts": {staff: dict(previous["starts"][staff]) for staff in previous["starts"]}
                if previous else {},
                "changes": {},
                "directions": [],
                "barline_left": None,
                "barline_right": "regular",
                "ending": None,
                "repeat_marks": [],
            })
        return added

    def _read_measure(self, measure, state, first_staff, index):
        cursor = _MeasureCursor(self, state, first_staff, index)
        for child in measure:
            cursor.handle(child)
        return cursor.finish(measure)

    # -- the whole score ------------------------------------------------------------------

    def _assemble(self, parts, staff_count):
        measure_count = max(len(part["measures"]) for part in parts)
        measures, notes, dynamics, hairpins, texts, octaves, pedals = [], [], [], [], [], [], []
        for index in range(measure_count):
            present = [part["measures"][index] for part in parts if index < len(part["measures"])]
            length = max(read["length"] for read in present)
            first = present[0]
            entry = {
                "number": first["number"],
                "length": fraction_to_text(length),
                "pickup": bool(first["implicit"]) and index == 0,
                "multi_rest": max(read["multi_rest"] for read in present),
                "in_multi_rest": all(read["in_multi_rest"] for read in present),
                "staves": [],
                "barline_left": first["barline_left"],
                "barline_right": first["barline_right"],
                "ending": first["ending"],
            }
            for part in parts:
                read = part["measures"][index] if index < len(part["measures"]) else None
                for staff in range(part["staves"]):
                    entry["staves"].append(_staff_entry(read, staff + 1))
            measures.append(entry)
            for part in parts:
                if index >= len(part["measures"]):
                    continue
                read = part["measures"][index]
                part_notes = read["notes"] or []
                if read["in_multi_rest"] or read["multi_rest"] > 1:
                    part_notes = _with_measure_rests(part_notes, part, read["length"])
                notes.extend(_sorted_notes(part_notes, index))
                for kind, item in read["directions"]:
                    item["measure"] = index
                    {"dynamic": dynamics, "hairpin": hairpins, "text": texts, "octave": octaves,
                     "pedal": pedals}[kind].append(item)
        self._number_notes(notes)
        hairpins = [_hairpin_to_json(pin) for pin in hairpins if pin.get("stop") is not None]
        octave_lines = [_octave_to_json(line) for line in octaves if line.get("stop") is not None]
        for item in dynamics + texts + pedals:
            item["onset"] = fraction_to_text(item["onset"])
        repeats = sorted(repeat for part in parts for repeat in part["measure_repeats"])
        return {
            "format": 1,
            "staff_count": staff_count,
            "parts": [{"name": part["name"], "staves": part["staves"], "first_staff": part["first_staff"]}
                      for part in parts],
            "measures": measures,
            "notes": [_note_to_json(note) for note in notes],
            "dynamics": dynamics,
            "hairpins": hairpins,
            "slurs": [{"start": start["id"], "stop": stop["id"]} for start, stop in self.slurs],
            "texts": texts,
            "octave_lines": octave_lines,
            "pedals": pedals,
            "measure_repeats": [{"staff": staff, "measure": index} for staff, index in repeats],
        }

    def _number_notes(self, notes):
        for number, note in enumerate(notes):
            note["id"] = f"n{number}"


def _measure_repeats(measures):
    """(staff within the part, measure index) of every measure a measure repeat covers."""
    covered = set()
    open_at = {}  # staff -> the index of the measure that started its repeat
    for index, read in enumerate(measures):
        for kind, staff, before in read["repeat_marks"]:
            if kind == "stop" and before and staff in open_at and open_at[staff] < index:
                covered.update((staff, m) for m in range(open_at.pop(staff), index))
        for kind, staff, _ in read["repeat_marks"]:
            if kind == "start" and open_at.get(staff) != index:
                if staff in open_at:
                    covered.add((staff, open_at[staff]))
                open_at[staff] = index
        for kind, staff, before in read["repeat_marks"]:
            if kind == "stop" and staff in open_at and (not before or open_at[staff] == index):
                covered.update((staff, m) for m in range(open_at.pop(staff), index + 1))
    covered.update((staff, start) for staff, start in open_at.items())
    return sorted(covered)


def _hairpin_to_json(pin):
    def position(end):
        return {"measure": end["place"]["index"], "onset": fraction_to_text(end["onset"])}

    return {"kind": pin["kind"], "staff": pin["staff"], "start": position(pin["start"]), "stop": position(pin["stop"])}


def _octave_to_json(line):
    def position(end):
        return {"measure": end["place"]["index"], "onset": fraction_to_text(end["onset"])}

    return {"size": line["size"], "type": line["type"], "staff": line["staff"], "start": position(line["start"]),
            "stop": position(line["stop"])}


def _staff_entry(read, staff):
    if read is None:
        return {"clef": dict(DEFAULT_CLEF), "key": 0, "time": dict(DEFAULT_TIME), "changes": []}
    start = read["starts"].get(staff) or {"clef": DEFAULT_CLEF, "key": 0, "time": DEFAULT_TIME}
    # Onset order; at one onset clef, key, time, as truth files list them.
    kind_order = {"clef": 0, "key": 1, "time": 2}
    changes = sorted(read["changes"].get(staff, []), key=lambda change: (change[0], kind_order[change[1]]))
    return {
        "clef": dict(start["clef"]),
        "key": start["key"],
        "time": dict(start["time"]),
        "changes": [{"onset": fraction_to_text(onset), kind: value} for onset, kind, value in changes],
    }


def _with_measure_rests(notes, part, length):
    """Give every staff of a multi-rest measure its whole-measure rest when the file left it out."""
    filled = list(notes)
    staves_with_notes = {note["staff"] for note in notes}
    for staff in range(part["first_staff"], part["first_staff"] + part["staves"]):
        if staff not in staves_with_notes:
            filled.append(_new_note(staff, 1, Fraction(0), length, None, measure_rest=True))
    return filled


def _sorted_notes(notes, measure_index):
    # Stable: notes at one onset keep file order (chord members stay after their chord's first note).
    ordered = sorted(notes, key=lambda note: (note["staff"], note["onset"]))
    for note in ordered:
        note["measure"] = measure_index
    return ordered


def _new_note(staff, voice, onset, duration, pitch, measure_rest=False):
    return {
        "id": "",
        "measure": 0,
        "staff": staff,
        "voice": voice,
        "onset": onset,
        "duration": duration,
        "pitch": pitch,
        "chord": False,
        "grace": False,
        "dots": 0,
        "accidental": None,
        "tie": [],
        "beams": {},
        "tuplet": None,
        "measure_rest": measure_rest,
        "lyrics": [],
    }


def _note_to_json(note):
    out = dict(note)
    out["onset"] = fraction_to_text(note["onset"])
    out["duration"] = fraction_to_text(note["duration"])
    out["tie"] = [kind for kind in ("start", "stop") if kind in note["tie"]]
    return out


class _MeasureCursor:
    """Reads the children of one <measure> of one part, keeping the position in divisions."""

    def __init__(self, reader, state, first_staff, index):
        self.reader = reader
        self.state = state
        self.first_staff = first_staff
        self.index = index
        self.place = {"index": None}  # the measure's final index on the page, set once the part is read
        self.position = Fraction(0)
        self.end = Fraction(0)
        self.last_onset = Fraction(0)
        self.notes = []
        self.starts = None
        self.changes = {}
        self.directions = []
        self.multi_rest = 0
        self.barline_left = None
        self.barline_right = "regular"
        self.ending_start = None  # the number of an ending that starts at the left barline
        self.ending_stop = None  # (number, stop | discontinue) of one that ends at the right barline
        self.repeat_marks = []  # (start | stop, staff in the part, written before anything took time)

    # -- dispatch ------------------------------------------------------------------------

    def handle(self, child):
        handler = {
            "attributes": self._attributes,
            "note": self._note,
            "backup": self._backup,
            "forward": self._forward,
            "direction": self._direction,
            "barline": self._barline,
        }.get(child.tag)
        if handler:
            handler(child)

    def finish(self, measure):
        if self.starts is None:
            self._snapshot_starts()
        length = self.end
        if length == 0:
            length = _time_length(self.state.time(1))
        for staff, changes in self.changes.items():
            # A change written at the barline (as some writers place the next measure's clef) is in
            # force from the next measure's start, where it is already recorded.
            self.changes[staff] = [change for change in changes if change[0] < length]
        return {
            "number": measure.get("number", ""),
            "length": length,
            "implicit": measure.get("implicit") == "yes",
            "multi_rest": self.multi_rest,
            "in_multi_rest": False,
            "pitched": any(note["pitch"] is not None for note in self.notes),
            "place": self.place,
            "notes": self.notes,
            "starts": self.starts,
            "changes": self.changes,
            "directions": self.directions,
            "barline_left": self.barline_left,
            "barline_right": self.barline_right,
            "ending": self._ending(),
            "repeat_marks": self.repeat_marks,
        }

    def _ending(self):
        """The measure's ending: start, stop or discontinue, or start-stop / start-discontinue for an ending of
        this measure alone."""
        if self.ending_start is not None and self.ending_stop is not None:
            return {"number": self.ending_start, "type": "start-" + self.ending_stop[1]}
        if self.ending_start is not None:
            return {"number": self.ending_start, "type": "start"}
        if self.ending_stop is not None:
            return {"number": self.ending_stop[0], "type": self.ending_stop[1]}
        return None

    # -- time ------------------------------------------------------------------------------

    def _wholes(self, element, what):
        """A duration element's value in whole notes, checked."""
        value = _int(element.text if element is not None else None, what)
        if value is None:
            raise ScoreInputError(f"{what} without a value in measure {self.index + 1}")
        if value < 0:
            raise ScoreInputError(f"negative {what} in measure {self.index + 1}")
        return self._divisions_to_wholes(value, what)

    def _divisions_to_wholes(self, value, what):
        # A file that never states divisions counts in quarter notes.
        divisions = self.state.divisions or 1
        wholes = Fraction(value, 4 * divisions)
        if abs(wholes) > MAX_DURATION_WHOLES:
            raise ScoreInputError(f"{what} of {value} divisions in measure {self.index + 1} is too long")
        return wholes

    def _advance(self, amount):
        self.position += amount
        self.end = max(self.end, self.position)
        if self.end > MAX_DURATION_WHOLES:
            raise ScoreInputError(f"measure {self.index + 1} is too long")

    def _backup(self, element):
        amount = self._wholes(element.find("duration"), "backup duration")
        if amount > self.position:
            raise ScoreInputError(f"backup past the start of measure {self.index + 1}")
        self.position -= amount

    def _forward(self, element):
        self._advance(self._wholes(element.find("duration"), "forward duration"))

    # -- attributes ------------------------------------------------------------------------

    def _snapshot_starts(self):
        self.starts = {}
        for staff in range(1, self.state.staves + 1):
            self.starts[staff] = {
                "clef": dict(self.state.clef(staff)),
                "key": self.state.key(staff),
                "time": dict(self.state.time(staff)),
            }

    def _attributes(self, element):
        at_start = self.position == 0
        if not at_start:
            self._ensure_starts()
        divisions = _text(element, "divisions")
        if divisions is not None:
            value = _int(divisions, "divisions")
            if value <= 0 or value > MAX_DIVISIONS:
                raise ScoreInputError(f"divisions of {value} in measure {self.index + 1}")
            self.state.divisions = value
        for key in element.findall("key"):
            fifths = _int(_text(key, "fifths"), "key fifths", 0)
            if not -7 <= fifths <= 7:
                raise ScoreInputError(f"key of {fifths} fifths")
            self._set(key.get("number"), self.state.keys, fifths, "key", at_start)
        for time in element.findall("time"):
            value = {
                "beats": _text(time, "beats", "4"),
                "beat_type": _int(_text(time, "beat-type"), "beat-type", 4),
                "symbol": time.get("symbol", "normal") if time.get("symbol") in ("common", "cut") else "normal",
            }
            self._set(time.get("number"), self.state.times, value, "time", at_start)
        for clef in element.findall("clef"):
            value = {
                "sign": _text(clef, "sign", "G"),
                "line": _int(_text(clef, "line"), "clef line", _default_clef_line(_text(clef, "sign", "G"))),
                "octave": _int(_text(clef, "clef-octave-change"), "clef octave", 0),
            }
            self._set(clef.get("number") or "1", self.state.clefs, value, "clef", at_start)
        multiple = element.find("measure-style/multiple-rest")
        if multiple is not None:
            count = _int(multiple.text, "multiple-rest", 1)
            if count < 1 or count > MAX_MULTI_REST:
                raise ScoreInputError(f"multiple-rest of {count}")
            self.multi_rest = count
        for style in element.findall("measure-style"):
            for repeat in style.findall("measure-repeat"):
                self._measure_repeat(style.get("number"), repeat.get("type"))

    def _measure_repeat(self, number, kind):
        """A measure repeat's start or stop for one staff of the part, or for all of them without a number."""
        if kind not in ("start", "stop"):
            return
        staves = range(1, self.state.staves + 1)
        if number is not None:
            staff = _int(number, "measure-style number")
            if staff < 1 or staff > self.state.staves:
                raise ScoreInputError(f"measure-style for staff {staff} outside the part's staves")
            staves = [staff]
        # Nothing in the measure has taken time yet: a stop here ends the repeat before this measure.
        before = self.end == 0
        self.repeat_marks.extend((kind, staff, before) for staff in staves)

    def _set(self, number, table, value, kind, at_start):
        """Put a clef, key or time in force; at the measure start it is the start state, else a change."""
        staves = range(1, self.state.staves + 1)
        if number is not None:
            staff = _int(number, f"{kind} number")
            if staff < 1 or staff > self.state.staves:
                raise ScoreInputError(f"{kind} for staff {staff} outside the part's staves")
            staves = [staff]
        elif kind != "clef":
            table.clear()
        for staff in staves:
            table[staff] = value
            if at_start and self.starts is not None:
                self.starts[staff][kind] = dict(value) if isinstance(value, dict) else value
            if not at_start:
                self.changes.setdefault(staff, []).append((self.position, kind, dict(value) if isinstance(value, dict) else value))

    # -- notes -----------------------------------------------------------------------------

    def _ensure_starts(self):
        if self.starts is None:
            self._snapshot_starts()

    def _note(self, element):
        if element.find("cue") is not None:
            return
        grace = element.find("grace") is not None
        chord = element.find("chord") is not None
        if grace:
            duration = Fraction(0)
        else:
            duration = self._wholes(element.find("duration"), "note duration")
        onset = self.last_onset if chord else self.position
        staff = _staff_number(element, self.state.staves)
        voice_text = _text(element, "voice", "1")
        voice = int(voice_text) if voice_text.isdigit() and len(voice_text) < 6 else voice_text
        pitch = _pitch(element)
        rest = element.find("rest")
        note = _new_note(self.first_staff + staff - 1, voice, onset, duration, pitch,
                         measure_rest=rest is not None and rest.get("measure") == "yes")
        note["chord"] = chord
        note["grace"] = grace
        note["dots"] = len(element.findall("dot"))
        note["accidental"] = _text(element, "accidental")
        note["tie"] = {tie.get("type") for tie in element.findall("tie")}
        note["tie"] |= {tie.get("type") for tie in element.findall("notations/tied")}
        note["tie"] &= {"start", "stop"}
        for beam in element.findall("beam"):
            note["beams"][beam.get("number", "1")] = (beam.text or "").strip()
        actual = _text(element, "time-modification/actual-notes")
        normal = _text(element, "time-modification/normal-notes")
        if actual and normal:
            note["tuplet"] = {"actual": _int(actual, "actual-notes"), "normal": _int(normal, "normal-notes")}
            # The first and last notes of a tuplet carry its start and stop (a nested one's are not told apart).
            marks = {tuplet.get("type") for tuplet in element.findall("notations/tuplet")} & {"start", "stop"}
            if len(marks) == 1:
                note["tuplet"]["type"] = marks.pop()
        note["lyrics"] = [_lyric(lyric) for lyric in element.findall("lyric")]
        note["lyrics"] = [lyric for lyric in note["lyrics"] if lyric is not None]
        self._slurs(element, note)
        # A note not printed (print-object="no") is not on the page; it only takes up time.
        if element.get("print-object") != "no":
            self.notes.append(note)
        if not chord:
            self.last_onset = self.position
        if not chord and not grace:
            self._advance(duration)
        elif chord:
            self.end = max(self.end, onset + duration)

    def _slurs(self, element, note):
        for slur in element.findall("notations/slur"):
            key = (self.first_staff, slur.get("number", "1"))
            kind = slur.get("type")
            if kind == "start":
                self.reader.open_slurs[key] = note
            elif kind == "stop" and key in self.reader.open_slurs:
                self.reader.slurs.append((self.reader.open_slurs.pop(key), note))

    # -- directions and barlines -------------------------------------------------------------

    def _direction(self, element):
        onset = self.position
        offset = _text(element, "offset")
        if offset is not None:
            # An offset may be negative (a mark placed before the current position).
            amount = self._divisions_to_wholes(_int(offset, "direction offset"), "direction offset")
            onset = min(max(Fraction(0), onset + amount), MAX_DURATION_WHOLES)
        staff = self.first_staff + _staff_number(element, self.state.staves) - 1
        for direction_type in element.findall("direction-type"):
            for dynamics in direction_type.findall("dynamics"):
                for mark in dynamics:
                    kind = mark.tag if mark.tag != "other-dynamics" else (mark.text or "").strip()
                    self.directions.append(("dynamic", {"kind": kind, "staff": staff, "measure": 0,
                                                        "onset": onset}))
            for wedge in direction_type.findall("wedge"):
                self._wedge(wedge, staff, onset)
            for shift in direction_type.findall("octave-shift"):
                self._octave_shift(shift, staff, onset)
            for pedal in direction_type.findall("pedal"):
                for kind in PEDAL_TYPES.get(pedal.get("type"), ()):
                    self.directions.append(("pedal", {"type": kind, "staff": staff, "measure": 0, "onset": onset}))
            for words in direction_type.findall("words"):
                if words.text and words.text.strip():
                    self.directions.append(("text", {"kind": "expression", "text": words.text.strip(),
                                                     "staff": staff, "measure": 0, "onset": onset}))

    def _wedge(self, wedge, staff, onset):
        key = (self.first_staff, wedge.get("number", "1"))
        kind = wedge.get("type")
        here = {"place": self.place, "onset": onset}
        if kind in ("crescendo", "diminuendo"):
            item = {"kind": kind, "staff": staff, "start": here, "stop": None}
            self.reader.open_wedges[key] = item
            self.directions.append(("hairpin", item))
        elif kind == "stop" and key in self.reader.open_wedges:
            self.reader.open_wedges.pop(key)["stop"] = here

    def _octave_shift(self, shift, staff, onset):
        key = (self.first_staff, shift.get("number", "1"))
        kind = shift.get("type")
        here = {"place": self.place, "onset": onset}
        if kind in ("up", "down"):
            size = _int(shift.get("size"), "octave-shift size", 8)
            item = {"size": size, "type": kind, "staff": staff, "start": here, "stop": None}
            self.reader.open_octaves[key] = item
            self.directions.append(("octave", item))
        elif kind == "stop" and key in self.reader.open_octaves:
            self.reader.open_octaves.pop(key)["stop"] = here

    def _barline(self, element):
        location = element.get("location", "right")
        repeat = element.find("repeat")
        style = _text(element, "bar-style")
        if location == "left":
            if repeat is not None and repeat.get("direction") == "forward":
                self.barline_left = "repeat-forward"
        elif location == "right":
            if repeat is not None and repeat.get("direction") == "backward":
                self.barline_right = "repeat-backward"
            elif style == "light-light":
                self.barline_right = "double"
            elif style == "light-heavy":
                self.barline_right = "final"
        ending = element.find("ending")
        if ending is not None:
            number, kind = ending.get("number", ""), ending.get("type", "")
            if kind == "start":
                self.ending_start = number
            elif kind in ("stop", "discontinue"):
                self.ending_stop = (number, kind)


def _pitch(element):
    pitch = element.find("pitch")
    if pitch is not None:
        return {
            "step": _text(pitch, "step", "C"),
            "alter": _int(_text(pitch, "alter"), "alter", 0),
            "octave": _int(_text(pitch, "octave"), "octave", 4),
        }
    unpitched = element.find("unpitched")
    if unpitched is not None:
        return {
            "step": _text(unpitched, "display-step", "C"),
            "alter": 0,
            "octave": _int(_text(unpitched, "display-octave"), "display-octave", 4),
        }
    return None


def _lyric(lyric):
    text = "".join(part.text or "" for part in lyric.findall("text"))
    if not text and lyric.find("extend") is None:
        return None
    return {
        "verse": _int(lyric.get("number"), "lyric number", 1) if (lyric.get("number") or "1").isdigit() else 1,
        "text": text,
        "syllabic": _text(lyric, "syllabic", "single"),
        "extend": lyric.find("extend") is not None,
    }


def _default_clef_line(sign):
    return {"G": 2, "F": 4, "C": 3}.get(sign, 3)


def _time_length(time):
    """Bar length of a time signature; beats may be a sum such as "3+2"."""
    try:
        beats = sum(int(part) for part in str(time["beats"]).split("+"))
        beat_type = int(time["beat_type"])
        if beats <= 0 or beat_type <= 0:
            return Fraction(1)
        return Fraction(beats, beat_type)
    except (ValueError, KeyError):
        return Fraction(1)
