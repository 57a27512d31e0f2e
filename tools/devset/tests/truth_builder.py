"""Page truths of the engraving fixtures, written compactly.

A measure is (number, length, {staff: (clef, key, time)} or None to keep the previous start, extras);
a note is (measure, staff, onset, duration, pitch or None, extras) with pitch as "C#5", "Bb4", "E4".
"""

CLEFS = {"G": {"sign": "G", "line": 2, "octave": 0}, "F": {"sign": "F", "line": 4, "octave": 0},
         "C": {"sign": "C", "line": 3, "octave": 0}}
ALTERS = {"": 0, "#": 1, "b": -1, "n": 0, "##": 2, "bb": -2}


def pitch(text):
    if text is None:
        return None
    step, alter, octave = text[0], text[1:-1], int(text[-1])
    return {"step": step, "alter": ALTERS[alter], "octave": octave}


def page_truth(staff_count, measures, notes, systems, extras=None):
    """A truth dict of one page in the shared truth format (music part and systems)."""
    truth = {"format": 1, "page_id": "fixture", "staff_count": staff_count,
             "parts": [{"name": "P", "staves": staff_count, "first_staff": 0}],
             "systems": [{"first_measure": f, "measure_count": c} for f, c in systems],
             "measures": [], "notes": [], "dynamics": [], "hairpins": [], "slurs": [], "texts": []}
    state = None
    for number, length, starts, more in measures:
        if starts is not None:
            state = [{"clef": CLEFS[c], "key": k, "time": {"beats": str(t[0]), "beat_type": t[1], "symbol": "normal"},
                      "changes": []} for c, k, t in (starts[s] for s in range(staff_count))]
        truth["measures"].append(dict({"number": number, "length": length, "pickup": False, "multi_rest": 0,
                                       "in_multi_rest": False, "staves": [dict(s) for s in state],
                                       "barline_left": None, "barline_right": "regular", "ending": None}, **more))
    for i, (measure, staff, onset, duration, text, more) in enumerate(notes):
        truth["notes"].append(dict({"id": f"n{i}", "measure": measure, "staff": staff, "voice": 1 + staff,
                                    "onset": onset, "duration": duration, "pitch": pitch(text), "chord": False,
                                    "grace": False, "dots": 0, "accidental": None, "tie": [], "beams": {},
                                    "tuplet": None, "measure_rest": False, "lyrics": []}, **more))
    truth.update(extras or {})
    return truth


def grand_staff_truth():
    """grand_staff.musicxml: one page, two systems of two bars."""
    start = {0: ("G", 2, (4, 4)), 1: ("F", 2, (4, 4))}
    measures = [("1", "1", start, {}), ("2", "1", None, {}), ("3", "1", None, {}),
                ("4", "1", None, {"barline_right": "final"})]
    lyric = lambda text, syllabic="single": {"lyrics": [{"verse": 1, "text": text, "syllabic": syllabic, "extend": False}]}
    notes = [
        (0, 0, "0", "1/8", "D5", dict(beams={"1": "begin"}, **lyric("Sing", "begin"))),
        (0, 0, "1/8", "1/8", "C#5", dict(beams={"1": "end"}, **lyric("ing", "end"))),
        (0, 0, "1/4", "1/4", "B4", lyric("now")),
        (0, 0, "1/2", "1/2", "A4", dict(tie=["start"], **lyric("la"))),
        (0, 1, "0", "1/2", "D3", {}), (0, 1, "1/2", "1/2", "F#3", {}), (0, 1, "1/2", "1/2", "A3", {"chord": True}),
        (1, 0, "0", "1/4", "A4", {"tie": ["stop"]}), (1, 0, "1/4", "1/4", "G4", lyric("to")),
        (1, 0, "1/2", "1/2", "F#4", lyric("you")),
        (1, 1, "0", "1/2", "G2", {}), (1, 1, "1/2", "1/4", None, {}), (1, 1, "3/4", "1/4", "A2", {}),
        (2, 0, "0", "1/4", "E4", {}), (2, 0, "1/4", "1/4", "G#4", {"accidental": "sharp"}),
        (2, 0, "1/2", "3/8", "C#5", {"dots": 1}), (2, 0, "7/8", "1/8", "B4", {}),
        (2, 1, "0", "1", "A2", {}),
        (3, 0, "0", "1", "D5", {}), (3, 1, "0", "1", None, {"measure_rest": True}),
    ]
    extras = {"dynamics": [{"kind": "mf", "staff": 0, "measure": 0, "onset": "0"}],
              "slurs": [{"start": "n0", "stop": "n2"}]}
    return page_truth(2, measures, notes, [(0, 2), (2, 2)], extras)


