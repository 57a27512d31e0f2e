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
measure the barline opens. The long symbols: a chord's "tie" field ties each of its heads to the next note of
its staff and pitch (tie start and stop); "slur" lines give slurs between the chords' first notes, "hairpin"
lines hairpins, "tuplet" lines the notes' tuplet (their durations number-to-normal of the written ones, the
first and last note marked start and stop), "ending" lines the measures' endings, "octave" lines octave
lines (the notes under them an octave off the shown pitch) and "pedal" lines pedal starts and stops (a notch
is a stop and a start). The marks: "dynamic" lines give the dynamics, sf and sfz among them with their own
kind (the scorer counts them apart from the kinds the recogniser files), "pedalmark" lines pedal starts
("Ped.", down) and stops (the release star, up), and "measure-repeat" lines the measures that show a
measure-repeat sign; "ossia" lines are checked and left out (the truth has no ossia staves: the page's
staves and notes are the main ones). Voices, stems, deeper beam levels and boxes are not part of the
expected file and are left out. Run by hand when an expected file changes; the truth files are committed
beside the pages.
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
# The dynamics marks an expected file writes (MusicXML's names); sf and sfz are recognised but not filed.
DYNAMICS = ("pp", "p", "mp", "mf", "f", "ff", "fp", "sf", "sfz")
# A "Ped." mark presses the pedal, a release star lets it go.
PEDAL_MARKS = {"down": "start", "up": "stop"}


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
    """A field after the heads: b<group>, <mark><^|_>, trill, tie or arpeggio[+1|-1] (a rest takes marks only)."""
    if chord["rest"] and not (text[:-1] in MARKS and text[-1:] in SIDES):
        raise ExpectedError(f"a rest takes marks only, not {text!r}")
    if text == "trill" and not chord["trill"]:
        chord["trill"] = True
    elif text == "tie" and not chord["tie"]:
        chord["tie"] = True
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
             "arpeggio": None, "tie": False}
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
                systems.append({"staves": [], "measures": 0, "chords": [], "multi_rests": {}, "jumps": [],
                                "long": [], "marks": []})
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
            elif head in MARK_LINES:
                try:
                    systems[-1]["marks"].append(MARK_LINES[head](words))
                except (ValueError, IndexError, ZeroDivisionError) as error:
                    raise ExpectedError(f"{path}:{number}: {error or 'bad ' + head + ' line'}") from None
            elif head in LONG_LINES:
                try:
                    systems[-1]["long"].append(LONG_LINES[head](words))
                except (ValueError, IndexError, ZeroDivisionError) as error:
                    raise ExpectedError(f"{path}:{number}: {error or 'bad ' + head + ' line'}") from None
            elif head not in ("joins", "change"):
                raise ExpectedError(f"{path}:{number}: unknown line {head}")
            elif head == "change":
                raise ExpectedError(f"{path}:{number}: changes inside a system are not converted")
    return systems


def parse_place(word):
    """ "<measure>:<onset>" as (measure counted in the system, onset in wholes)."""
    measure, onset = word.split(":")
    if int(measure) < 1 or Fraction(onset) < 0:
        raise ValueError(f"bad place {word!r}")
    return int(measure), Fraction(onset)


def parse_span(words, kind, side_words=()):
    """<stave> <from> <to> [side]: the common part of the long-symbol lines."""
    stave = int(words[0])
    start, stop = parse_place(words[1]), parse_place(words[2])
    if stave < 1 or stop < start:
        raise ValueError(f"bad {kind} span")
    return {"kind": kind, "stave": stave, "start": start, "stop": stop}


def parse_slur(words):
    if len(words) != 5 or words[4] not in ("above", "below"):
        raise ValueError("expected slur <stave> <measure>:<onset> <measure>:<onset> <above|below>")
    return parse_span(words[1:4], "slur")


def parse_hairpin(words):
    if len(words) != 6 or words[1] not in ("cresc", "dim") or words[5] not in ("above", "below"):
        raise ValueError("expected hairpin <cresc|dim> <stave> <measure>:<onset> <measure>:<onset> <above|below>")
    item = parse_span(words[2:5], "hairpin")
    item["crescendo"] = words[1] == "cresc"
    return item


def parse_tuplet(words):
    if len(words) not in (6, 7) or words[5] not in ("above", "below") or words[6:] not in ([], ["bracket"]):
        raise ValueError("expected tuplet <stave> <number> <measure>:<onset> <measure>:<onset> <above|below> "
                         "[bracket]")
    item = parse_span([words[1], words[3], words[4]], "tuplet")
    item["number"] = int(words[2])
    if not 2 <= item["number"] <= 10:
        raise ValueError("a tuplet number is 2..10")
    return item


