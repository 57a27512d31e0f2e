"""Small scores for the scorer's tests, written both as MusicXML and as page truth.

A score is a list of measures; each measure lists its notes with exact onsets and durations. The two
writers are independent: `to_truth` writes fractions, `to_musicxml` writes divisions, backups and
forwards the way an exporter does, so a reader fault shows as a figure below 1.0.
"""

import copy
from fractions import Fraction as F

CLEF_G = {"sign": "G", "line": 2, "octave": 0}
CLEF_F = {"sign": "F", "line": 4, "octave": 0}


def note(staff, onset, duration, pitch=None, voice=1, **extra):
    """A note ("C4", "Eb5", "F#3") or a rest (pitch None) with optional fields of the truth note."""
    item = {"staff": staff, "voice": voice, "onset": F(onset), "duration": F(duration),
            "pitch": _pitch(pitch) if pitch else None, "chord": False, "grace": False, "tie": [],
            "beams": {}, "tuplet": None, "measure_rest": False, "lyrics": [], "slur": None}
    item.update(extra)
    return item


def _pitch(text):
    alter = text.count("#") - text.count("b", 1)
    return {"step": text[0], "alter": alter, "octave": int(text[-1])}


def measure(notes, length="1", clefs=(CLEF_G, CLEF_F), key=0, time=("4", 4), **extra):
    item = {"length": F(length), "clefs": list(clefs), "key": key, "time": time, "notes": notes,
            "clef_changes": [], "dynamics": [], "wedges": [], "multi_rest": 0, "ending": None, "octaves": [],
            "pedals": [], "repeats": []}
    item.update(extra)
    return item


def base_score():
    """Two staves, four measures: chords, two voices, a triplet, a grace note, ties, beams, a slur,
    lyrics, a dynamics mark and an sfz, a hairpin, a clef change, rests, a first ending over the last two
    measures, an 8va line over the third, a pedal bracket with a change on the lower staff over the first two
    measures, and a measure repeat on the lower staff in the third."""
    m1 = [
        note(0, 0, "1/8", "C5", beams={"1": "begin"}, slur="start", lyrics=[_lyric(1, "la", "begin")]),
        note(0, "1/8", "1/8", "D5", beams={"1": "continue"}, lyrics=[_lyric(1, "lo", "end")]),
        note(0, "1/4", "1/8", "E5", beams={"1": "continue"}),
        note(0, "3/8", "1/8", "F5", beams={"1": "end"}, slur="stop"),
        note(0, "1/2", "1/2", "G5", tie=["start"]),
        note(1, 0, "1/2", "C3"),
        note(1, 0, "1/2", "E3", chord=True),
        note(1, 0, "1/2", "G3", chord=True),
        note(1, "1/2", "1/4", None),
        note(1, "3/4", "1/4", "A2"),
    ]
    m2 = [
        note(0, 0, "1/4", "G5", tie=["stop"]),
        note(0, "1/4", "1/12", "A5", tuplet={"actual": 3, "normal": 2}, beams={"1": "begin"}),
        note(0, "1/3", "1/12", "G5", tuplet={"actual": 3, "normal": 2}, beams={"1": "continue"}),
        note(0, "5/12", "1/12", "F5", tuplet={"actual": 3, "normal": 2}, beams={"1": "end"}),
        note(0, "1/2", "0", "F#5", grace=True),
        note(0, "1/2", "1/2", "E5", voice=1),
        note(0, "1/2", "1/4", "C5", voice=2),
        note(0, "3/4", "1/4", "B4", voice=2),
        note(1, 0, "1/2", "F3"),
        note(1, "1/2", "1/2", "B3"),
    ]
    m3 = [
        note(0, 0, "1", "C5", lyrics=[_lyric(1, "sing", "single")]),
        note(1, 0, "1/2", "C3"),
        note(1, "1/2", "1/2", "G3"),
    ]
    m4 = [
        note(0, 0, "1", None, measure_rest=True),
        note(1, 0, "1/2", "E4"),
        note(1, "1/2", "1/2", "C4"),
    ]
    return [
        measure(m1, dynamics=[("mf", 0, F(0))], wedges=[("crescendo", 0, (0, F(1, 2)), (1, F(1, 2)))],
                pedals=[("start", 1, F(0)), ("stop", 1, F(1, 2)), ("start", 1, F(1, 2))]),
        measure(m2, pedals=[("stop", 1, F(3, 4))]),
        measure(m3, clef_changes=[(1, F(1, 2), CLEF_G)], ending={"number": "1", "type": "start"},
                octaves=[("down", 0, (2, F(0)), (2, F(1)))], dynamics=[("sfz", 1, F(1, 2))], repeats=[1]),
        measure(m4, clefs=(CLEF_G, CLEF_G), ending={"number": "1", "type": "stop"}),
    ]


