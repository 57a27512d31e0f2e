"""The scorer's figures on small scores written as MusicXML against their truth."""

import os
import sys
import tempfile
import unittest
import zipfile
from fractions import Fraction as F

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import score_builder as sb  # noqa: E402
from run_quality import format_table  # noqa: E402
from quality.figures import FIGURE_NAMES, WORSE_WHEN_HIGHER, figures_without_truth, pool, score_page  # noqa: E402
from quality.musicxml_reader import musicxml_to_truth  # noqa: E402
from quality.truth import page_model  # noqa: E402

NOTES = 26  # notes and rests of sb.base_score()


def read_xml(text, suffix=".musicxml"):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "result" + suffix)
        if suffix == ".mxl":
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                archive.writestr("META-INF/container.xml",
                                 '<container><rootfiles><rootfile full-path="score/page.xml"/></rootfiles></container>')
                archive.writestr("score/page.xml", text)
        else:
            with open(path, "w", encoding="utf-8") as stream:
                stream.write(text)
        return musicxml_to_truth(path)


def score(truth_score, result_score, staff_count=2, **writer_options):
    truth = sb.to_truth(truth_score, staff_count)
    result = read_xml(sb.to_musicxml(result_score, staff_count=staff_count, **writer_options))
    return score_page(truth, result)


def perfect(figures):
    """Names of figures that are not at their perfect value."""
    return {name: figures[name] for name in FIGURE_NAMES
            if figures[name] != (0 if name in WORSE_WHEN_HIGHER else 1.0)}


class IdentityAndEquivalentWritings(unittest.TestCase):
    """Writings of the same music that must all score 1.0 in every figure."""

    def test_equivalent_writings_score_perfectly(self):
        base = sb.base_score()
        cases = [
            ("the truth's own file", {}),
            ("compressed .mxl", {"suffix": ".mxl"}),
            ("voices of a staff with their numbers swapped", {"voice_numbers": {(0, 1): 2, (0, 2): 1}}),
            ("two parts of one staff each", {"split_parts": True}),
            ("triplet written with 6 divisions", {"divisions": 6}),
            ("triplet written with 480 divisions", {"divisions": 480}),
            ("divisions changing between measures", {"divisions": [2 * 3 * 4, 6, 6 * 7, 12]}),
            ("measure repeat stopped at the next measure's start", {"repeat_stops": "next"}),
        ]
        truth = sb.to_truth(base)
        for name, options in cases:
            with self.subTest(name):
                suffix = options.pop("suffix", ".musicxml")
                figures = score_page(truth, read_xml(sb.to_musicxml(base, **options), suffix))
                self.assertEqual(perfect(figures), {})
                self.assertEqual(figures["counts"]["notes_matched"], NOTES)
                self.assertEqual(figures["counts"]["beams_truth"], 2)
                kinds = ("tuplets", "endings", "octave_lines", "dynamics", "sf_sfz", "pedals", "measure_repeats")
                self.assertEqual([figures["counts"][f"{kind}_truth"] for kind in kinds], [1, 1, 1, 1, 1, 4, 1])

    def test_multi_measure_rest_equals_whole_measure_rests(self):
        def rests(count, multi_rest=0):
            bars = [sb.measure([sb.note(0, 0, "1", None, measure_rest=True)], clefs=(sb.CLEF_G,))
                    for _ in range(count)]
            bars[0]["multi_rest"] = multi_rest
            return bars

        def ending(index):
            """A measure with a hairpin, written at measure `index` of its file."""
            return [sb.measure([sb.note(0, 0, "1", "C5")], clefs=(sb.CLEF_G,),
                               wedges=[("diminuendo", 0, (index, F(0)), (index, F(1, 2)))])]

        truth = sb.to_truth(rests(4) + ending(4), staff_count=1)
        # Written out in full, and as one measure standing for all four (the rest left to the reader).
        compact = rests(1, multi_rest=4)
        compact[0]["notes"] = []
        for name, written in (("four measures", rests(4, multi_rest=4) + ending(4)), ("one measure", compact + ending(1))):
            with self.subTest(name):
                result = read_xml(sb.to_musicxml(written, staff_count=1))
                self.assertEqual(perfect(score_page(truth, result)), {})
                self.assertEqual(result["hairpins"][0]["start"]["measure"], 4)
        # And the other way round: a truth multi-measure rest against four plain rest measures.
        truth_multi = sb.to_truth(rests(4, multi_rest=4) + ending(4), staff_count=1)
        result = read_xml(sb.to_musicxml(rests(4) + ending(4), staff_count=1))
        self.assertEqual(perfect(score_page(truth_multi, result)), {})


