#!/usr/bin/env python3
"""Write the truth file (TRUTH-FORMAT.md) of an engraved test page from its hand-written expected file.

    expected_truth.py PAGE.expect PAGE.tif OUT.truth.json

The engraved pages of tests/data/recognition (and the sample pages) have expected-result files written by
hand from their LilyPond sources (the reader and the line kinds: tests/recognition/EngravedPages.h). Their
"stave" lines give each system's clefs, keys and times, their "barlines" lines the measures and their "notes"
lines every chord with its staff positions, accidentals, note value, dots and onset. This turns those facts
into the truth the quality scorer reads, so that the scorer's fixture check (engraved_check.py) holds the
pages' recognised notes to the same expected notes as the C++ tests: a pitch is the clef's note at the staff
position, altered by the key and by the accidentals met earlier in the measure on that staff, and a duration
is the note value with its dots (a grace note 0 at its main note's onset). A chord's beam group (field
b<n>) gives its first note the level-1 beam (begin, continue, end over the group's notes on the group's own
stave), and its marks (fields <mark>^ or <mark>_) become articulations, or a fermata, with their placement.
A rest word (<value><dots>r) becomes a note without pitch; a "multirest <measure> <count>" line makes that
measure the first of count measures of whole-measure rests (multi_rest, then in_multi_rest); a chord's
"trill" field a trill on its first note, its "arpeggio" field an entry of the engraved pages' arpeggios (with
the note of the arpeggio it goes on into), and a "jump <segno|coda> <measure>" line a segno_coda entry on the
measure the barline opens. Voices, stems, deeper beam levels and boxes are not part of the expected file and
are left out. Run by hand when an expected file changes; the truth files are committed beside the pages.
"""

import json
import os
import struct
import sys
from fractions import Fraction

STEPS = "CDEFGAB"
# The diatonic number (octave * 7 + step) of the bottom line of a five-line stave, per clef.
CLEFS = {
    "treble": ({"sign": "G", "line": 2, "octave": 0}, 4 * 7 + 2),   # E4
    "bass": ({"sign": "F", "line": 4, "octave": 0}, 2 * 7 + 4),     # G2
    "alto": ({"sign": "C", "line": 3, "octave": 0}, 3 * 7 + 3),     # F3
    "tenor": ({"sign": "C", "line": 4, "octave": 0}, 3 * 7 + 1),    # D3
    "mezzo": ({"sign": "C", "line": 2, "octave": 0}, 3 * 7 + 5),    # A3
}
SHARP_ORDER = "FCGDAEB"
FLAT_ORDER = "BEADGCF"
ACCIDENTALS = {"n": (0, "natural"), "b": (-1, "flat"), "bb": (-2, "flat-flat"), "#": (1, "sharp"),
               "x": (2, "double-sharp")}
BOTTOM_LINE = 128
# The marks of the expected files (MusicXML's names); a fermata goes to the truth's fermatas.
MARKS = ("staccato", "accent", "strong-accent", "tenuto", "fermata", "up-bow", "down-bow", "mordent",
         "inverted-mordent")
SIDES = {"^": "above", "_": "below"}


class ExpectedError(Exception):
    """An expected file this converter cannot read."""


def fraction_text(value):
    return str(value.numerator) if value.denominator == 1 else f"{value.numerator}/{value.denominator}"


def parse_key(word):
    if word == "0":
        return 0
    count = int(word[:-1])
    return count if word[-1] == "#" else -count


def parse_time(word):
    """(beats, beat type, symbol) or None for "-"."""
    if word == "-":
        return None
    if word == "C":
        return ("4", 4, "common")
    if word == "cut":
        return ("2", 2, "cut")
    beats, beat_type = word.split("/")
    return (beats, int(beat_type), "normal")


def parse_head(text):
    """(position, accidental mark or "", stave offset)."""
    at = 0
    while at < len(text) and text[at].isdigit():
        at += 1
    position = int(text[:at])
    rest = text[at:]
    offset = 0
    if rest.endswith("+1") or rest.endswith("-1"):
        offset = int(rest[-2:])
        rest = rest[:-2]
    if rest and rest not in ACCIDENTALS:
        raise ExpectedError(f"unknown accidental in head {text!r}")
    return position, rest, offset