def parse_ending(words):
    if len(words) not in (4, 5) or words[4:] not in ([], ["closed"]):
        raise ValueError("expected ending <numbers> <first measure> <last measure> [closed]")
    numbers = sorted({int(number) for number in words[1].split(",")})
    first, last = int(words[2]), int(words[3])
    if not numbers or numbers[0] < 1 or first < 1 or last < first:
        raise ValueError("bad ending")
    return {"kind": "ending", "numbers": numbers, "first": first, "last": last, "closed": len(words) == 5}


def parse_octave(words):
    if len(words) != 5 or words[1] not in ("8va", "8vb"):
        raise ValueError("expected octave <8va|8vb> <stave> <measure>:<onset> <measure>:<onset>")
    item = parse_span(words[2:5], "octave")
    item["shift"] = 1 if words[1] == "8va" else -1
    return item


def parse_pedal(words):
    if len(words) < 4 or (len(words) > 4 and words[4] != "notch") or len(words) == 5:
        raise ValueError("expected pedal <stave> <measure>:<onset> <measure>:<onset> [notch <measure>:<onset>...]")
    item = parse_span(words[1:4], "pedal")
    item["notches"] = [parse_place(word) for word in words[5:]]
    if any(not item["start"] < notch < item["stop"] for notch in item["notches"]):
        raise ValueError("a pedal notch lies outside its bracket")
    return item


LONG_LINES = {"slur": parse_slur, "hairpin": parse_hairpin, "tuplet": parse_tuplet, "ending": parse_ending,
              "octave": parse_octave, "pedal": parse_pedal}


def parse_dynamic(words):
    if len(words) != 5 or words[1] not in DYNAMICS or words[4] not in ("above", "below"):
        raise ValueError("expected dynamic <" + "|".join(DYNAMICS) + "> <stave> <measure>:<onset> <above|below>")
    stave = int(words[2])
    if stave < 1:
        raise ValueError("bad dynamic stave")
    return {"kind": "dynamic", "mark": words[1], "stave": stave, "place": parse_place(words[3])}


def parse_pedal_mark(words):
    if len(words) != 4 or words[1] not in PEDAL_MARKS:
        raise ValueError("expected pedalmark <down|up> <stave> <measure>:<onset>")
    stave = int(words[2])
    if stave < 1:
        raise ValueError("bad pedal mark stave")
    return {"kind": "pedalmark", "type": PEDAL_MARKS[words[1]], "stave": stave, "place": parse_place(words[3])}


def parse_measure_repeat(words):
    if len(words) != 3:
        raise ValueError("expected measure-repeat <stave> <measure>")
    stave, measure = int(words[1]), int(words[2])
    if stave < 1 or measure < 1:
        raise ValueError("bad measure repeat")
    return {"kind": "measure-repeat", "stave": stave, "measure": measure}


def parse_ossia(words):
    if len(words) != 4:
        raise ValueError("expected ossia <stave> <first measure> <last measure>")
    stave, first, last = int(words[1]), int(words[2]), int(words[3])
    if stave < 1 or first < 1 or last < first:
        raise ValueError("bad ossia")
    return {"kind": "ossia", "stave": stave, "first": first, "last": last}


MARK_LINES = {"dynamic": parse_dynamic, "pedalmark": parse_pedal_mark, "measure-repeat": parse_measure_repeat,
              "ossia": parse_ossia}


def mark_entry(path, item, system, index_of, dynamics, pedals, measure_repeats):
    """One mark line of a system as truth entries: a dynamic or pedal mark at a chord of its stave, a measure
    repeat in a measure of its stave without chords, an ossia over measures of the system (checked only)."""
    kind = item["kind"]
    if item["stave"] > len(system["staves"]):
        raise ExpectedError(f"{path}: a {kind} on a stave the system does not hold")
    staff = item["stave"] - 1
    if kind == "ossia":
        if item["last"] not in index_of:
            raise ExpectedError(f"{path}: an ossia past the barlines")
        return
    if kind == "measure-repeat":
        if item["measure"] not in index_of:
            raise ExpectedError(f"{path}: a measure repeat past the barlines")
        if any(chord["stave"] == item["stave"] and chord["measure"] == item["measure"] for chord in system["chords"]):
            raise ExpectedError(f"{path}: a measure repeat in a measure with chords")
        measure_repeats.append({"staff": staff, "measure": index_of[item["measure"]]})
        return
    measure, onset = item["place"]
    if not any(chord["stave"] == item["stave"] and not chord["grace"] and (chord["measure"], chord["onset"]) ==
               (measure, onset) for chord in system["chords"]):
        raise ExpectedError(f"{path}: a {kind} with no chord on stave {item['stave']} at {measure}:{onset}")
    at = {"measure": index_of[measure], "onset": fraction_text(onset)}
    if kind == "dynamic":
        dynamics.append({"kind": item["mark"], "staff": staff, **at})
    else:
        pedals.append({"type": item["type"], "staff": staff, **at})


