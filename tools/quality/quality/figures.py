"""Quality figures of one page and of a set of pages.

A page's figures come from counts (matched, truth, result, ...). A set is scored twice: pooled (the
counts summed over the pages, then the figures) and as the mean of the pages' figures. A figure whose
denominator is empty is 1.0: nothing was there to find and nothing wrong was found. A recall of a kind with
no truth items is also named by `figures_without_truth`, so that reports and floors say so instead of
holding the 1.0 against anything; the mean of such a figure is taken over the pages that have truth items
of its kind.
"""

from collections import Counter, defaultdict
from fractions import Fraction

from . import ScoreInputError, HarnessError
from .pairing import pair_measures, pair_staves
from .truth import page_model

# How far apart the onsets of a matched dynamics mark, hairpin or octave-line end, or pedal mark may be.
NEAR = Fraction(1, 8)
ATTRIBUTE_KINDS = ("clef", "key", "time")
ITEM_KINDS = ("dynamics", "sf_sfz", "hairpins", "slurs", "ties", "beams", "lyrics", "tuplets", "endings",
              "octave_lines", "pedals", "measure_repeats")


def _ratio(numerator, denominator):
    return 1.0 if denominator == 0 else numerator / denominator


def _f1(matched, truth, result):
    return 1.0 if truth + result == 0 else 2 * matched / (truth + result)


def _figures_from_counts(c: dict) -> dict:
    """Every figure, computed from a page's or a set's counts."""
    figures = {
        "note_precision": _ratio(c["notes_matched"], c["notes_result"]),
        "note_recall": _ratio(c["notes_matched"], c["notes_truth"]),
        "note_f1": _f1(c["notes_matched"], c["notes_truth"], c["notes_result"]),
        "pitch_f1": _f1(c["pitch_matched"], c["notes_truth"], c["notes_result"]),
        "rhythm_f1": _f1(c["rhythm_matched"], c["notes_truth"], c["notes_result"]),
        "measure_exact": _ratio(c["measures_exact"], c["measures_truth"]),
        "missing_measures": c["missing_measures"],
        "extra_measures": c["extra_measures"],
        "missing_measure_rate": c["missing_measures"] / c["measures_truth"] if c["measures_truth"] else 0.0,
        "extra_measure_rate": c["extra_measures"] / c["measures_truth"] if c["measures_truth"] else 0.0,
    }
    for kind in ATTRIBUTE_KINDS:
        figures[f"{kind}_acc"] = _ratio(c[f"{kind}_ok"], c[f"{kind}_total"])
        matched, truth, result = (c[f"{kind}_changes_matched"], c[f"{kind}_changes_truth"],
                                  c[f"{kind}_changes_result"])
        figures[f"{kind}_change_acc"] = _ratio(matched, truth + result - matched)
    for kind in ITEM_KINDS:
        figures[f"{kind}_recall"] = _ratio(c[f"{kind}_matched"], c[f"{kind}_truth"])
        figures[f"{kind}_extra"] = c[f"{kind}_result"] - c[f"{kind}_matched"]
    return figures


COUNT_NAMES = (
    ["notes_matched", "notes_truth", "notes_result", "pitch_matched", "rhythm_matched",
     "measures_exact", "measures_truth", "measures_result", "missing_measures", "extra_measures"]
    + [f"{kind}_{what}" for kind in ATTRIBUTE_KINDS
       for what in ("ok", "total", "changes_matched", "changes_truth", "changes_result")]
    + [f"{kind}_{what}" for kind in ITEM_KINDS for what in ("matched", "truth", "result")]
)
FIGURE_NAMES = tuple(_figures_from_counts(Counter()).keys())
# Figures where more is worse: a failed page keeps their computed values (all measures missing) instead of 0.
WORSE_WHEN_HIGHER = ({"missing_measures", "extra_measures", "missing_measure_rate", "extra_measure_rate"}
                     | {f"{kind}_extra" for kind in ITEM_KINDS})


def figures_without_truth(counts: dict) -> set:
    """The recall figures whose kind has no truth items in these counts (a page's or a set's)."""
    return {f"{kind}_recall" for kind in ITEM_KINDS if not counts.get(f"{kind}_truth")}