def _lyric(verse, text, syllabic):
    return {"verse": verse, "text": text, "syllabic": syllabic, "extend": False}


def clone(score):
    return copy.deepcopy(score)


# ---------------------------------------------------------------------------------------------
# Truth


def _fraction(value):
    value = F(value)
    return str(value.numerator) if value.denominator == 1 else f"{value.numerator}/{value.denominator}"


def to_truth(score, staff_count=2):
    measures, notes, dynamics, hairpins, slurs, octave_lines, pedals, repeats = [], [], [], [], [], [], [], []
    for index, bar in enumerate(score):
        staves = []
        for staff in range(staff_count):
            changes = [{"onset": _fraction(onset), "clef": clef}
                       for s, onset, clef in bar["clef_changes"] if s == staff]
            staves.append({"clef": bar["clefs"][staff], "key": bar["key"],
                           "time": {"beats": bar["time"][0], "beat_type": bar["time"][1], "symbol": "normal"},
                           "changes": changes})
        measures.append({"number": str(index + 1), "length": _fraction(bar["length"]), "pickup": False,
                         "multi_rest": bar["multi_rest"], "in_multi_rest": bar.get("in_multi_rest", False),
                         "staves": staves, "barline_left": None, "barline_right": "regular",
                         "ending": dict(bar["ending"]) if bar["ending"] else None})
        ordered = sorted(bar["notes"], key=lambda n: (n["staff"], n["onset"]))
        for item in ordered:
            entry = {key: value for key, value in item.items() if key != "slur"}
            entry.update(id=f"n{len(notes)}", measure=index, onset=_fraction(item["onset"]),
                         duration=_fraction(item["duration"]))
            notes.append(entry)
            if item["slur"] == "start":
                slurs.append({"start": entry["id"], "stop": None})
            elif item["slur"] == "stop":
                slurs[-1]["stop"] = entry["id"]
        for kind, staff, onset in bar["dynamics"]:
            dynamics.append({"kind": kind, "staff": staff, "measure": index, "onset": _fraction(onset)})
        for kind, staff, start, stop in bar["wedges"]:
            hairpins.append({"kind": kind, "staff": staff,
                             "start": {"measure": start[0], "onset": _fraction(start[1])},
                             "stop": {"measure": stop[0], "onset": _fraction(stop[1])}})
        for kind, staff, start, stop in bar["octaves"]:
            octave_lines.append({"size": 8, "type": kind, "staff": staff,
                                 "start": {"measure": start[0], "onset": _fraction(start[1])},
                                 "stop": {"measure": stop[0], "onset": _fraction(stop[1])}})
        for kind, staff, onset in bar["pedals"]:
            pedals.append({"type": kind, "staff": staff, "measure": index, "onset": _fraction(onset)})
        repeats.extend({"staff": staff, "measure": index} for staff in bar["repeats"])
    return {"format": 1, "page_id": "fixture-test", "staff_count": staff_count,
            "parts": [{"name": "Piano", "staves": staff_count, "first_staff": 0}],
            "measures": measures, "notes": notes, "dynamics": dynamics, "hairpins": hairpins,
            "slurs": slurs, "texts": [], "pedals": pedals, "measure_repeats": repeats,
            "octave_lines": octave_lines}


# ---------------------------------------------------------------------------------------------
# MusicXML


def to_musicxml(score, divisions=24, staff_count=2, split_parts=False, voice_numbers=None, repeat_stops="end"):
    """MusicXML of the score: one part of `staff_count` staves, or one part per staff.

    `divisions` is one number, or one per measure (a new <divisions> is written where it changes);
    `voice_numbers` renumbers voices: {(staff, voice): written voice}. A measure repeat's stop is written at
    the end of its measure (`repeat_stops` "end") or at the start of the next one ("next"). A pedal stop and
    start at one place are written as one change."""
    voice_numbers = voice_numbers or {}
    if isinstance(divisions, int):
        divisions = [divisions] * len(score)
    groups = [[staff] for staff in range(staff_count)] if split_parts else [list(range(staff_count))]
    part_list = "".join(f'<score-part id="P{i + 1}"><part-name>P{i + 1}</part-name></score-part>'
                        for i in range(len(groups)))
    parts = "".join(_part(score, f"P{i + 1}", staves, divisions, voice_numbers, repeat_stops)
                    for i, staves in enumerate(groups))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<score-partwise version="3.1">'
            f"<part-list>{part_list}</part-list>{parts}</score-partwise>\n")