def tuplet_normal(number):
    """The normal count of a tuplet: the largest power of two below its number (3:2, 5:4, 6:4, 7:4)."""
    normal = 1
    while normal * 2 < number:
        normal *= 2
    return normal


def key_alter(fifths, step):
    if fifths > 0 and step in SHARP_ORDER[:fifths]:
        return 1
    if fifths < 0 and step in FLAT_ORDER[:-fifths]:
        return -1
    return 0


def duration(value, dots):
    base = Fraction(1, 2 ** (value - 2))
    return base * (2 - Fraction(1, 2 ** dots))


def chord_duration(chord):
    """The chord's duration: its note value with dots, number-to-normal of it inside a tuplet."""
    value = duration(chord["value"], chord["dots"])
    if chord["tuplet"]:
        number, normal = chord["tuplet"]["actual"], chord["tuplet"]["normal"]
        value = value * normal / number
    return value


def tuplet_entry(chord):
    if not chord["tuplet"]:
        return None
    entry = {"actual": chord["tuplet"]["actual"], "normal": chord["tuplet"]["normal"]}
    return entry


def mark_long_chords(path, system):
    """Gives each chord its tuplet (number, normal, first or last) and its octave shift."""
    for chord in system["chords"]:
        chord.update(tuplet=None, shift=0)
    for item in system["long"]:
        if item["kind"] not in ("tuplet", "octave"):
            continue
        inside = [chord for chord in system["chords"] if chord["stave"] == item["stave"] and not chord["grace"]
                  and item["start"] <= (chord["measure"], chord["onset"]) <= item["stop"]]
        if item["kind"] == "octave":
            for chord in inside:
                if (chord["measure"], chord["onset"]) < item["stop"]:
                    chord["shift"] = item["shift"]
            continue
        places = {(chord["measure"], chord["onset"]) for chord in inside}
        if item["start"] not in places or item["stop"] not in places:
            raise ExpectedError(f"{path}: a tuplet's first or last chord is not in its measure")
        for chord in inside:
            if chord["tuplet"]:
                raise ExpectedError(f"{path}: a chord in two tuplets")
            chord["tuplet"] = {"actual": item["number"], "normal": tuplet_normal(item["number"]),
                               "place": (chord["measure"], chord["onset"]), "item": item}


def chord_at(path, system, stave, place, first_notes):
    """The first note of the main chord of a stave at a measure and onset of the system."""
    for chord in system["chords"]:
        if chord["stave"] == stave and not chord["grace"] and (chord["measure"], chord["onset"]) == place:
            return first_notes[id(chord)]
    raise ExpectedError(f"{path}: no chord on stave {stave} at {place[0]}:{place[1]}")


def long_symbol(path, item, system, index_of, measures, first_notes, slurs, hairpins, octave_lines, pedals):
    """One long-symbol line of a system as truth entries."""
    def at(place):
        measure, onset = place
        if measure not in index_of:
            raise ExpectedError(f"{path}: a {item['kind']} in measure {measure} past the barlines")
        return {"measure": index_of[measure], "onset": fraction_text(onset)}

    kind = item["kind"]
    if kind == "ending":
        numbers = ", ".join(str(number) for number in item["numbers"])
        end = "stop" if item["closed"] else "discontinue"
        if item["last"] not in index_of:
            raise ExpectedError(f"{path}: an ending past the barlines")
        first, last = index_of[item["first"]], index_of[item["last"]]
        if first == last:
            measures[first]["ending"] = {"number": numbers, "type": "start-" + end}
        else:
            measures[first]["ending"] = {"number": numbers, "type": "start"}
            measures[last]["ending"] = {"number": numbers, "type": end}
        return
    staff = item["stave"] - 1
    if staff >= len(system["staves"]):
        raise ExpectedError(f"{path}: a {kind} on a stave the system does not hold")
    if kind == "slur":
        slurs.append((chord_at(path, system, item["stave"], item["start"], first_notes),
                      chord_at(path, system, item["stave"], item["stop"], first_notes)))
    elif kind == "hairpin":
        hairpins.append({"kind": "crescendo" if item["crescendo"] else "diminuendo", "staff": staff,
                         "start": at(item["start"]), "stop": at(item["stop"])})
    elif kind == "octave":
        octave_lines.append({"size": 8, "type": "down" if item["shift"] > 0 else "up", "staff": staff,
                             "start": at(item["start"]), "stop": at(item["stop"])})
    elif kind == "pedal":
        pedals.append({"type": "start", "staff": staff, **at(item["start"])})
        for notch in item["notches"]:
            pedals.append({"type": "stop", "staff": staff, **at(notch)})
            pedals.append({"type": "start", "staff": staff, **at(notch)})
        pedals.append({"type": "stop", "staff": staff, **at(item["stop"])})
    elif kind == "tuplet":
        # The first and last chords' notes carry the tuplet's start and stop.
        for chord in system["chords"]:
            tuplet = chord.get("tuplet")
            if tuplet and tuplet["item"] is item and id(chord) in first_notes:
                if tuplet["place"] == item["start"]:
                    first_notes[id(chord)]["tuplet"]["type"] = "start"
                if tuplet["place"] == item["stop"]:
                    first_notes[id(chord)]["tuplet"]["type"] = "stop"