class NoteFaults(unittest.TestCase):
    def test_staff_an_octave_high_costs_its_pitched_notes_only(self):
        result = sb.base_score()
        pitched = 0
        for bar in result:
            for item in bar["notes"]:
                if item["staff"] == 1 and item["pitch"]:
                    item["pitch"]["octave"] += 1
                    pitched += 1
        figures = score(sb.base_score(), result)
        self.assertEqual(pitched, 10)
        self.assertAlmostEqual(figures["note_f1"], 2 * (NOTES - pitched) / (2 * NOTES))
        self.assertAlmostEqual(figures["pitch_f1"], figures["note_f1"])
        self.assertEqual(figures["rhythm_f1"], 1.0)
        self.assertEqual(figures["missing_measures"] + figures["extra_measures"], 0)

    def test_missing_and_doubled_measure(self):
        base = sb.base_score()
        third_measure_notes = len(base[2]["notes"])
        missing = base[:2] + base[3:]
        doubled = base[:3] + sb.clone(base[2:3]) + base[3:]
        cases = [
            ("missing", missing, {"missing_measures": 1, "extra_measures": 0, "note_precision": 1.0,
                                  "note_recall": (NOTES - third_measure_notes) / NOTES}),
            ("doubled", doubled, {"missing_measures": 0, "extra_measures": 1, "note_recall": 1.0,
                                  "note_precision": NOTES / (NOTES + third_measure_notes)}),
        ]
        for name, result, expected in cases:
            with self.subTest(name):
                figures = score(sb.base_score(), result)
                for figure, value in expected.items():
                    self.assertAlmostEqual(figures[figure], value, msg=figure)
                self.assertEqual(figures["clef_acc"], 1.0)

    def test_wrong_clef_in_one_of_ten_measures(self):
        def ten_measures():
            return [sb.measure([sb.note(0, 0, "1/2", "E5"), sb.note(0, "1/2", "1/2", None)], clefs=(sb.CLEF_G,))
                    for _ in range(10)]

        result = ten_measures()
        result[4]["clefs"] = [sb.CLEF_F]
        figures = score(ten_measures(), result, staff_count=1)
        self.assertAlmostEqual(figures["clef_acc"], 0.9)
        for name in ("note_f1", "pitch_f1", "rhythm_f1", "measure_exact", "key_acc", "time_acc"):
            self.assertEqual(figures[name], 1.0, name)


