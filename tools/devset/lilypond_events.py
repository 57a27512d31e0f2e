"""What LilyPond engraved, from the log our engravers write (see lilypond_input.SCHEME).

Each log line is tab-separated: kind, staff (creation order, top first), LilyPond's internal bar
number, the moment, the position in the measure, a grace flag, then the kind's values:
- note: duration, note name (0 = C), alteration (1/2 = sharp), octave (0 = the octave of middle C)
- rest, mmrest: duration (an mmrest of n bars lasts n bars)
- clef: glyph, position, transposition; key: one alteration a field; time: numerator, denominator

`compare` checks them against the truth per staff and measure.
"""

from collections import Counter
from dataclasses import dataclass, field
from fractions import Fraction
from pathlib import Path

STEPS = "CDEFGAB"


@dataclass
class Engraved:
    events: list = field(default_factory=list)    # (staff, moment, pitch-or-None, duration, grace)
    clefs: dict = field(default_factory=dict)     # staff -> [(moment, (sign, line, octave))]
    keys: dict = field(default_factory=dict)      # staff -> [(moment, fifths)]
    times: dict = field(default_factory=dict)     # staff -> [(moment, (beats, beat_type))]
    bar_starts: set = field(default_factory=set)  # moments at which a bar starts


class LogError(ValueError):
    pass


def _clef(glyph, position, transposition):
    sign = glyph.replace("clefs.", "").split("_")[0]
    sign = "percussion" if sign == "percussion" else sign
    t = int(transposition)
    return sign, int(Fraction(position) / 2 + 3), (t > 0) - (t < 0)


def _fifths(alterations):
    """Fifths of a key from LilyPond's alterations (1/2 a sharp, -1/2 a flat), one per field."""
    values = [Fraction(v) for v in alterations if v.strip()]
    return sum(1 if v > 0 else -1 for v in values if v != 0)


def read_log(path):
    """The engraved events of a log file."""
    engraved = Engraved()
    try:
        lines = Path(path).read_text("utf-8").splitlines()
    except OSError as error:
        raise LogError(f"no engraving log: {error}") from error
    for number, line in enumerate(lines, start=1):
        fields = line.split("\t")
        try:
            kind, staff, _bar, moment, position, grace = fields[:6]
            staff, moment, position = int(staff), Fraction(moment), Fraction(position)
            values = fields[6:]
            bar_start = max(Fraction(0), moment - position)
            if kind in ("note", "rest") and grace == "0":
                engraved.bar_starts.add(bar_start)
            if kind == "note":
                step, alter, octave = int(values[1]), Fraction(values[2]), int(values[3])
                pitch = (STEPS[step], int(alter * 2), octave + 4)   # LilyPond counts alterations in tones
                duration = Fraction(0) if grace == "1" else Fraction(values[0])
                engraved.events.append((staff, moment, pitch, duration, grace == "1"))
            elif kind == "rest":
                engraved.events.append((staff, moment, None, Fraction(values[0]), False))
            elif kind == "mmrest":
                engraved.events.append((staff, moment, "measure-rest", Fraction(values[0]), False))
                engraved.bar_starts.add(bar_start)
            elif kind == "clef":
                engraved.clefs.setdefault(staff, []).append((moment, _clef(*values[:3])))
            elif kind == "key":
                engraved.keys.setdefault(staff, []).append((moment, _fifths(values)))
            elif kind == "time":
                engraved.times.setdefault(staff, []).append((moment, (values[0], int(values[1]))))
        except (ValueError, IndexError) as error:
            raise LogError(f"engraving log line {number} unreadable: {line!r}") from error
    return engraved


def _truth_starts(truth):
    starts, t = [], Fraction(0)
    for measure in truth["measures"]:
        starts.append(t)
        t += Fraction(measure["length"])
    return starts, t


def _pitch_of(note):
    p = note.get("pitch")
    return None if p is None else (p["step"], int(Fraction(str(p.get("alter") or 0))), p["octave"])


def _state_at(timeline, moment):
    """The last value set at or before `moment`."""
    value = None
    for when, v in timeline:
        if when <= moment:
            value = v
    return value


def _truth_clef(clef):
    return clef["sign"], clef["line"], clef.get("octave", 0)


def _truth_time(time):
    return str(time["beats"]), int(time["beat_type"])


def compare(truth, engraved):
    """Reasons why the engraved events are not the truth; empty when they are."""
    starts, end = _truth_starts(truth)
    reasons = []
    expected = {}
    for note in truth["notes"]:
        m = note["measure"]
        onset = starts[m] + Fraction(note["onset"])
        duration = Fraction(note["duration"])
        expected.setdefault((note["staff"], m), Counter())[(onset, _pitch_of(note), duration)] += 1
    found = {}
    for staff, moment, pitch, duration, _grace in engraved.events:
        if pitch == "measure-rest":
            # A multi-measure rest stands for a whole-measure rest in each of its bars.
            t = moment
            while t < moment + duration:
                m = _measure_at(starts, t)
                length = Fraction(truth["measures"][m]["length"]) if m is not None else duration
                found.setdefault((staff, m), Counter())[(t, None, length)] += 1
                t += length
            continue
        m = _measure_at(starts, moment)
        found.setdefault((staff, m), Counter())[(moment, pitch, duration)] += 1
    for key in sorted(set(expected) | set(found), key=lambda k: (k[1] if k[1] is not None else -1, k[0])):
        missing = expected.get(key, Counter()) - found.get(key, Counter())
        extra = found.get(key, Counter()) - expected.get(key, Counter())
        if missing or extra:
            staff, m = key
            reasons.append(f"staff {staff} measure {m}: missing {_show(missing, starts, m)}, "
                           f"extra {_show(extra, starts, m)}")
    if len(reasons) > 20:
        reasons = reasons[:20] + [f"... and {len(reasons) - 20} more"]
    reasons += _compare_attributes(truth, starts, engraved)
    return reasons


def _measure_at(starts, moment):
    index = None
    for i, start in enumerate(starts):
        if start <= moment:
            index = i
    return index


def _show(counter, starts, m):
    if not counter:
        return "nothing"
    base = starts[m] if m is not None else 0
    return ", ".join(f"{'rest' if p is None else ''.join(map(str, p))}@{t - base}/{d}"
                     for (t, p, d) in sorted(counter, key=lambda e: (e[0], str(e[1]))))


def _compare_attributes(truth, starts, engraved):
    """Clef, key and time in force at each measure's start and at each change inside a measure."""
    reasons = []
    checks = (("clef", engraved.clefs, _truth_clef), ("key", engraved.keys, int), ("time", engraved.times, _truth_time))
    for m, measure in enumerate(truth["measures"]):
        for staff, state in enumerate(measure["staves"]):
            points = [(starts[m], state)]
            points += [(starts[m] + Fraction(c["onset"]), c) for c in state.get("changes", [])]
            for name, timelines, convert in checks:
                for moment, where in points:
                    if name not in where:
                        continue
                    want = convert(where[name])
                    got = _state_at(timelines.get(staff, []), moment)
                    if got != want:
                        reasons.append(f"staff {staff} measure {m}: {name} {got} engraved, {want} in the truth")
    return reasons