def parse_field(text, chord):
    """A field after the heads: b<group>, <mark><^|_>, trill or arpeggio[+1|-1] (a rest takes marks only)."""
    if chord["rest"] and not (text[:-1] in MARKS and text[-1:] in SIDES):
        raise ExpectedError(f"a rest takes marks only, not {text!r}")
    if text == "trill" and not chord["trill"]:
        chord["trill"] = True
    elif text in ("arpeggio", "arpeggio+1", "arpeggio-1") and chord["arpeggio"] is None:
        chord["arpeggio"] = int(text[8:] or 0)
    elif len(text) >= 2 and text[0] == "b" and text[1].isdigit():
        if chord["beam"] or not text[1:].isdigit() or int(text[1:]) < 1:
            raise ExpectedError(f"bad beam group {text!r}")
        chord["beam"] = int(text[1:])
    elif text[:-1] in MARKS and text[-1:] in SIDES:
        chord["marks"].append((text[:-1], SIDES[text[-1]]))
    else:
        raise ExpectedError(f"unknown chord field {text!r}")


def parse_chord(word):
    onset, kind, heads, *fields = word.split(":")
    value = int(kind[0])
    dots = kind.count(".")
    rest = "r" in kind
    grace = kind.endswith("g")
    chord = {"onset": Fraction(onset), "value": value, "dots": dots, "grace": grace, "rest": rest,
             "heads": [parse_head(head) for head in heads.split(",")], "beam": 0, "marks": [], "trill": False,
             "arpeggio": None}
    if rest and (grace or value > 7 or len(chord["heads"]) != 1 or chord["heads"][0][1:] != ("", 0)):
        raise ExpectedError(f"a rest is one position of its own stave, not a grace note: {word!r}")
    for field in fields:
        parse_field(field, chord)
    return chord


def read_expected(path):
    """The systems of an expected file: staves (clef, key, time word), barline count and chords."""
    systems = []
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            words = []
            for word in line.split():
                if word.startswith("#"):
                    break
                words.append(word)
            if not words:
                continue
            head = words[0]
            if head == "system":
                systems.append({"staves": [], "measures": 0, "chords": [], "multi_rests": {}, "jumps": []})
            elif head == "stave":
                systems[-1]["staves"].append((words[1], parse_key(words[3]), parse_time(words[5])))
            elif head == "barlines":
                systems[-1]["measures"] += len(words) - 1
            elif head == "notes":
                stave, measure = int(words[1]), int(words[2])
                for word in words[3:]:
                    chord = parse_chord(word)
                    chord.update(stave=stave, measure=measure)
                    systems[-1]["chords"].append(chord)
            elif head == "multirest":
                measure, count = int(words[1]), int(words[2])
                if count < 2 or measure < 1:
                    raise ExpectedError(f"{path}:{number}: a multi-measure rest needs a measure and a count of 2 or more")
                systems[-1]["multi_rests"][measure] = count
            elif head == "jump":
                if len(words) != 3 or words[1] not in ("segno", "coda"):
                    raise ExpectedError(f"{path}:{number}: expected jump <segno|coda> <measure>")
                systems[-1]["jumps"].append((words[1], int(words[2])))
            elif head not in ("joins", "change"):
                raise ExpectedError(f"{path}:{number}: unknown line {head}")
            elif head == "change":
                raise ExpectedError(f"{path}:{number}: changes inside a system are not converted")
    return systems


def key_alter(fifths, step):
    if fifths > 0 and step in SHARP_ORDER[:fifths]:
        return 1
    if fifths < 0 and step in FLAT_ORDER[:-fifths]:
        return -1
    return 0


def duration(value, dots):
    base = Fraction(1, 2 ** (value - 2))
    return base * (2 - Fraction(1, 2 ** dots))


def tiff_size(path):
    """(width, height) of the first page of a little- or big-endian TIFF."""
    with open(path, "rb") as stream:
        data = stream.read()
    order = "<" if data[:2] == b"II" else ">"
    (offset,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[offset:offset + 2])
    size = {}
    for i in range(count):
        tag, kind, _, value = struct.unpack(order + "HHII", data[offset + 2 + 12 * i:offset + 14 + 12 * i])
        if kind == 3:  # SHORT values sit in the first two bytes of the value field
            value = struct.unpack(order + "H", data[offset + 10 + 12 * i:offset + 12 + 12 * i])[0]
        size[tag] = value
    return size[256], size[257]