def _part(score, part_id, staves, divisions, voice_numbers, repeat_stops):
    out = [f'<part id="{part_id}">']
    for index, bar in enumerate(score):
        out.append(f'<measure number="{index + 1}">')
        previous = score[index - 1] if index else None
        new_divisions = divisions[index] if index == 0 or divisions[index] != divisions[index - 1] else None
        ending = bar["ending"]
        if ending and ending["type"].startswith("start"):
            out.append(f'<barline location="left"><ending number="{ending["number"]}" type="start"/></barline>')
        out.append(_attributes(bar, previous, staves, new_divisions, index == 0, repeat_stops == "next"))
        divisions_here = divisions[index]
        position = F(0)

        def move_to(target):
            nonlocal position
            if target > position:
                out.append(f"<forward><duration>{_div(target - position, divisions_here)}</duration></forward>")
            elif target < position:
                out.append(f"<backup><duration>{_div(position - target, divisions_here)}</duration></backup>")
            position = target

        for local, staff in enumerate(staves):
            for kind, dyn_staff, onset in bar["dynamics"]:
                if dyn_staff == staff:
                    move_to(onset)
                    out.append(f'<direction><direction-type><dynamics><{kind}/></dynamics></direction-type>'
                               f"<staff>{local + 1}</staff></direction>")
            for onset, kind in _pedal_marks(bar, staff):
                move_to(onset)
                out.append(f'<direction placement="below"><direction-type><pedal type="{kind}" line="yes"/>'
                           f"</direction-type><staff>{local + 1}</staff></direction>")
            for kind, wedge_staff, start, stop in _wedges_here(score, index):
                if wedge_staff != staff:
                    continue
                if start[0] == index:
                    move_to(start[1])
                    out.append(f'<direction><direction-type><wedge type="{kind}"/></direction-type>'
                               f"<staff>{local + 1}</staff></direction>")
                if stop[0] == index:
                    # Placed through an offset from the measure start, as some writers do.
                    move_to(F(0))
                    out.append(f'<direction><direction-type><wedge type="stop"/></direction-type>'
                               f"<offset>{_div(stop[1], divisions_here)}</offset><staff>{local + 1}</staff></direction>")
            for kind, octave_staff, start, stop in _octaves_here(score, index):
                if octave_staff != staff:
                    continue
                if start[0] == index:
                    move_to(start[1])
                    out.append(f'<direction><direction-type><octave-shift type="{kind}" size="8"/></direction-type>'
                               f"<staff>{local + 1}</staff></direction>")
                if stop[0] == index:
                    move_to(stop[1])
                    out.append(f'<direction><direction-type><octave-shift type="stop" size="8"/></direction-type>'
                               f"<staff>{local + 1}</staff></direction>")
            for voice in sorted({n["voice"] for n in bar["notes"] if n["staff"] == staff}):
                stream = [n for n in bar["notes"] if n["staff"] == staff and n["voice"] == voice]
                for item in stream:
                    if not item["chord"]:
                        move_to(item["onset"])
                    out.append(_note(item, local + 1, voice_numbers.get((staff, voice), voice), divisions_here))
                    if not item["chord"] and not item["grace"]:
                        position += item["duration"]
            for change_staff, onset, clef in bar["clef_changes"]:
                if change_staff == staff:
                    move_to(onset)
                    out.append(f"<attributes>{_clef(clef, local + 1)}</attributes>")
        if position < bar["length"]:
            move_to(bar["length"])
        if repeat_stops == "end":
            out.append(_measure_repeats(bar, staves, "stop"))
        if ending and ending["type"] != "start":
            stop = ending["type"].replace("start-", "")
            out.append(f'<barline location="right"><ending number="{ending["number"]}" type="{stop}"/></barline>')
        out.append("</measure>")
    out.append("</part>")
    return "".join(out)


def _pedal_marks(bar, staff):
    """(onset, type) of the staff's pedal marks in onset order; a stop and a start at one onset are a change."""
    marks = {}
    for kind, pedal_staff, onset in bar["pedals"]:
        if pedal_staff == staff:
            marks.setdefault(F(onset), set()).add(kind)
    return [(onset, "change" if kinds == {"start", "stop"} else kinds.pop()) for onset, kinds in sorted(marks.items())]


