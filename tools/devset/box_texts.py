"""The texts of a page's word and number boxes.

Every lyric syllable, word of text and number the program reads gets the text engraved in its box,
so the text recogniser can be scored against it. LilyPond's SVG writes its texts as text; MuseScore's
draws them as outlines, so their texts come from the page's truth, matched to the drawn elements by
their class and place. A drawn element may fall into several word boxes; its words are shared out
among them. A box whose text cannot be told for sure keeps the text None (the scorer skips it).
"""

from fractions import Fraction

import svg_boxes
from page_boxes import drawn_bars

TEXT_KINDS = ("text-word", "lyric-word", svg_boxes.NUMBER)

# MuseScore classes of the truth's text kinds, and how their elements are ordered on the page.
_TEXT_CLASSES = {"Text": "heading", "InstrumentName": "part", "Tempo": "tempo", "TempoText": "tempo",
                 "StaffText": "expression", "Expression": "expression", "SystemText": "expression"}


def split_text(text, widths):
    """The texts of the k boxes (left to right, of the given widths) that one drawn text fell into:
    one word each when the counts agree, else consecutive words grouped so each group's share of
    the letters is nearest to its box's share of the width; None each when there are more boxes
    than words."""
    words = text.split()
    k = len(widths)
    if k == 1:
        return [text]
    if k == len(words):
        return words
    if k > len(words) or not words:
        return [None] * k
    letters = sum(len(w) for w in words)
    width = sum(widths) or 1
    # best[i][j]: (cost, cut points) of words[:i] in boxes[:j]
    best = {(0, 0): (0.0, [])}
    for j in range(1, k + 1):
        for i in range(j, len(words) - (k - j) + 1):
            options = []
            for start in range(j - 1, i):
                if (start, j - 1) in best:
                    cost, cuts = best[(start, j - 1)]
                    share = sum(len(w) for w in words[start:i]) / letters
                    options.append((cost + abs(share - widths[j - 1] / width), cuts + [i]))
            if options:
                best[(i, j)] = min(options, key=lambda o: o[0])
    cuts = [0] + best[(len(words), k)][1]
    return [" ".join(words[a:b]) for a, b in zip(cuts, cuts[1:])]


def assign_texts(page, page_truth):
    """Sets "text" on every word and number box of an engraved page (page_boxes.EngravedPage, its
    boxes still carrying system, bar, role, source class, element and the SVG's text)."""
    elements = {}
    for entry in page.boxes:
        if entry["kind"] in TEXT_KINDS:
            elements.setdefault(entry["element"], []).append(entry)
    texts = {}
    for key, entries in elements.items():
        first = entries[0]
        if first["kind"] == svg_boxes.NUMBER:
            texts[key] = _number_text(first, page_truth)
        elif first.get("text"):
            texts[key] = first["text"]
    unsaid = {key: entries for key, entries in elements.items() if key not in texts}
    texts.update(_drawn_text_texts(unsaid, page_truth))
    texts.update(_lyric_texts(unsaid, page_truth))
    for key, entries in elements.items():
        entries.sort(key=lambda e: e["box"][0])
        text = texts.get(key)
        parts = split_text(text, [e["box"][2] - e["box"][0] for e in entries]) if text else [None] * len(entries)
        for entry, part in zip(entries, parts):
            entry["text"] = part


def _number_text(entry, page_truth):
    role = entry["role"]
    if role == svg_boxes.MEASURE_NUMBER:
        if entry.get("text"):
            return entry["text"]
        system = _system(entry, page_truth)
        if system is None:
            return None
        first = system["first_measure"]
        return next((t["text"] for t in page_truth["texts"]
                     if t["kind"] == "measure-number" and t["measure"] == first), None)
    if role == svg_boxes.TUPLET_NUMBER:
        actual = {n["tuplet"]["actual"] for n in page_truth["notes"] if n["tuplet"]}
        return str(actual.pop()) if len(actual) == 1 else None
    if role == svg_boxes.OCTAVE_NUMBER:
        sizes = {line["size"] for line in page_truth["octave_lines"]}
        return str(sizes.pop()) if len(sizes) == 1 else None
    measure = _measure(entry, page_truth)
    if measure is None:
        return None
    if role == svg_boxes.REST_COUNT:
        count = measure["multi_rest"]
        return str(count) if count > 1 else None
    if role == svg_boxes.ENDING_NUMBER:
        ending = measure["ending"]
        return f"{ending['number']}." if ending and ending["type"] in ("start", "start-stop") else None
    return None