def truth_of(expected_path, image_path):
    systems = read_expected(expected_path)
    if not systems:
        raise ExpectedError(f"{expected_path}: no system")
    staff_count = len(systems[0]["staves"])
    if any(len(system["staves"]) != staff_count for system in systems):
        raise ExpectedError(f"{expected_path}: the systems differ in their stave count")
    width, height = tiff_size(image_path)
    page_id = os.path.basename(expected_path)[: -len(".expect")]
    measures, notes, articulations, fermatas, trills, arpeggios, jumps = [], [], [], [], [], [], []
    times = [None] * staff_count
    for system in systems:
        first = len(measures)
        staves = []
        for index, (clef, key, time) in enumerate(system["staves"]):
            times[index] = time or times[index]
            if times[index] is None:
                raise ExpectedError(f"{expected_path}: no time signature in force")
            staves.append((clef, key, times[index]))
        beats, beat_type, symbol = staves[0][2]
        length = Fraction(int(beats), beat_type)
        # Each printed measure's index in the truth: a multi-measure rest of n bars stands for n measures.
        index_of = {}
        for m in range(1, system["measures"] + 1):
            index_of[m] = len(measures)
            count = system["multi_rests"].get(m, 1)
            for k in range(count):
                measures.append({
                    "number": str(len(measures) + 1), "length": fraction_text(length), "pickup": False,
                    "multi_rest": count if count > 1 and k == 0 else 0, "in_multi_rest": k > 0,
                    "staves": [{"clef": CLEFS[clef][0], "key": key,
                                "time": {"beats": time[0], "beat_type": time[1], "symbol": time[2]}, "changes": []}
                               for clef, key, time in staves],
                    "barline_left": None, "barline_right": "regular", "ending": None})
        if any(m not in index_of for m in system["multi_rests"]):
            raise ExpectedError(f"{expected_path}: a multi-measure rest past the barlines")
        for kind, m in system["jumps"]:
            # A sign over the system's closing barline stands at the end of its last measure.
            if m not in index_of and m != system["measures"] + 1:
                raise ExpectedError(f"{expected_path}: a {kind} past the system's measures")
            jumps.append({"kind": kind, "measure": index_of.get(m, len(measures) - 1)})
        # Each head becomes a note; accidentals hold to the end of the measure on their staff and line.
        heads = []
        for chord in system["chords"]:
            if chord["measure"] > system["measures"]:
                raise ExpectedError(f"{expected_path}: a chord in measure {chord['measure']} past the barlines")
            if chord["measure"] in system["multi_rests"]:
                raise ExpectedError(f"{expected_path}: a chord in the multi-measure rest of measure {chord['measure']}")
            for index, (position, mark, offset) in enumerate(chord["heads"]):
                staff = chord["stave"] - 1 + offset
                heads.append((index_of[chord["measure"]], staff, chord, index, position, mark))
        heads.sort(key=lambda h: (h[0], h[1], h[2]["onset"], not h[2]["grace"]))
        altered = {}
        started = set()  # (chord, staff) whose first note is written: later heads there are chord members
        first_notes = {}  # id(chord) -> the chord's first note on its own stave (else its first note)
        for measure, staff, chord, index, position, mark in heads:
            clef, key, _ = staves[staff]
            if chord["rest"]:
                notes.append({
                    "id": "", "measure": measure, "staff": staff, "voice": 1, "onset": fraction_text(chord["onset"]),
                    "duration": fraction_text(duration(chord["value"], chord["dots"])), "pitch": None,
                    "chord": False, "grace": False, "dots": chord["dots"], "accidental": None, "tie": [],
                    "beams": {}, "tuplet": None, "measure_rest": False, "lyrics": []})
                first_notes[id(chord)] = notes[-1]
                continue
            diatonic = CLEFS[clef][1] + position - BOTTOM_LINE
            step, octave = STEPS[diatonic % 7], diatonic // 7
            if mark:
                altered[(measure, staff, diatonic)] = ACCIDENTALS[mark][0]
            alter = altered.get((measure, staff, diatonic), key_alter(key, step))
            notes.append({
                "id": "", "measure": measure, "staff": staff, "voice": 1,
                "onset": fraction_text(chord["onset"]),
                "duration": "0" if chord["grace"] else fraction_text(duration(chord["value"], chord["dots"])),
                "pitch": {"step": step, "alter": alter, "octave": octave},
                "chord": (id(chord), staff) in started, "grace": chord["grace"], "dots": chord["dots"],
                "accidental": ACCIDENTALS[mark][1] if mark else None,
                "tie": [], "beams": {}, "tuplet": None, "measure_rest": False, "lyrics": []})
            if (id(chord), staff) not in started and (id(chord) not in first_notes or
                                                      staff == chord["stave"] - 1):
                first_notes[id(chord)] = notes[-1]
            started.add((id(chord), staff))
        # Beam groups, level 1, over each group's first notes on the group's stave, in onset order.
        groups = {}
        for chord in system["chords"]:
            if chord["beam"]:
                groups.setdefault((chord["stave"], chord["beam"]), []).append(chord)
        for (stave, _), members in groups.items():
            beamed = sorted((first_notes[id(chord)] for chord in members
                             if first_notes[id(chord)]["staff"] == stave - 1), key=lambda n: Fraction(n["onset"]))
            for index, note in enumerate(beamed if len(beamed) > 1 else []):
                note["beams"] = {"1": "begin" if index == 0 else "end" if index == len(beamed) - 1 else "continue"}
        for chord in system["chords"]:
            for kind, placement in chord["marks"]:
                (fermatas if kind == "fermata" else articulations).append(
                    (first_notes[id(chord)], kind, placement))
            if chord["trill"]:
                trills.append(first_notes[id(chord)])
        # Arpeggios, each with the one it goes on into: the chord at the same onset a stave below or above.
        for chord in system["chords"]:
            if chord["arpeggio"] is None:
                continue
            linked = None
            if chord["arpeggio"]:
                partners = [other for other in system["chords"]
                            if other["stave"] == chord["stave"] + chord["arpeggio"] and other["measure"] ==
                            chord["measure"] and other["onset"] == chord["onset"] and other["arpeggio"] is not None]
                if not partners:
                    raise ExpectedError(f"{expected_path}: an arpeggio linked to no arpeggio on the stave beside it")
                linked = first_notes[id(partners[0])]
            arpeggios.append((first_notes[id(chord)], linked))
    for number, note in enumerate(notes):
        note["id"] = f"n{number}"
    truth = {
        "format": 1, "page_id": page_id, "split": "fixture", "engraver": "lilypond", "seed": 0,
        "width_px": width, "height_px": height, "dpi": 300, "staff_count": staff_count,
        "parts": [{"name": "Music", "staves": staff_count, "first_staff": 0}],
        "measures": measures, "notes": notes,
        "dynamics": [], "hairpins": [], "slurs": [], "texts": [], "pedals": [],
        "trills": [{"note": note["id"]} for note in trills],
        "fermatas": [{"note": note["id"], "placement": placement} for note, _, placement in fermatas],
        "articulations": [{"note": note["id"], "kind": kind, "placement": placement}
                          for note, kind, placement in articulations],
        "segno_coda": jumps, "measure_repeats": [], "octave_lines": []}
    # Arpeggios are an engraved pages' extra the scorer does not compare; pages without any leave the key out.
    if arpeggios:
        truth["arpeggios"] = [{"note": note["id"], "linked": linked["id"] if linked else None}
                              for note, linked in arpeggios]
    return truth


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        truth = truth_of(argv[0], argv[1])
    except (OSError, ValueError, KeyError, IndexError, ExpectedError) as error:
        print(f"expected_truth: {error}", file=sys.stderr)
        return 2
    with open(argv[2], "w", encoding="utf-8") as stream:
        stream.write(json.dumps(truth, indent=1, sort_keys=False) + "\n")
    print(f"{argv[2]}: {len(truth['measures'])} measures, {len(truth['notes'])} notes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