class Comparison:
    """One page's truth against one result: the pairings, the note matching and every count."""

    def __init__(self, truth: dict, result: dict):
        try:
            self.truth = page_model(truth)
        except (KeyError, TypeError, ValueError, IndexError, AttributeError) as error:
            raise HarnessError(f"malformed truth: {type(error).__name__} {error}") from None
        try:
            self.result = page_model(result)
        except (KeyError, TypeError, ValueError, IndexError, AttributeError) as error:
            raise ScoreInputError(f"malformed result: {type(error).__name__} {error}") from None
        self.staff_map = pair_staves(self.truth, self.result)
        self.measure_pairs = pair_measures(self.truth, self.result, self.staff_map)
        self.measure_map = dict(self.measure_pairs)
        self.counts = Counter({name: 0 for name in COUNT_NAMES})
        self.note_map = {}  # truth note id -> result note id
        self.missing = defaultdict(list)  # (truth measure, truth staff) -> [Note]
        self.extra = defaultdict(list)  # (result measure, result staff) -> [Note]
        self.attribute_faults = []  # (truth measure, truth staff, text)
        self.item_faults = []  # (kind, "missing"|"extra", text)
        self._match_notes()
        self._count_measures()
        self._compare_attributes()
        self._compare_items()

    # -- notes ---------------------------------------------------------------------------

    def _match_notes(self):
        truth, result, c = self.truth, self.result, self.counts
        c["notes_truth"] = len(truth.notes)
        c["notes_result"] = len(result.notes)
        matched_result = set()
        for t_measure, r_measure in self.measure_pairs:
            for t_staff, r_staff in self.staff_map.items():
                t_notes = truth.cells.get((t_measure, t_staff), [])
                r_notes = result.cells.get((r_measure, r_staff), [])
                c["pitch_matched"] += _shared_keys(t_notes, r_notes, lambda n: n.pitch)
                c["rhythm_matched"] += _shared_keys(t_notes, r_notes, lambda n: (n.onset, n.duration))
                pending = defaultdict(list)
                for note in r_notes:
                    pending[_full_key(note)].append(note)
                for note in t_notes:
                    candidates = pending.get(_full_key(note))
                    if candidates:
                        partner = candidates.pop(0)
                        self.note_map[note.id] = partner.id
                        matched_result.add(partner.id)
        c["notes_matched"] = len(self.note_map)
        for note in truth.notes:
            if note.id not in self.note_map:
                self.missing[(note.measure, note.staff)].append(note)
        for note in result.notes:
            if note.id not in matched_result:
                self.extra[(note.measure, note.staff)].append(note)

    def _count_measures(self):
        c = self.counts
        c["measures_truth"] = len(self.truth.measures)
        c["measures_result"] = len(self.result.measures)
        c["missing_measures"] = len(self.truth.measures) - len(self.measure_pairs)
        c["extra_measures"] = len(self.result.measures) - len(self.measure_pairs)
        for t_measure, r_measure in self.measure_pairs:
            missing = any(self.missing.get((t_measure, staff)) for staff in range(self.truth.staff_count))
            extra = any(self.extra.get((r_measure, staff)) for staff in range(self.result.staff_count))
            c["measures_exact"] += not missing and not extra

    # -- clefs, keys, times --------------------------------------------------------------

    def _compare_attributes(self):
        c = self.counts
        for t_measure, r_measure in self.measure_pairs:
            for t_staff, r_staff in self.staff_map.items():
                want = self.truth.measures[t_measure].staves[t_staff]
                got = self.result.measures[r_measure].staves[r_staff]
                for kind in ATTRIBUTE_KINDS:
                    c[f"{kind}_total"] += 1
                    if getattr(want, kind) == getattr(got, kind):
                        c[f"{kind}_ok"] += 1
                    else:
                        self.attribute_faults.append(
                            (t_measure, t_staff, f"{kind} at start {getattr(want, kind)} read as {getattr(got, kind)}"))
                    wanted = Counter((onset, value) for onset, k, value in want.changes if k == kind)
                    found = Counter((onset, value) for onset, k, value in got.changes if k == kind)
                    c[f"{kind}_changes_matched"] += sum((wanted & found).values())
                    c[f"{kind}_changes_truth"] += sum(wanted.values())
                    c[f"{kind}_changes_result"] += sum(found.values())
                    for onset, value in (wanted - found).elements():
                        self.attribute_faults.append((t_measure, t_staff, f"missing {kind} change {value} at {onset}"))
                    for onset, value in (found - wanted).elements():
                        self.attribute_faults.append((t_measure, t_staff, f"extra {kind} change {value} at {onset}"))
        # Changes in measures or staves left unpaired are counted as unmatched.
        for page, side in ((self.truth, "truth"), (self.result, "result")):
            paired_measures = {pair[0 if side == "truth" else 1] for pair in self.measure_pairs}
            paired_staves = set(self.staff_map.keys() if side == "truth" else self.staff_map.values())
            for index, measure in enumerate(page.measures):
                for staff, start in enumerate(measure.staves):
                    if index in paired_measures and staff in paired_staves:
                        continue
                    for _, kind, _ in start.changes:
                        c[f"{kind}_changes_{side}"] += 1

    # -- marks and links -----------------------------------------------------------------

    def _compare_items(self):
        truth, result = self.truth, self.result
        self._count("dynamics", truth.dynamics, result.dynamics, self._dynamic_bucket, self._dynamic_distance)
        self._count("sf_sfz", truth.sf_sfz, result.sf_sfz, self._dynamic_bucket, self._dynamic_distance)
        self._count("hairpins", truth.hairpins, result.hairpins, self._hairpin_bucket, self._hairpin_distance)
        self._count_links("slurs", truth.slurs, result.slurs)
        self._count_links("ties", truth.ties, result.ties)
        self._count("beams", truth.beams, result.beams, self._beam_bucket)
        self._count("lyrics", truth.lyrics, result.lyrics, self._lyric_bucket)
        self._count("tuplets", truth.tuplets, result.tuplets, self._tuplet_bucket)
        self._count("endings", truth.endings, result.endings, self._ending_bucket)
        self._count("octave_lines", truth.octave_lines, result.octave_lines, self._octave_bucket,
                    self._hairpin_distance)
        if "pedals" not in truth.unscored:
            self._count("pedals", truth.pedals, result.pedals, self._dynamic_bucket, self._dynamic_distance)
        if "measure_repeats" not in truth.unscored:
            self._count("measure_repeats", truth.measure_repeats, result.measure_repeats, self._repeat_bucket)

    def _count(self, kind, wanted, found, bucket, distance=None):
        """Greedy one-to-one matching of marks.

        `bucket(item, truth_side)` gives the key two items must share (None: cannot match), and
        `distance(want, got)` how far apart two items of one bucket are (None: too far; smaller wins)."""
        candidates = defaultdict(list)
        for index, got in enumerate(found):
            candidates[bucket(got, False)].append(index)
        used = set()
        for want in wanted:
            key = bucket(want, True)
            options = []
            if key is not None:
                for index in candidates.get(key, []):
                    if index not in used:
                        gap = distance(want, found[index]) if distance else 0
                        if gap is not None:
                            options.append((gap, index))
            if options:
                used.add(min(options)[1])
            else:
                self.item_faults.append((kind, "missing", self._describe(kind, want, truth_side=True)))
        for index, got in enumerate(found):
            if index not in used:
                self.item_faults.append((kind, "extra", self._describe(kind, got, truth_side=False)))
        self.counts[f"{kind}_matched"] += len(used)
        self.counts[f"{kind}_truth"] += len(wanted)
        self.counts[f"{kind}_result"] += len(found)

    def _count_links(self, kind, wanted, found):
        """Slurs and ties: a truth link matches when the result links the partners of both its notes."""
        found_links = Counter(found)
        mapped = Counter((self.note_map.get(start), self.note_map.get(stop)) for start, stop in wanted)
        self.counts[f"{kind}_matched"] += sum((mapped & found_links).values())
        self.counts[f"{kind}_truth"] += len(wanted)
        self.counts[f"{kind}_result"] += len(found)
        unclaimed = Counter(found_links)
        for start, stop in wanted:
            pair = (self.note_map.get(start), self.note_map.get(stop))
            if unclaimed[pair] > 0:
                unclaimed[pair] -= 1
            else:
                self.item_faults.append((kind, "missing", self._link_text(self.truth, start, stop)))
        for start, stop in (found_links - mapped).elements():
            self.item_faults.append((kind, "extra", self._link_text(self.result, start, stop)))

    def _in_result(self, measure, staff, truth_side):
        """A truth measure and staff as their result partners; result ones as they are."""
        if not truth_side:
            return measure, staff
        return self.measure_map.get(measure), self.staff_map.get(staff) if staff is not None else None

    def _dynamic_bucket(self, item, truth_side):
        """Dynamics, sf and sfz, and pedal marks: kind (or pedal type), staff and paired measure."""
        kind, staff, measure, _ = item
        measure, staff = self._in_result(measure, staff, truth_side)
        return None if measure is None or staff is None else (kind, staff, measure)

    def _repeat_bucket(self, item, truth_side):
        staff, measure = item
        measure, staff = self._in_result(measure, staff, truth_side)
        return None if measure is None or staff is None else (staff, measure)

    def _hairpin_bucket(self, item, truth_side):
        kind, (start, _), (stop, _) = item
        start, _ = self._in_result(start, None, truth_side)
        stop, _ = self._in_result(stop, None, truth_side)
        return None if start is None or stop is None else (kind, start, stop)

    def _beam_bucket(self, group, truth_side):
        placed = []
        for note in group:
            measure, staff = self._in_result(note.measure, note.staff, truth_side)
            if measure is None or staff is None:
                return None
            placed.append((measure, staff, note.onset))
        return tuple(sorted(placed))

    def _tuplet_bucket(self, item, truth_side):
        """A tuplet matches one of the same number over notes at the same places."""
        number, notes = item
        placed = self._beam_bucket(notes, truth_side)
        return None if placed is None else (number, placed)

    def _ending_bucket(self, item, truth_side):
        numbers, first, last = item
        first, _ = self._in_result(first, None, truth_side)
        last, _ = self._in_result(last, None, truth_side)
        return None if first is None or last is None else (numbers, first, last)

    def _octave_bucket(self, item, truth_side):
        kind, _, (start, _), (stop, _) = item
        start, _ = self._in_result(start, None, truth_side)
        stop, _ = self._in_result(stop, None, truth_side)
        return None if start is None or stop is None else (kind, start, stop)

    def _lyric_bucket(self, item, truth_side):
        note_id, verse, text = item
        note_id = self.note_map.get(note_id) if truth_side else note_id
        return None if note_id is None else (note_id, verse, text)

    @staticmethod
    def _onset_gap(want, got):
        gap = abs(want - got)
        return gap if gap <= NEAR else None

    def _dynamic_distance(self, want, got):
        return self._onset_gap(want[3], got[3])

    def _hairpin_distance(self, want, got):
        """Hairpins and octave lines: both ends' onsets within an eighth (the ends are the last two fields)."""
        start = self._onset_gap(want[-2][1], got[-2][1])
        stop = self._onset_gap(want[-1][1], got[-1][1])
        return None if start is None or stop is None else start + stop

    # -- texts for the diff --------------------------------------------------------------

    def _describe(self, kind, item, truth_side):
        """A mark for the diff; measures as on the page, with their index on the truth or result side."""
        page = self.truth if truth_side else self.result
        side = "truth" if truth_side else "result"
        if kind in ("dynamics", "sf_sfz"):
            return f"{item[0]} at {item[3]} in {_where(page, side, item[2], item[1])}"
        if kind == "pedals":
            return f"pedal {item[0]} at {item[3]} in {_where(page, side, item[2], item[1])}"
        if kind == "measure_repeats":
            return f"measure repeat in {_where(page, side, item[1], item[0])}"
        if kind == "hairpins":
            return (f"{item[0]} from {item[1][1]} in {_where(page, side, item[1][0])} "
                    f"to {item[2][1]} in {_where(page, side, item[2][0])}")
        if kind == "beams":
            return f"{_where(page, side, item[0].measure, item[0].staff)}: " + " ".join(n.describe() for n in item)
        if kind == "tuplets":
            number, notes = item
            return (f"{number} in {_where(page, side, notes[0].measure, notes[0].staff)}: "
                    + " ".join(n.describe() for n in notes))
        if kind == "endings":
            numbers, first, last = item
            return (f"ending {','.join(map(str, numbers)) or '?'} from {_where(page, side, first)} "
                    f"to {_where(page, side, last)}")
        if kind == "octave_lines":
            (size, direction), staff, start, stop = item
            return (f"octave {size} {direction} from {start[1]} in {_where(page, side, start[0], staff)} "
                    f"to {stop[1]} in {_where(page, side, stop[0])}")
        note = page.by_id[item[0]]
        return f"verse {item[1]} {item[2]!r} on {note.describe()} in {_where(page, side, note.measure, note.staff)}"

    def _link_text(self, page, start, stop):
        side = "truth" if page is self.truth else "result"
        first, last = page.by_id.get(start), page.by_id.get(stop)
        return (f"{first.describe()} in {_where(page, side, first.measure, first.staff)} -> "
                f"{last.describe()} in {_where(page, side, last.measure, last.staff)}")


