"""Which features of the development set a page shows, read from its truth, and the feature table."""

from collections import Counter

TIME_NAMES = ("2/4", "3/4", "4/4", "6/8", "3/8", "2/2")
FEATURES = (
    [f"staves {n}" for n in range(1, 7)]
    + ["clef G", "clef F", "clef C", "clef change"]
    + [f"key {k}" for k in range(-7, 8)] + ["key change"]
    + [f"time {t}" for t in TIME_NAMES] + ["time change", "common time", "cut time", "pickup"]
    + ["accidental", "double sharp", "double flat", "dots", "tie", "tie across barline", "chord", "two voices",
       "beam", "rest", "whole-measure rest", "multi-measure rest", "triplet", "grace note",
       "lyrics 1 verse", "lyrics 2 verses", "lyric hyphen", "lyric extender", "dynamics", "hairpin", "slur",
       "title", "composer", "part name", "tempo", "expression", "measure number", "ending", "repeat barline",
       "pedal", "trill", "fermata", "staccato", "accent", "segno", "coda", "measure repeat", "octave line"]
)

# Features the generator writes but no engraver draws from MusicXML, so no page can show them.
NOT_ENGRAVED = frozenset({"measure repeat"})


def page_features(truth):
    """The set of feature names the page holds."""
    found = {f"staves {truth['staff_count']}"}
    measures = truth["measures"]
    previous = None
    for index, measure in enumerate(measures):
        for staff in measure["staves"]:
            found.add(f"clef {staff['clef']['sign']}")
            found.add(f"key {staff['key']}")
            time = staff["time"]
            found.add(f"time {time['beats']}/{time['beat_type']}")
            if time["symbol"] == "common":
                found.add("common time")
            if time["symbol"] == "cut":
                found.add("cut time")
            for change in staff["changes"]:
                if "clef" in change:
                    found.add(f"clef {change['clef']['sign']}")
                    found.add("clef change")
        if previous is not None:
            for before, now in zip(previous["staves"], measure["staves"]):
                if before["clef"] != now["clef"]:
                    found.add("clef change")
                if before["key"] != now["key"]:
                    found.add("key change")
                if before["time"] != now["time"]:
                    found.add("time change")
        if measure["pickup"]:
            found.add("pickup")
        if measure["multi_rest"] > 1:
            found.add("multi-measure rest")
        if measure["ending"]:
            found.add("ending")
        if measure["barline_left"] == "repeat-forward" or measure["barline_right"] == "repeat-backward":
            found.add("repeat barline")
        previous = measure
    voices = set()
    for note in truth["notes"]:
        _note_features(note, found)
        voices.add((note["measure"], note["staff"], note["voice"]))
    staves_with_two = Counter((m, s) for m, s, _ in voices)
    if any(count > 1 for count in staves_with_two.values()):
        found.add("two voices")
    if _tie_across_barline(truth["notes"]):
        found.add("tie across barline")
    for kind, name in (("dynamics", "dynamics"), ("hairpins", "hairpin"), ("slurs", "slur"), ("pedals", "pedal"),
                       ("trills", "trill"), ("fermatas", "fermata"), ("measure_repeats", "measure repeat"),
                       ("octave_lines", "octave line")):
        if truth[kind]:
            found.add(name)
    for articulation in truth["articulations"]:
        found.add(articulation["kind"])
    for mark in truth["segno_coda"]:
        found.add(mark["kind"])
    for text in truth["texts"]:
        found.add({"part": "part name", "measure-number": "measure number"}.get(text["kind"], text["kind"]))
    return found


def _note_features(note, found):
    if note["pitch"] is None:
        found.add("whole-measure rest" if note["measure_rest"] else "rest")
    if note["accidental"]:
        found.add("accidental")
        if note["accidental"] == "double-sharp":
            found.add("double sharp")
        if note["accidental"] == "flat-flat":
            found.add("double flat")
    if note["dots"]:
        found.add("dots")
    if note["tie"]:
        found.add("tie")
    if note["chord"]:
        found.add("chord")
    if note["beams"]:
        found.add("beam")
    if note["tuplet"]:
        found.add("triplet")
    if note["grace"]:
        found.add("grace note")
    verses = {lyric["verse"] for lyric in note["lyrics"]}
    if verses:
        found.add("lyrics 2 verses" if len(verses) > 1 else "lyrics 1 verse")
    for lyric in note["lyrics"]:
        if lyric["syllabic"] in ("begin", "middle"):
            found.add("lyric hyphen")
        if lyric["extend"]:
            found.add("lyric extender")


def _tie_across_barline(notes):
    starts = {(n["measure"], n["staff"], n["voice"]) for n in notes if "start" in n["tie"]}
    return any("stop" in n["tie"] and n["onset"] == "0" and (n["measure"] - 1, n["staff"], n["voice"]) in starts
               for n in notes)


def feature_counts(truths):
    """Pages holding each feature, and the counts of notes, rests, measures and staves over the pages."""
    pages = Counter()
    totals = Counter()
    for truth in truths:
        for feature in page_features(truth):
            pages[feature] += 1
        totals["pages"] += 1
        totals["notes"] += sum(1 for n in truth["notes"] if n["pitch"] is not None)
        totals["rests"] += sum(1 for n in truth["notes"] if n["pitch"] is None)
        totals["measures"] += len(truth["measures"])
        totals["staves"] += truth["staff_count"] * len(truth["systems"])
    return pages, totals


def feature_table(title, truths):
    """The feature table of one engraver and split as text lines."""
    pages, totals = feature_counts(truths)
    lines = [f"{title}: {totals['pages']} pages, {totals['notes']} notes, {totals['rests']} rests, "
             f"{totals['measures']} measures, {totals['staves']} staves"]
    for feature in FEATURES:
        lines.append(f"  {feature:<22} {pages.get(feature, 0):>5}")
    return lines