class MarkFaults(unittest.TestCase):
    """A single wrong mark or link costs exactly one item of its kind and nothing else."""

    def test_each_fault_costs_one_item(self):
        def wrong_dynamic(score):
            score[0]["dynamics"] = [("f", 0, F(0))]

        def slur_one_note_early(score):
            score[0]["notes"][3]["slur"] = None
            score[0]["notes"][2]["slur"] = "stop"

        def missing_tie(score):
            score[0]["notes"][4]["tie"] = []
            score[1]["notes"][0]["tie"] = []

        def beam_group_split(score):
            for index, state in enumerate(("begin", "end", "begin", "end")):
                score[0]["notes"][index]["beams"] = {"1": state}

        def misspelt_syllable(score):
            score[0]["notes"][1]["lyrics"][0]["text"] = "lu"

        def hairpin_ending_late(score):
            kind, staff, start, _ = score[0]["wedges"][0]
            score[0]["wedges"] = [(kind, staff, start, (1, F(3, 4)))]

        def triplet_not_read(score):
            # The notes keep their durations; only the tuplet is lost.
            for item in score[1]["notes"][1:4]:
                item["tuplet"] = None

        def ending_one_measure_short(score):
            score[2]["ending"] = {"number": "1", "type": "start-stop"}
            score[3]["ending"] = None

        def octave_line_starting_a_quarter_late(score):
            kind, staff, _, stop = score[2]["octaves"][0]
            score[2]["octaves"] = [(kind, staff, (2, F(1, 4)), stop)]

        def sfz_not_read(score):
            score[2]["dynamics"] = []

        def pedal_change_read_as_a_release(score):
            score[0]["pedals"] = [("start", 1, F(0)), ("stop", 1, F(1, 2))]

        def pedal_release_a_quarter_early(score):
            score[1]["pedals"] = [("stop", 1, F(1, 2))]

        def measure_repeat_on_the_other_staff(score):
            score[2]["repeats"] = [0]

        cases = [
            (wrong_dynamic, "dynamics", 1), (sfz_not_read, "sf_sfz", 0),
            (pedal_change_read_as_a_release, "pedals", 0), (pedal_release_a_quarter_early, "pedals", 1),
            (measure_repeat_on_the_other_staff, "measure_repeats", 1),
            (slur_one_note_early, "slurs", 1), (missing_tie, "ties", 0),
            (beam_group_split, "beams", 2), (misspelt_syllable, "lyrics", 1), (hairpin_ending_late, "hairpins", 1),
            (triplet_not_read, "tuplets", 0), (ending_one_measure_short, "endings", 1),
            (octave_line_starting_a_quarter_late, "octave_lines", 1),
        ]
        for edit, kind, extras in cases:
            with self.subTest(edit.__name__):
                result = sb.base_score()
                edit(result)
                figures = score(sb.base_score(), result)
                counts = figures["counts"]
                self.assertEqual(counts[f"{kind}_matched"], counts[f"{kind}_truth"] - 1)
                self.assertEqual(figures[f"{kind}_extra"], extras)
                faults = {name for name in perfect(figures) if not name.startswith(kind)}
                self.assertEqual(faults, set())

    def test_marks_within_an_eighth_still_match(self):
        result = sb.base_score()
        result[0]["dynamics"] = [("mf", 0, F(1, 8))]
        result[2]["octaves"] = [("down", 0, (2, F(1, 8)), (2, F(7, 8)))]
        result[1]["pedals"] = [("stop", 1, F(5, 8))]
        # A pedal at a measure's end is one at the next measure's start.
        result[2]["pedals"] = [("start", 0, F(0))]
        result[3]["pedals"] = [("stop", 0, F(1, 8))]
        truth = sb.base_score()
        truth[1]["pedals"].append(("start", 0, F(1)))
        truth[2]["pedals"] = [("stop", 0, F(1))]
        figures = score(truth, result)
        self.assertEqual((figures["dynamics_recall"], figures["octave_lines_recall"], figures["pedals_recall"]),
                         (1.0, 1.0, 1.0))

    def test_dynamics_count_the_filed_kinds_only(self):
        """ppp, fff and the like are not filed: neither side counts them, and sf and sfz count apart."""
        truth, result = sb.base_score(), sb.base_score()
        truth[1]["dynamics"] = [("ppp", 0, F(0))]
        result[3]["dynamics"] = [("fff", 1, F(0)), ("sf", 0, F(0))]
        figures = score(truth, result)
        counts = figures["counts"]
        self.assertEqual((counts["dynamics_truth"], counts["dynamics_result"]), (1, 1))
        self.assertEqual((counts["sf_sfz_truth"], counts["sf_sfz_result"], figures["sf_sfz_extra"]), (1, 2, 1))
        self.assertEqual(set(perfect(figures)), {"sf_sfz_extra"})

    def test_tuplets_by_their_marks_or_else_by_their_span(self):
        """Marked tuplets group as marked (a sextuplet is one tuplet); unmarked ones close when their notes
        fill normal times one note value (two triplets of eighths are two)."""
        def bar(marked):
            notes = []
            for index in range(6):
                mark = {0: "start", 5: "stop"}.get(index) if marked else None
                notes.append(sb.note(0, F(index, 24), "1/24", "C5", tuplet={"actual": 6, "normal": 4, "type": mark}))
            for index in range(6):
                notes.append(sb.note(0, F(1, 4) + F(index, 12), "1/12", "D5", tuplet={"actual": 3, "normal": 2}))
            notes.append(sb.note(0, "3/4", "1/4", "E5"))
            return [sb.measure(notes, clefs=(sb.CLEF_G,))]

        page = page_model(sb.to_truth(bar(True), staff_count=1))
        self.assertEqual([(number, len(notes)) for number, notes in page.tuplets], [(6, 6), (3, 3), (3, 3)])
        # The same read from MusicXML, which marks them, matches the unmarked truth's triplets.
        figures = score_page(sb.to_truth(bar(False), staff_count=1),
                             read_xml(sb.to_musicxml(bar(True), staff_count=1)))
        self.assertEqual(figures["counts"]["tuplets_matched"], 2)

    def test_endings_from_the_measures_types(self):
        cases = [
            ("start then stop", [("1", "start"), None, ("1", "stop")], [((1,), 0, 2)]),
            ("one measure each", [("1", "start-stop"), ("2", "start-discontinue")], [((1,), 0, 0), ((2,), 1, 1)]),
            ("numbers listed", [("1, 2", "start"), ("1, 2", "discontinue")], [((1, 2), 0, 1)]),
            ("left open: its first measure", [("1", "start"), None, ("2", "start")], [((1,), 0, 0), ((2,), 2, 2)]),
            ("a stop with no start", [None, ("2", "stop")], []),
        ]
        for name, endings, expected in cases:
            with self.subTest(name):
                bars = [sb.measure([sb.note(0, 0, "1", "C5")], clefs=(sb.CLEF_G,),
                                   ending={"number": e[0], "type": e[1]} if e else None) for e in endings]
                self.assertEqual(page_model(sb.to_truth(bars, staff_count=1)).endings, expected)