def _where(page, side, measure, staff=None):
    """ "measure 12 (truth 3) staff 1": the printed number, then the index on its side."""
    number = page.measures[measure].number or "?"
    return f"measure {number} ({side} {measure})" + ("" if staff is None else f" staff {staff}")


def _full_key(note):
    return (note.onset, note.pitch, note.duration)


def _shared_keys(first, second, key):
    return sum((Counter(map(key, first)) & Counter(map(key, second))).values())


def compare(truth: dict, result: dict) -> Comparison:
    """The full comparison of one page (for figures and for the diff)."""
    return Comparison(truth, result)


def score_page(truth: dict, result: dict) -> dict:
    """Figures of one page: flat names (note_f1, pitch_f1, ...) plus the counts pooling needs."""
    return comparison_figures(Comparison(truth, result))


def comparison_figures(comparison: Comparison) -> dict:
    """The figures of a comparison already made (the diff uses the same comparison)."""
    return _page_figures(dict(comparison.counts))


def failed_page(truth: dict, reason: str) -> dict:
    """Figures of a page whose result could not be read: every truth item counts as missed, rates are 0."""
    empty = {"staff_count": 0, "measures": [], "notes": []}
    comparison = Comparison(truth, empty)
    counts = dict(comparison.counts)
    for kind in ATTRIBUTE_KINDS:
        counts[f"{kind}_total"] = len(comparison.truth.measures) * comparison.truth.staff_count
    figures = _page_figures(counts)
    for name in FIGURE_NAMES:
        if name not in WORSE_WHEN_HIGHER:
            figures[name] = 0.0
    figures["error"] = reason
    return figures


def _page_figures(counts: dict) -> dict:
    return {**_figures_from_counts(counts), "counts": counts}


def pool(pages: list) -> dict:
    """Pooled (counts summed) and mean-of-pages figures of a set."""
    totals = Counter({name: 0 for name in COUNT_NAMES})
    for page in pages:
        totals.update(page["counts"])
    pooled = _figures_from_counts(totals)
    empty = figures_without_truth(totals)
    mean = {}
    for name in pooled:
        # A recall counts in the mean only on the pages that had something of its kind to find.
        values = [page[name] for page in pages if name not in figures_without_truth(page["counts"])]
        mean[name] = sum(values) / len(values) if values else (pooled[name] if pages else 0.0)
    return {
        "pages": len(pages),
        "failed_pages": sum(1 for page in pages if page.get("error")),
        "pooled": pooled,
        "mean": mean,
        "counts": dict(totals),
        "no_truth": sorted(empty),
    }