def _system(entry, page_truth):
    s = entry.get("system")
    systems = page_truth["systems"]
    return systems[s] if s is not None and s < len(systems) else None


def _measure(entry, page_truth):
    """The truth measure of the drawn bar that holds the box, or None."""
    system = _system(entry, page_truth)
    if system is None or entry.get("bar") is None:
        return None
    bars = drawn_bars(page_truth, system)
    return page_truth["measures"][bars[min(entry["bar"], len(bars) - 1)]] if bars else None


def _place(entries):
    """Where a drawn element stands, for reading order: system, then left edge."""
    return (entries[0].get("system") if entries[0].get("system") is not None else -1,
            min(e["box"][0] for e in entries))


def _drawn_text_texts(elements, page_truth):
    """MuseScore's texts drawn as outlines: each class's elements in page order, matched with the
    truth's texts of that kind in order when the counts agree."""
    by_kind = {}
    for key, entries in elements.items():
        kind = _TEXT_CLASSES.get(entries[0].get("source"))
        if kind and entries[0]["kind"] == "text-word":
            by_kind.setdefault(kind, []).append((key, entries))
    truth_texts = page_truth["texts"]
    wanted = {
        "heading": [t for t in truth_texts if t["kind"] in ("title", "composer")],
        "part": [t for t in truth_texts if t["kind"] == "part"],
        "tempo": sorted((t for t in truth_texts if t["kind"] == "tempo"), key=_text_place),
        "expression": sorted((t for t in truth_texts if t["kind"] == "expression"), key=_text_place),
    }
    result = {}
    for kind, drawn in by_kind.items():
        if kind in ("heading", "part"):   # the title above the composer; part names top to bottom
            drawn.sort(key=lambda item: min(e["box"][1] for e in item[1]))
        else:
            drawn.sort(key=lambda item: _place(item[1]))
        if len(drawn) == len(wanted[kind]):
            result.update((key, text["text"]) for (key, _), text in zip(drawn, wanted[kind]))
    return result


def _text_place(text):
    return (text["measure"], Fraction(text["onset"] or "0"), text["staff"] or 0)


def _lyric_texts(elements, page_truth):
    """MuseScore's syllables drawn as outlines: per system and staff, the rows of syllables (top row
    the first verse) left to right, matched with the truth's syllables of each verse in time order
    when the rows and counts agree."""
    groups = {}
    for key, entries in elements.items():
        first = entries[0]
        if first["kind"] == "lyric-word" and first.get("system") is not None and first.get("staff") is not None:
            groups.setdefault((first["system"], first["staff"]), []).append((key, entries))
    result = {}
    for (system_index, staff), drawn in groups.items():
        system = _system({"system": system_index}, page_truth)
        if system is None:
            continue
        measures = range(system["first_measure"], system["first_measure"] + system["measure_count"])
        verses = {}
        for note in page_truth["notes"]:
            if note["staff"] == staff and note["measure"] in measures:
                for lyric in note["lyrics"]:
                    verses.setdefault(lyric["verse"], []).append(
                        ((note["measure"], Fraction(note["onset"])), lyric["text"]))
        rows = _rows(drawn)
        if len(rows) != len(verses):
            continue
        for row, verse in zip(rows, sorted(verses)):
            syllables = [text for _, text in sorted(verses[verse], key=lambda s: s[0])]
            if len(row) == len(syllables):
                result.update((key, text) for (key, _), text in zip(row, syllables))
    return result


def _rows(drawn):
    """Elements grouped into rows by their vertical centres, top to bottom, each left to right."""
    def centre(item):
        return sum((e["box"][1] + e["box"][3]) / 2 for e in item[1]) / len(item[1])

    heights = sorted(e["box"][3] - e["box"][1] for _, entries in drawn for e in entries)
    reach = heights[len(heights) // 2] / 2 if heights else 0
    rows = []
    for item in sorted(drawn, key=centre):
        if rows and centre(item) - centre(rows[-1][0]) <= reach:
            rows[-1].append(item)
        else:
            rows.append([item])
    return [sorted(row, key=lambda item: min(e["box"][0] for e in item[1])) for row in rows]