def single_staff_truths():
    """single_staff.musicxml: two pages; a pickup, key, clef and time changes, a triplet, a grace
    note, and a three-bar multi-measure rest."""
    pickup = ("0", "1/4", {0: ("C", -3, (3, 4))}, {"pickup": True})
    page1 = [pickup, ("1", "3/4", None, {}), ("2", "3/4", None, {}),
             ("3", "3/4", {0: ("G", -3, (3, 4))}, {})]
    triplet = {"tuplet": {"actual": 3, "normal": 2}}
    notes1 = [
        (0, 0, "0", "1/4", "G3", {}),
        (1, 0, "0", "1/4", "C4", {}), (1, 0, "1/4", "1/4", "D4", {}), (1, 0, "1/2", "1/4", "En4", {"accidental": "natural"}),
        (2, 0, "0", "1/12", "F4", dict(triplet, beams={"1": "begin"})),
        (2, 0, "1/12", "1/12", "G4", dict(triplet, beams={"1": "continue"})),
        (2, 0, "1/6", "1/12", "Ab4", dict(triplet, beams={"1": "end"})),
        (2, 0, "1/4", "0", "C5", {"grace": True}), (2, 0, "1/4", "1/2", "Bb4", {}),
        (3, 0, "0", "3/8", "G4", {"dots": 1}), (3, 0, "3/8", "1/8", "F#4", {"accidental": "sharp"}),
        (3, 0, "1/2", "1/4", "G4", {}),
    ]
    start2 = {0: ("G", 4, (2, 4))}
    page2 = [("4", "1/2", start2, {"multi_rest": 3}), ("5", "1/2", None, {"in_multi_rest": True}),
             ("6", "1/2", None, {"in_multi_rest": True}), ("7", "1/2", None, {}), ("8", "1/2", None, {}),
             ("9", "1/2", None, {"barline_right": "final"})]
    rest = {"measure_rest": True}
    notes2 = [(0, 0, "0", "1/2", None, rest), (1, 0, "0", "1/2", None, rest), (2, 0, "0", "1/2", None, rest),
              (3, 0, "0", "1/2", "E4", {}), (4, 0, "0", "1/4", "C#5", {}), (4, 0, "1/4", "1/4", "B4", {}),
              (5, 0, "0", "1/2", "A4", {})]
    return [page_truth(1, page1, notes1, [(0, 4)]), page_truth(1, page2, notes2, [(0, 6)])]


def marks_truth():
    """marks.musicxml: one page, one system; common and cut time, articulations, a fermata, a trill,
    segno and coda, pedal marks, a hairpin, a dynamic and an octave line."""
    start = {0: ("G", -2, (4, 4))}
    measures = [("1", "1", start, {}), ("2", "1", None, {}), ("3", "1", None, {}),
                ("4", "1", {0: ("G", -2, (2, 2))}, {"barline_right": "final"})]
    notes = [(0, 0, "0", "1/4", "C5", {}), (0, 0, "1/4", "1/4", "D5", {}), (0, 0, "1/2", "1/4", "Eb5", {}),
             (0, 0, "3/4", "1/4", "F5", {}), (1, 0, "0", "1/2", "G4", {}), (1, 0, "1/2", "1/2", "A4", {}),
             (2, 0, "0", "1/2", "C6", {}), (2, 0, "1/2", "1/2", "Bb5", {}),
             (3, 0, "0", "1/2", "F4", {}), (3, 0, "1/2", "1/2", None, {})]
    truth = page_truth(1, measures, notes, [(0, 4)])
    for m in truth["measures"]:
        m["staves"][0]["time"]["symbol"] = "cut" if m["number"] == "4" else "common"
    truth["dynamics"] = [{"kind": "f", "staff": 0, "measure": 1, "onset": "1/2"}]
    truth["hairpins"] = [{"kind": "crescendo", "staff": 0, "start": {"measure": 1, "onset": "0"},
                          "stop": {"measure": 1, "onset": "1/2"}}]
    truth["octave_lines"] = [{"size": 8, "type": "down", "staff": 0, "start": {"measure": 2, "onset": "0"},
                              "stop": {"measure": 2, "onset": "1"}}]
    return truth