def tie_notes(path, notes, tied, measures):
    """Each tied note's tie start, and the tie stop of the next note of its staff and pitch."""
    starts, total = [], Fraction(0)
    for measure in measures:
        starts.append(total)
        total += Fraction(measure["length"])

    def when(note):
        return starts[note["measure"]] + Fraction(note["onset"])

    for note in tied:
        later = [other for other in notes if other["staff"] == note["staff"] and other["pitch"] == note["pitch"]
                 and not other["grace"] and when(other) > when(note)]
        if not later:
            raise ExpectedError(f"{path}: a tie with no note after it on its staff and pitch")
        partner = min(later, key=when)
        note["tie"] = sorted(set(note["tie"]) | {"start"}, key=("start", "stop").index)
        partner["tie"] = sorted(set(partner["tie"]) | {"stop"}, key=("start", "stop").index)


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
    slurs, hairpins, octave_lines, pedals, tied = [], [], [], [], []
    dynamics, measure_repeats = [], []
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
        mark_long_chords(expected_path, system)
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
                    "duration": fraction_text(chord_duration(chord)), "pitch": None,
                    "chord": False, "grace": False, "dots": chord["dots"], "accidental": None, "tie": [],
                    "beams": {}, "tuplet": tuplet_entry(chord), "measure_rest": False, "lyrics": []})
                first_notes[id(chord)] = notes[-1]
                continue
            diatonic = CLEFS[clef][1] + position - BOTTOM_LINE
            # Under an octave line the note sounds an octave off the place where it is shown.
            step, octave = STEPS[diatonic % 7], diatonic // 7 + chord["shift"]
            if mark:
                altered[(measure, staff, diatonic)] = ACCIDENTALS[mark][0]
            alter = altered.get((measure, staff, diatonic), key_alter(key, step))
            notes.append({
                "id": "", "measure": measure, "staff": staff, "voice": 1,
                "onset": fraction_text(chord["onset"]),
                "duration": "0" if chord["grace"] else fraction_text(chord_duration(chord)),
                "pitch": {"step": step, "alter": alter, "octave": octave},
                "chord": (id(chord), staff) in started, "grace": chord["grace"], "dots": chord["dots"],
                "accidental": ACCIDENTALS[mark][1] if mark else None,
                "tie": [], "beams": {}, "tuplet": tuplet_entry(chord), "measure_rest": False, "lyrics": []})
            if chord["tie"]:
                tied.append(notes[-1])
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
        # The dynamics, pedal marks and measure repeats of the system, in the order written.
        for item in system["marks"]:
            mark_entry(expected_path, item, system, index_of, dynamics, pedals, measure_repeats)
        # The long symbols of the system, in the measures of the page.
        for item in system["long"]:
            long_symbol(expected_path, item, system, index_of, measures, first_notes,
                        slurs, hairpins, octave_lines, pedals)
    for number, note in enumerate(notes):
        note["id"] = f"n{number}"
    tie_notes(expected_path, notes, tied, measures)
    truth = {
        "format": 1, "page_id": page_id, "split": "fixture", "engraver": "lilypond", "seed": 0,
        "width_px": width, "height_px": height, "dpi": 300, "staff_count": staff_count,
        "parts": [{"name": "Music", "staves": staff_count, "first_staff": 0}],
        "measures": measures, "notes": notes,
        "dynamics": dynamics, "hairpins": hairpins,
        "slurs": [{"start": start["id"], "stop": stop["id"]} for start, stop in slurs], "texts": [],
        "pedals": pedals,
        "trills": [{"note": note["id"]} for note in trills],
        "fermatas": [{"note": note["id"], "placement": placement} for note, _, placement in fermatas],
        "articulations": [{"note": note["id"], "kind": kind, "placement": placement}
                          for note, kind, placement in articulations],
        "segno_coda": jumps, "measure_repeats": measure_repeats, "octave_lines": octave_lines}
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