def _repeat_styles(bar, staves, kind):
    """The measure-style elements that start or stop the bar's measure repeats."""
    return "".join(f'<measure-style number="{local + 1}"><measure-repeat type="{kind}">'
                   f'{"1" if kind == "start" else ""}</measure-repeat></measure-style>'
                   for local, staff in enumerate(staves) if staff in bar["repeats"])


def _measure_repeats(bar, staves, kind):
    """The bar's measure-repeat starts or stops in an attributes element of their own ("" when none)."""
    styles = _repeat_styles(bar, staves, kind)
    return f"<attributes>{styles}</attributes>" if styles else ""


def _wedges_here(score, index):
    for bar in score:
        for wedge in bar["wedges"]:
            if wedge[2][0] == index or wedge[3][0] == index:
                yield wedge


def _octaves_here(score, index):
    for bar in score:
        for line in bar["octaves"]:
            if line[2][0] == index or line[3][0] == index:
                yield line


def _attributes(bar, previous, staves, divisions, first, stop_previous_repeats):
    parts = []
    if divisions:
        parts.append(f"<divisions>{divisions}</divisions>")
    if first or bar["key"] != previous["key"]:
        parts.append(f"<key><fifths>{bar['key']}</fifths></key>")
    if first or bar["time"] != previous["time"]:
        parts.append(f"<time><beats>{bar['time'][0]}</beats><beat-type>{bar['time'][1]}</beat-type></time>")
    if first and len(staves) > 1:
        parts.append(f"<staves>{len(staves)}</staves>")
    for local, staff in enumerate(staves):
        in_force = _clef_in_force(previous, staff) if previous else None
        if first or bar["clefs"][staff] != in_force:
            parts.append(_clef(bar["clefs"][staff], local + 1))
    if bar["multi_rest"] > 1:
        parts.append(f"<measure-style><multiple-rest>{bar['multi_rest']}</multiple-rest></measure-style>")
    if stop_previous_repeats and previous:
        parts.append(_repeat_styles(previous, staves, "stop"))
    parts.append(_repeat_styles(bar, staves, "start"))
    parts = [part for part in parts if part]
    return f"<attributes>{''.join(parts)}</attributes>" if parts else ""


def _clef_in_force(bar, staff):
    clef = bar["clefs"][staff]
    for change_staff, _, changed in bar["clef_changes"]:
        if change_staff == staff:
            clef = changed
    return clef


def _clef(clef, number):
    octave = f"<clef-octave-change>{clef['octave']}</clef-octave-change>" if clef["octave"] else ""
    return f'<clef number="{number}"><sign>{clef["sign"]}</sign><line>{clef["line"]}</line>{octave}</clef>'


def _div(value, divisions):
    amount = F(value) * 4 * divisions
    assert amount.denominator == 1, f"{value} does not fit divisions {divisions}"
    return amount.numerator


def _note(item, staff, voice, divisions):
    parts = []
    if item["grace"]:
        parts.append("<grace/>")
    if item["chord"]:
        parts.append("<chord/>")
    if item["pitch"] is None:
        parts.append('<rest measure="yes"/>' if item["measure_rest"] else "<rest/>")
    else:
        pitch = item["pitch"]
        alter = f"<alter>{pitch['alter']}</alter>" if pitch["alter"] else ""
        parts.append(f"<pitch><step>{pitch['step']}</step>{alter}<octave>{pitch['octave']}</octave></pitch>")
    if not item["grace"]:
        parts.append(f"<duration>{_div(item['duration'], divisions)}</duration>")
    for kind in item["tie"]:
        parts.append(f'<tie type="{kind}"/>')
    parts.append(f"<voice>{voice}</voice>")
    if item["tuplet"]:
        parts.append(f"<time-modification><actual-notes>{item['tuplet']['actual']}</actual-notes>"
                     f"<normal-notes>{item['tuplet']['normal']}</normal-notes></time-modification>")
    parts.append(f"<staff>{staff}</staff>")
    for level, state in item["beams"].items():
        parts.append(f'<beam number="{level}">{state}</beam>')
    notations = [f'<tied type="{kind}"/>' for kind in item["tie"]]
    if item["slur"]:
        notations.append(f'<slur type="{item["slur"]}" number="1"/>')
    if item["tuplet"] and item["tuplet"].get("type"):
        notations.append(f'<tuplet type="{item["tuplet"]["type"]}"/>')
    if notations:
        parts.append(f"<notations>{''.join(notations)}</notations>")
    for lyric in item["lyrics"]:
        parts.append(f'<lyric number="{lyric["verse"]}"><syllabic>{lyric["syllabic"]}</syllabic>'
                     f"<text>{lyric['text']}</text></lyric>")
    return f"<note>{''.join(parts)}</note>"
