"""The music part of a page's truth JSON, and the page's own MusicXML cut from the score.

Boxes and staff lines come from engraving; the driver fills them in. Keys follow the shared truth format in
a fixed order, so `page_json` is byte-stable.
"""

import json

from music import frac_str, note_value
from musicxml_writer import score_to_musicxml

DPI = 300


def page_measures(score, page):
    return [index for system in score.pages[page] for index in system]


def _clef(clef):
    return {"sign": clef.sign, "line": clef.line, "octave": clef.octave}


def _time(time):
    return {"beats": str(time.beats), "beat_type": time.beat_type, "symbol": time.symbol}


def _at(local, index, onset):
    return {"measure": local[index], "onset": frac_str(onset)}


def page_truth(score, page, page_id, split, engraver, page_seed):
    """The truth dict of one planned page (without boxes and staff lines)."""
    indices = page_measures(score, page)
    local = {index: position for position, index in enumerate(indices)}
    width, height = score.style.page_px
    truth = {
        "format": 1,
        "page_id": page_id,
        "split": split,
        "engraver": engraver,
        "seed": page_seed,
        "width_px": width,
        "height_px": height,
        "dpi": DPI,
        "staff_count": score.staff_count,
        "parts": [{"name": p.name, "staves": p.staves, "first_staff": p.first_staff} for p in score.parts],
        "systems": [{"first_measure": local[system[0]], "measure_count": len(system), "staff_lines": [],
                     "staff_x": []} for system in score.pages[page]],
        "measures": [_measure(score.measures[index], score.staff_count) for index in indices],
    }
    notes, ids = _notes(score, indices, local)
    truth["notes"] = notes
    directions = [(local[i], d) for i in indices for d in score.measures[i].directions]
    directions.sort(key=lambda item: (item[0], item[1].staff, item[1].onset))
    truth["dynamics"] = [{"kind": d.value, "staff": d.staff, "measure": m, "onset": frac_str(d.onset)}
                         for m, d in directions if d.kind == "dynamics"]
    truth["hairpins"] = [{"kind": h.kind, "staff": h.staff, "start": _at(local, *h.start),
                          "stop": _at(local, *h.stop)}
                         for h in score.hairpins if h.start[0] in local and h.stop[0] in local]
    truth["slurs"] = [{"start": ids[id(s.start)], "stop": ids[id(s.stop)]} for s in score.slurs
                      if id(s.start) in ids and id(s.stop) in ids]
    truth["texts"] = _texts(score, page, indices, directions)
    truth["pedals"] = [{"type": d.value, "staff": d.staff, "measure": m, "onset": frac_str(d.onset)}
                       for m, d in directions if d.kind == "pedal"]
    events = [e for i in indices for e in score.measures[i].events]
    truth["trills"] = [{"note": ids[id(e)]} for e in events if e.trill]
    truth["fermatas"] = [{"note": ids[id(e)]} for e in events if e.fermata]
    truth["articulations"] = [{"note": ids[id(e)], "kind": kind} for e in events for kind in e.articulations]
    truth["segno_coda"] = [{"kind": d.kind, "measure": m} for m, d in directions if d.kind in ("segno", "coda")]
    # Repeated bars are engraved with their notes written out (neither engraver draws the sign from
    # MusicXML), so no page shows a measure-repeat sign.
    truth["measure_repeats"] = []
    truth["octave_lines"] = [{"size": o.size, "type": o.type, "staff": o.staff, "start": _at(local, *o.start),
                              "stop": _at(local, *o.stop)}
                             for o in score.octave_lines if o.start[0] in local and o.stop[0] in local]
    truth["boxes"] = {"clean": [], "degraded": []}
    return truth


def _measure(measure, staff_count):
    staves = []
    for staff in range(staff_count):
        changes = [{"onset": frac_str(onset), "clef": _clef(clef)}
                   for s, onset, clef in sorted(measure.clef_changes, key=lambda c: c[1]) if s == staff]
        staves.append({"clef": _clef(measure.clefs[staff]), "key": measure.key, "time": _time(measure.time),
                       "changes": changes})
    return {
        "number": measure.number,
        "length": frac_str(measure.length),
        "pickup": measure.pickup,
        "multi_rest": measure.multi_rest,
        "in_multi_rest": measure.in_multi_rest,
        "staves": staves,
        "barline_left": measure.barline_left,
        "barline_right": measure.barline_right,
        "ending": dict(measure.ending) if measure.ending else None,
    }


def _notes(score, indices, local):
    notes, ids = [], {}
    for index in indices:
        measure = score.measures[index]
        for event in measure.events:
            ids[id(event)] = f"n{len(notes)}"
            dots = 0 if event.grace or event.measure_rest else note_value(event.duration, event.tuplet)[1]
            for member, pitch in enumerate(event.pitches or [None]):
                main = member == 0
                notes.append({
                    "id": f"n{len(notes)}",
                    "measure": local[index],
                    "staff": event.staff,
                    "voice": event.voice,
                    "onset": frac_str(event.onset),
                    "duration": frac_str(event.duration),
                    "pitch": None if pitch is None else {"step": pitch.step, "alter": pitch.alter,
                                                         "octave": pitch.octave},
                    "chord": member > 0,
                    "grace": event.grace,
                    "dots": dots,
                    "accidental": event.accidentals[member] if pitch is not None and event.accidentals else None,
                    "tie": [kind for kind, on in (("start", event.tie_start), ("stop", event.tie_stop)) if on],
                    "beams": {str(level): event.beams[level] for level in sorted(event.beams)} if main else {},
                    "tuplet": {"actual": event.tuplet[0], "normal": event.tuplet[1]} if event.tuplet else None,
                    "measure_rest": event.measure_rest,
                    "lyrics": [{"verse": l.verse, "text": l.text, "syllabic": l.syllabic, "extend": l.extend}
                               for l in event.lyrics] if main else [],
                })
    return notes, ids


def _texts(score, page, indices, directions):
    texts = []
    if page == 0:
        texts.append({"kind": "title", "text": score.title, "staff": None, "measure": None, "onset": None})
        texts.append({"kind": "composer", "text": score.composer, "staff": None, "measure": None, "onset": None})
        for part in score.parts:
            texts.append({"kind": "part", "text": part.name, "staff": part.first_staff, "measure": None,
                          "onset": None})
    local = {index: position for position, index in enumerate(indices)}
    for system in score.pages[page]:
        first = system[0]
        if first != 0 and not (first == 1 and score.measures[0].pickup):
            texts.append({"kind": "measure-number", "text": score.measures[first].number, "staff": 0,
                          "measure": local[first], "onset": "0"})
    for measure, direction in directions:
        if direction.kind in ("tempo", "expression"):
            texts.append({"kind": direction.kind, "text": direction.value, "staff": direction.staff,
                          "measure": measure, "onset": frac_str(direction.onset)})
    return texts


def page_json(truth):
    """The truth file's text: fixed key order, one-space indent, a final newline."""
    return json.dumps(truth, indent=1, sort_keys=False, ensure_ascii=False) + "\n"


def page_musicxml(score, page):
    """The score's MusicXML cut to one page: its measures with the attributes in force at its start."""
    indices = page_measures(score, page)
    return score_to_musicxml(score, indices[0], indices[-1])
