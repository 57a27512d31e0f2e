"""Whether an engraver engraved the truth: notes and rests, clefs, keys and times per staff and bar.

LilyPond: its own log of what it engraved (lilypond_events). MuseScore: its MusicXML export read
by the scorer (tools/quality), every figure perfect.
"""

import sys
from pathlib import Path

import lilypond_events


def merged_truth(page_truths):
    """The pages' truths as one score: measures and notes in order, measure indices shifted."""
    merged = {"staff_count": page_truths[0]["staff_count"], "parts": page_truths[0].get("parts", []),
              "measures": [], "notes": []}
    for key in ("dynamics", "hairpins", "slurs", "texts", "octave_lines"):
        merged[key] = []
    for page_index, truth in enumerate(page_truths):
        offset = len(merged["measures"])
        merged["measures"] += truth["measures"]
        ids = {}
        for note in truth["notes"]:
            new = dict(note, measure=note["measure"] + offset, id=f"p{page_index}{note['id']}")
            ids[note["id"]] = new["id"]
            merged["notes"].append(new)
        for d in truth.get("dynamics", []):
            merged["dynamics"].append(dict(d, measure=d["measure"] + offset))
        # Hairpins and octave lines: both ends shifted.
        for key in ("hairpins", "octave_lines"):
            for h in truth.get(key, []):
                merged[key].append(dict(h, start=dict(h["start"], measure=h["start"]["measure"] + offset),
                                        stop=dict(h["stop"], measure=h["stop"]["measure"] + offset)))
        for s in truth.get("slurs", []):
            if s["start"] in ids and s["stop"] in ids:
                merged["slurs"].append({"start": ids[s["start"]], "stop": ids[s["stop"]]})
    return merged


def check_engraving(page_truths, result):
    """(ok, reasons): whether what the engraver engraved is the truth, per staff and bar: notes and
    rests with onset, duration and pitch, and clef, key and time."""
    if not result.ok:
        return False, [f"not engraved: {result.reason}"]
    if not page_truths:
        return False, ["no page truths to check against"]
    truth = merged_truth(page_truths)
    if result.engraver == "lilypond":
        try:
            engraved = lilypond_events.read_log(result.check_source)
        except lilypond_events.LogError as error:
            return False, [str(error)]
        reasons = lilypond_events.compare(truth, engraved)
        return not reasons, reasons
    return check_with_scorer(truth, result.check_source)


_RATE_SUFFIXES = ("_f1", "_precision", "_recall", "_acc", "_exact")


def check_with_scorer(truth, musicxml_path):
    """MuseScore's re-exported MusicXML through the scorer: every figure must be perfect."""
    quality_dir = Path(__file__).resolve().parents[1] / "quality"
    if str(quality_dir) not in sys.path:
        sys.path.insert(0, str(quality_dir))
    try:
        from quality import figures, musicxml_reader
    except ImportError as error:
        return False, [f"the scorer is not available: {error}"]
    try:
        read = musicxml_reader.musicxml_to_truth(musicxml_path)
    except Exception as error:  # the scorer's input error, whatever its class
        return False, [f"the engraver's MusicXML does not read: {error}"]
    scores = figures.score_page(truth, read)
    reasons = []
    for name, value in sorted(scores.items()):
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            continue
        if name.endswith(_RATE_SUFFIXES) and value < 1.0:
            reasons.append(f"{name} is {value:.4f}, not 1.0")
        elif (name in ("missing_measures", "extra_measures") or name.endswith("_extra")) and value:
            reasons.append(f"{name} is {value}")
    return not reasons, reasons