class KindsTheTruthDoesNotName(unittest.TestCase):
    def test_pedals_and_measure_repeats_absent_from_the_truth_are_not_scored(self):
        result = read_xml(sb.to_musicxml(sb.base_score()))
        truth = sb.to_truth(sb.base_score())
        for key in ("pedals", "measure_repeats"):
            with self.subTest(key):
                silent = {k: v for k, v in truth.items() if k != key}
                self.assertEqual(score_page(silent, result)[f"{key}_extra"], 0)
                empty = dict(truth, **{key: []})
                self.assertGreater(score_page(empty, result)[f"{key}_extra"], 0)


class Pooling(unittest.TestCase):
    def test_pooled_sums_counts_and_mean_averages_pages(self):
        base = sb.base_score()
        perfect_page = score(base, sb.base_score())
        half = score(base, sb.base_score()[:2])
        figures = pool([perfect_page, half])
        matched = perfect_page["counts"]["notes_matched"] + half["counts"]["notes_matched"]
        self.assertAlmostEqual(figures["pooled"]["note_recall"], matched / (2 * NOTES))
        self.assertAlmostEqual(figures["mean"]["note_recall"], (1.0 + half["note_recall"]) / 2)
        self.assertEqual(figures["pooled"]["missing_measures"], 2)
        self.assertEqual(figures["pages"], 2)

    def test_a_kind_with_no_truth_items_is_named_and_left_out_of_the_mean(self):
        without = sb.base_score()
        without[1]["pedals"], without[0]["pedals"], without[2]["repeats"] = [], [], []
        with_pedals = sb.base_score()
        with_pedals[1]["pedals"] = []  # the bracket's stop is missed: 3 of 4
        pages = [score(without, with_pedals), score(sb.base_score(), with_pedals)]
        self.assertIn("pedals_recall", figures_without_truth(pages[0]["counts"]))
        self.assertEqual(pages[0]["pedals_recall"], 1.0)
        figures = pool(pages)
        self.assertAlmostEqual(figures["mean"]["pedals_recall"], 0.75)
        self.assertAlmostEqual(figures["pooled"]["pedals_recall"], 0.75)
        self.assertNotIn("pedals_recall", figures["no_truth"])
        alone = pool(pages[:1])
        self.assertIn("pedals_recall", alone["no_truth"])
        self.assertIn("measure_repeats_recall", alone["no_truth"])
        # The quality table shows such a recall as "-".
        rows = [(title, {**figures, "mean_seconds": 1.0, "max_seconds": 1.0}) for title, figures in
                (("with pedals", pool(pages)), ("without", alone))]
        header, with_pedals, without = format_table(rows)
        end = header.index(" pedal ") + len(" pedal")  # cells are right-aligned under their headings
        self.assertEqual((with_pedals[:end].split()[-1], without[:end].split()[-1]), ("0.750", "-"))


if __name__ == "__main__":
    unittest.main()
